/*
 * Draws a checkable button as a sliding switch and pairs it with a title in a row. QAbstractButton
 * keeps the checked state and handles the clicks; the painting here derives everything from that
 * state, the enabled state and the widget's size.
 */
#include "ui/theme/ToggleSwitch.h"

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace sculptory::ui {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward keeps the one-pixel outline inside the widget. At 30 by 18 the track is
    // 29 by 17 and the knob 13 wide, at x 2.5 when off and 14.5 when on.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::color(ThemeColor::accent) : Theme::color(ThemeColor::inset);
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(themedLabel(title, 11.5, ThemeColor::ink, QFont::Normal, this));
    layout->addStretch(1);
    m_toggle = new ToggleSwitch(this);
    // The switch has no text of its own, so assistive tools get the row's title as its name.
    m_toggle->setAccessibleName(title);
    layout->addWidget(m_toggle);
}

} // namespace sculptory::ui

#include "moc_ToggleSwitch.cpp"
