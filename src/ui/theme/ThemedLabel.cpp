/*
 * Labels that take their font at construction, in design points or ready made, and paint through
 * QLabel except when one-line middle eliding is on.
 */
#include "ui/theme/ThemedLabel.h"

#include <QFontDatabase>
#include <QPainter>

namespace sculptory::ui {

ThemedLabel::ThemedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight, QWidget* parent)
    : ThemeColorLabel(text, color, parent)
{
    setFont(sizedFont(font(), pointSize, weight));
}

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : ThemeColorLabel(text, color, parent)
{
    setFont(font);
}

void ThemedLabel::setMonospaced(bool on)
{
    QFont f = font();
    if (on)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // The hint steers Qt's choice of a substitute when the named family is not available.
    f.setStyleHint(on ? QFont::Monospace : QFont::AnyStyle);
    setFont(f);
}

void ThemedLabel::setElideMiddle(bool on)
{
    m_elideMiddle = on;
    if (on) {
        setMinimumWidth(20);
        // Ignored drops the text's own width from the layout's reckoning, so a long path can be
        // squeezed down to the 20 pixels set above.
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    update();
}

void ThemedLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elideMiddle) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(Theme::color(color()));
    painter.setFont(font());
    const QRect r = contentsRect();
    // The ellipsis is worked out at each paint from the present width, so resizing needs no extra
    // step.
    painter.drawText(r, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
}

} // namespace sculptory::ui

#include "moc_ThemedLabel.cpp"
