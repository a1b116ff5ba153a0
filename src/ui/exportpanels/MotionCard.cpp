/*
 * Paints a symbol above a one-line title in a rounded frame and ties the button's checked state to
 * a selected flag that setSelected writes. On a click QAbstractButton flips the checked state, and
 * the toggled handler puts it back at once, so the press reaches the owner without changing the
 * look.
 */
#include "ui/exportpanels/MotionCard.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>

namespace sculptory::ui {

namespace {

QFont titleFont(bool selected)
{
    QFont font;
    setTextSize(font, 10.5);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

constexpr int kSymbolSide = 18;

} // namespace

MotionCard::MotionCard(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    // Checkable only for assistive technology: the owner sets the state, a click never does.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Putting the state back emits toggled a second time, but then the value equals m_selected and
    // the handler stops.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_selected)
            setChecked(m_selected);
    });
    repaintWithTheme(this);
}

void MotionCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    // Written before setChecked, which emits toggled at once: the handler would undo a state that
    // differs from m_selected.
    m_selected = selected;
    setChecked(selected);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QSize MotionCard::sizeHint() const
{
    // Measured in the heavier selected weight, so the hint is the same in both states.
    const QFontMetrics metrics(titleFont(true));
    return {std::max(metrics.horizontalAdvance(text()) + 16, 60), kSymbolSide + 5 + metrics.height() + 20};
}

QSize MotionCard::minimumSizeHint() const
{
    return {10, sizeHint().height()};
}

void MotionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = m_selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setBrush(Theme::color(m_selected ? ThemeColor::accentSoft : ThemeColor::card));
    painter.setPen(QPen(Theme::color(m_selected ? ThemeColor::accent : ThemeColor::hairlineStrong), line));
    painter.drawRoundedRect(box, 9, 9);
    const ThemeColor ink = m_selected ? ThemeColor::ink : ThemeColor::inkSecondary;
    const QFont font = titleFont(m_selected);
    const int textHeight = QFontMetrics(font).height();
    // Centres symbol, gap and title as one block: with a title 14 high the hint is 57 and top is
    // (57 - 18 - 5 - 14) / 2 = 10.
    const int top = (height() - kSymbolSide - 5 - textHeight) / 2;
    Icons::icon(m_symbol, ink).paint(&painter, QRect((width() - kSymbolSide) / 2, top, kSymbolSide, kSymbolSide));
    painter.setFont(font);
    painter.setPen(Theme::color(ink));
    painter.drawText(QRect(2, top + kSymbolSide + 5, width() - 4, textHeight), Qt::AlignCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 4));
}

} // namespace sculptory::ui

#include "moc_MotionCard.cpp"
