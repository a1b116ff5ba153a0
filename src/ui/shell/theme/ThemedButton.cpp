/*
 * Paints a push button by itself: a rounded fill, an outline for the quiet kind, then icon and
 * label centred as one group. labelFont() and padding() feed both sizeHint() and paintEvent(), so
 * a button at its hinted size shows its whole label; a change to the measuring in one has to be
 * made in the other. Colours are looked up at each painting, which is why a theme change needs no
 * more than update().
 */
#include "ui/shell/theme/ThemedButton.h"

#include "ui/shell/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui {

namespace {
constexpr qreal kRadius = 9;
constexpr qreal kMinimumScale = 0.85;
constexpr qreal kIconGap = 6; // between an icon and its label
} // namespace

ThemedButton::ThemedButton(Kind kind, const QString& text, qreal pointSize, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind)
    , m_pointSize(pointSize)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QFont ThemedButton::labelFont() const
{
    QFont font = this->font();
    font.setPointSizeF(m_pointSize);
    font.setWeight(m_kind == Kind::accent ? QFont::DemiBold : QFont::Medium);
    return font;
}

QMarginsF ThemedButton::padding() const
{
    return m_kind == Kind::accent ? QMarginsF(16, 8, 16, 8) : QMarginsF(10, 6.5, 10, 6.5);
}

QColor ThemedButton::fillColor() const
{
    const bool pressed = isDown();
    if (m_kind == Kind::accent) {
        // Tested before the pressed state, so a disabled accent button looks the same whether or
        // not it is down. Its label stays white; only the fill fades.
        if (!isEnabled()) {
            QColor faded = Theme::color(ThemeColor::accent);
            faded.setAlphaF(0.35f);
            return faded;
        }
        return Theme::color(pressed ? ThemeColor::accentDeep : ThemeColor::accent);
    }
    return Theme::color(pressed && isEnabled() ? ThemeColor::inset : ThemeColor::card);
}

QColor ThemedButton::textColor() const
{
    if (m_kind == Kind::accent)
        return Qt::white;
    return Theme::color(isEnabled() ? ThemeColor::ink : ThemeColor::inkTertiary);
}

QSize ThemedButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QMarginsF pad = padding();
    qreal width = metrics.horizontalAdvance(text()) + pad.left() + pad.right();
    // The icon is a square as high as a text line, as in paintEvent(), and the gap counts only
    // when there is text beside it.
    if (!icon().isNull())
        width += metrics.height() + (text().isEmpty() ? 0 : kIconGap);
    // toSize() rounds to the nearest pixel and may lose up to half of one: 80.4 becomes 80. The
    // extra pixel makes up for it, so the label is not shrunk at its own hint.
    return QSizeF(width, metrics.height() + pad.top() + pad.bottom()).toSize() + QSize(1, 1);
}

QSize ThemedButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // The scale applies to the whole width, padding included, so the label loses more than its
    // share. A quiet button with a hint of 100 and 79 pixels of text gets 85, which leaves 65 for
    // text; that would need 0.82, the font stops at 0.85, and the end is cut.
    return QSize(int(hint.width() * kMinimumScale), hint.height());
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Half a pixel inward, the outline fills whole
    // pixels and stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kRadius, kRadius);
    painter.fillPath(shape, fillColor());
    if (m_kind == Kind::quiet) {
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(shape);
    }

    // One line: shrink the font down to 0.85 of its size, then cut with an ellipsis.
    QFont font = labelFont();
    const QMarginsF pad = padding();
    QRectF content = QRectF(rect()).marginsRemoved(pad);
    const QIcon icon = this->icon();
    qreal iconSide = 0;
    if (!icon.isNull())
        iconSide = QFontMetricsF(font).height();
    const qreal gap = iconSide > 0 && !text().isEmpty() ? kIconGap : 0; // an icon alone is centred
    const qreal available = content.width() - (iconSide > 0 ? iconSide + gap : 0);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text());
    // The second test avoids dividing by zero for an empty label in a button too narrow for its
    // icon. When nothing is left for the text, the ratio is zero or negative and qMax falls back
    // to the smallest scale.
    if (natural > available && natural > 0)
        font.setPointSizeF(m_pointSize * qMax(kMinimumScale, available / natural));
    const QFontMetricsF metrics(font);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    const qreal labelWidth = metrics.horizontalAdvance(label) + (iconSide > 0 ? iconSide + gap : 0);
    // In a content width of 100, an icon of 16, a gap of 6 and a label of 40 make a group of 62:
    // the icon starts 19 pixels in and the label 41.
    qreal x = content.left() + (content.width() - labelWidth) / 2;
    if (iconSide > 0) {
        const QRectF iconRect(x, content.center().y() - iconSide / 2, iconSide, iconSide);
        icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSide + gap;
    }
    painter.setFont(font);
    painter.setPen(textColor());
    painter.drawText(QRectF(x, content.top(), content.right() - x + 1, content.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

} // namespace sculptory::ui
