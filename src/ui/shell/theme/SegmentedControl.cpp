/*
 * Draws a row of equally wide segments and lets a click choose one. The selection is kept as a
 * value, not an index, and painting and clicking both take their geometry from segmentRect(), so
 * the area that is drawn is the area that reacts. setSelection() only stores and repaints;
 * `activated` comes from a mouse release alone, so code can set the selection without setting off
 * its receivers.
 */
#include "ui/shell/theme/SegmentedControl.h"

#include "ui/shell/theme/Icons.h"
#include "ui/shell/theme/SmallViews.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeColorLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

SegmentedControl::SegmentedControl(std::vector<Item> items, bool compact, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SegmentedControl::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

// The first match wins, and -1 means the value belongs to no item, in which case nothing is
// highlighted.
int SegmentedControl::selectedIndex() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].value == m_selection)
            return int(i);
    return -1;
}

QFont SegmentedControl::titleFont() const
{
    return pointFont(m_compact ? 11 : 12, QFont::DemiBold);
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // Starts with the 3-pixel inset that segmentRect() takes off on both sides. The titles are
    // summed although the segments share the width equally, so a long title can still shrink at
    // this size: regular titles of 20 and 80 pixels give 6 + 36 + 96 = 138, and the second segment
    // is 64 wide with 60 for its text.
    int width = 6;
    for (const Item& item : m_items)
        width += metrics.horizontalAdvance(item.title) + (item.icon.isEmpty() ? 0 : 18) + 16;
    const int height = metrics.height() + 2 * (m_compact ? 5 : 7) + 6;
    return {width, height};
}

QSize SegmentedControl::minimumSizeHint() const
{
    return {6 + int(m_items.size()) * 24, sizeHint().height()};
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int count = int(m_items.size());
    // Also covers an empty list, which would otherwise divide by zero below.
    if (index < 0 || index >= count)
        return {};
    const int gap = m_compact ? 2 : 3;
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const double width = double(inner.width() - gap * (count - 1)) / count;
    // Both edges are rounded from the exact position, so rounding errors do not add up along the
    // row. Three segments with gaps of 3 in an inner width of 100 are 31.33 wide each: they span 0
    // to 31, 34 to 66 and 69 to 100, ending exactly at the edge.
    const int left = inner.left() + int(std::round(index * (width + gap)));
    const int right = inner.left() + int(std::round(index * (width + gap) + width));
    return QRect(left, inner.top(), right - left, inner.height());
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect();
    painter.fillPath(roundedPath(outer, 9), Theme::color(ThemeColor::inset));
    strokeInside(painter, outer, 9, Theme::color(ThemeColor::hairlineStrong));
    const QFont font = titleFont();
    for (int i = 0; i < int(m_items.size()); ++i) {
        const Item& item = m_items[std::size_t(i)];
        const QRect segment = segmentRect(i);
        const bool selected = item.value == m_selection;
        if (selected)
            painter.fillPath(roundedPath(segment, 7), Theme::color(ThemeColor::accent));
        const QColor ink = selected ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary);
        const QRect label = segment.adjusted(m_compact ? 2 : 0, 0, m_compact ? -2 : 0, 0);
        QFont shown = font;
        const int iconSide = item.icon.isEmpty() ? 0 : (m_compact ? 12 : 13);
        const int spacing = item.icon.isEmpty() ? 0 : 5;
        int textWidth = QFontMetrics(shown).horizontalAdvance(item.title);
        const int room = label.width() - iconSide - spacing - 4;
        // With room for 60, a 66-pixel title gets 0.91 of its font size. One of 100 pixels would
        // need 0.6, stops at 0.8 and is cut by the elision that follows.
        if (textWidth > room && textWidth > 0) { // shrink to 80 % before cutting
            shown.setPointSizeF(font.pointSizeF() * std::max(0.8, double(room) / textWidth));
            textWidth = QFontMetrics(shown).horizontalAdvance(item.title);
        }
        const QString text = QFontMetrics(shown).elidedText(item.title, Qt::ElideRight, std::max(0, room));
        // textWidth still measures the uncut title, so it is limited to the room before the icon
        // and text are centred as one group.
        textWidth = std::min(textWidth, std::max(0, room));
        const int total = iconSide + spacing + textWidth;
        int x = label.left() + (label.width() - total) / 2;
        if (iconSide > 0) {
            const QIcon icon = Icons::icon(item.icon, selected ? ThemeColor::card : ThemeColor::inkSecondary);
            if (selected) {
                // SourceIn replaces the colour but keeps the icon's transparency, which makes it
                // the same white as the selected title. The painting goes to a pixmap of its own
                // because on the widget it would affect the background too.
                QPixmap pixmap = icon.pixmap(iconSide, iconSide);
                QPainter tint(&pixmap);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(pixmap.rect(), Qt::white);
                tint.end();
                painter.drawPixmap(QRect(x, label.center().y() - iconSide / 2, iconSide, iconSide), pixmap);
            } else {
                icon.paint(&painter, QRect(x, label.center().y() - iconSide / 2, iconSide, iconSide));
            }
            x += iconSide + spacing;
        }
        painter.setFont(shown);
        painter.setPen(ink);
        painter.drawText(QRect(x, label.top(), textWidth + 2, label.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            const QVariant value = m_items[std::size_t(i)].value;
            // The selection changes before the signal goes out, so receivers already see the new
            // value. Clicking the selected segment emits again; a release in a gap does nothing.
            setSelection(value);
            emit activated(value);
            return;
        }
    }
}

} // namespace sculptory::ui
