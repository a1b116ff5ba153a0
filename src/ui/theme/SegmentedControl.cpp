/*
 * Draws a row of choices and turns a click into a new selection. One geometry serves both painting
 * and hit testing: segmentRects() divides the width, label() fits icon and title into one of those
 * rectangles, and mouseReleaseEvent() looks the pointer up in the same list. Nothing is cached, so
 * rectangles and labels are worked out afresh from the items, the font and the current size. The
 * selection is held as a value rather than an index, and it may match no segment.
 */
#include "ui/theme/SegmentedControl.h"

#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

namespace {
constexpr int kLabelPadding = 4; // least room beside a title inside its segment
} // namespace

SegmentedControl::SegmentedControl(std::vector<Item> items, bool compact, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    repaintWithTheme(this);
}

// Does not emit activated, so a caller can write its own state back without starting a loop. A
// value that no item carries is accepted and leaves every segment unfilled.
void SegmentedControl::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

// Returns the first match, or -1 when the selection belongs to no item.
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
    // The 6 is the 3-pixel inset on both sides. An icon adds 18, enough for its side of at most 13
    // and the 5 beside it.
    int width = 6;
    for (const Item& item : m_items)
        width += metrics.horizontalAdvance(item.title) + (item.icon.isEmpty() ? 0 : 18) + 16;
    const int height = metrics.height() + 2 * (m_compact ? 5 : 7) + 6;
    return {width, height};
}

QSize SegmentedControl::minimumSizeHint() const
{
    // Far below what titles usually need: a layout may squeeze the control to 24 pixels a segment,
    // and label() then shrinks or cuts the text.
    return {6 + int(m_items.size()) * 24, sizeHint().height()};
}

// The width at which label() shows the title at full size. Icon side, spacing, padding and the
// compact inset (2 on either side, hence 4) must stay equal to the numbers there, or segments
// sized by this would still shrink their titles.
int SegmentedControl::naturalWidth(const Item& item) const
{
    const int iconSide = item.icon.isEmpty() ? 0 : (m_compact ? 12 : 13);
    const int spacing = item.icon.isEmpty() ? 0 : 5;
    return int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(item.title))) + iconSide + spacing
        + kLabelPadding + (m_compact ? 4 : 0);
}

// Segments share the width equally, like the platform's control, as long as every title fits
// its share; otherwise each segment gets what its title needs and the rest is shared out, so
// that "Balanced" beside "Fast" is not cut while "Fast" has room to give.
QList<QRect> SegmentedControl::segmentRects() const
{
    const int count = int(m_items.size());
    QList<QRect> rects;
    if (count == 0)
        return rects;
    const int gap = m_compact ? 2 : 3;
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const double room = inner.width() - gap * (count - 1);
    // Starts from equal shares. A control 206 wide with two regular segments has 200 inside the
    // inset and 197 after the gap, so 98.5 for each.
    std::vector<double> widths(std::size_t(count), room / count);
    double needed = 0;
    double widest = 0;
    for (const Item& item : m_items) {
        needed += naturalWidth(item);
        widest = std::max(widest, double(naturalWidth(item)));
    }
    // One title too wide for its equal share switches the whole row to natural widths. With 197 to
    // share and needs of 60 and 120, the spare 17 is split evenly into 68.5 and 128.5. With just
    // 90 to share, both are scaled by a half, to 30 and 60.
    if (widest > room / count && needed > 0) {
        const double spare = room - needed;
        for (int i = 0; i < count; ++i) {
            const double natural = naturalWidth(m_items[std::size_t(i)]);
            widths[std::size_t(i)] = spare >= 0 ? natural + spare / count : natural * room / needed;
        }
    }
    // The running position stays fractional and its edges are rounded, so rounding errors do not
    // add up along the row. Two shares of 98.5 give 3 to 102 and 105 to 203, ending exactly on the
    // inset edge.
    double x = inner.left();
    for (int i = 0; i < count; ++i) {
        const int left = int(std::round(x));
        x += widths[std::size_t(i)];
        rects.append(QRect(left, inner.top(), int(std::round(x)) - left, inner.height()));
        x += gap;
    }
    return rects;
}

QRect SegmentedControl::segmentRect(int index) const
{
    const QList<QRect> rects = segmentRects();
    return index >= 0 && index < rects.size() ? rects[index] : QRect();
}

// Expects a valid index, which shownTitle() checks and paintEvent() guarantees by its loop.
SegmentedControl::Label SegmentedControl::label(int index, const QRect& segment) const
{
    const Item& item = m_items[std::size_t(index)];
    Label label;
    label.font = titleFont();
    label.iconSide = item.icon.isEmpty() ? 0 : (m_compact ? 12 : 13);
    label.spacing = item.icon.isEmpty() ? 0 : 5;
    const QRect area = segment.adjusted(m_compact ? 2 : 0, 0, m_compact ? -2 : 0, 0);
    const int room = area.width() - label.iconSide - label.spacing - kLabelPadding;
    const double points = label.font.pointSizeF();
    // Measured unrounded, as the ellipsis is decided.
    qreal textWidth = QFontMetricsF(label.font).horizontalAdvance(item.title);
    if (textWidth > room && textWidth > 0) {
        // Shrink to 80 % before cutting; hinted text does not narrow in proportion to its
        // size, so step down until it fits.
        double scale = std::max(0.8, double(room) / textWidth);
        // The first guess is proportional: a title 100 wide in a room of 90 starts at 90 % and
        // goes down by one point of scale at a time, never below 80 %.
        label.font.setPointSizeF(points * scale);
        while (scale > 0.8 && QFontMetricsF(label.font).horizontalAdvance(item.title) > room) {
            scale = std::max(0.8, scale - 0.01);
            label.font.setPointSizeF(points * scale);
        }
        textWidth = QFontMetricsF(label.font).horizontalAdvance(item.title);
    }
    label.text = QFontMetricsF(label.font).elidedText(item.title, Qt::ElideRight, std::max(0, room));
    // Capped at the room, since a title that is still too wide is drawn cut.
    label.textWidth = std::min(int(std::ceil(textWidth)), std::max(0, room));
    const int total = label.iconSide + label.spacing + label.textWidth;
    // Icon, spacing and text are centred as one group.
    label.left = area.left() + (area.width() - total) / 2;
    label.area = area;
    return label;
}

QString SegmentedControl::shownTitle(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return {};
    return label(index, segmentRect(index)).text;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect();
    painter.fillPath(roundedPath(outer, 9), Theme::color(ThemeColor::inset));
    strokeInside(painter, outer, 9, Theme::color(ThemeColor::hairlineStrong));
    const QList<QRect> segments = segmentRects();
    for (int i = 0; i < int(m_items.size()); ++i) {
        const Item& item = m_items[std::size_t(i)];
        const QRect segment = segments[i];
        const bool selected = item.value == m_selection;
        if (selected)
            painter.fillPath(roundedPath(segment, 7), Theme::color(ThemeColor::accent));
        const QColor ink = selected ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary);
        const Label shown = label(i, segment);
        int x = shown.left;
        if (shown.iconSide > 0) {
            const int side = shown.iconSide;
            const QRect iconRect(x, shown.area.center().y() - side / 2, side, side);
            const QIcon icon = Icons::icon(item.icon, selected ? ThemeColor::card : ThemeColor::inkSecondary);
            // The selected icon is recoloured to match the white title: SourceIn keeps the
            // pixmap's alpha and replaces its colour.
            if (selected) {
                QPixmap pixmap = icon.pixmap(side, side);
                QPainter tint(&pixmap);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(pixmap.rect(), Qt::white);
                tint.end();
                painter.drawPixmap(iconRect, pixmap);
            } else {
                icon.paint(&painter, iconRect);
            }
            x += side + shown.spacing;
        }
        painter.setFont(shown.font);
        painter.setPen(ink);
        // Two pixels beyond the measured width, so that rounding does not clip the last glyph.
        painter.drawText(QRect(x, shown.area.top(), shown.textWidth + 2, shown.area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, shown.text);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QList<QRect> segments = segmentRects();
    for (int i = 0; i < int(m_items.size()); ++i) {
        // The release position decides; in a gap or on the inset it matches no segment and nothing
        // is reported.
        if (segments[i].contains(event->position().toPoint())) {
            const QVariant value = m_items[std::size_t(i)].value;
            // Stored before the signal, so that a slot reading selection() already sees the new
            // value.
            setSelection(value);
            emit activated(value);
            return;
        }
    }
}

} // namespace sculptory::ui

#include "moc_SegmentedControl.cpp"
