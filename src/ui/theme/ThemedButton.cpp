/*
 * Draws a rounded push button, filled with the accent or quiet with an outline, and fits its label
 * to the width it is given. The size hints and the painting share labelFont() and padding(), so
 * the space asked for matches the space used. Painting goes through fittedLabel(), which shrinks
 * the text and then cuts it; shownText() reports the same result. Nothing fitted is stored, so a
 * change of text, icon or size needs no cache to be cleared.
 */
#include "ui/theme/ThemedButton.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sculptory::ui {

namespace {
constexpr qreal kRadius = 9;
// The smallest share of the font size used before text is cut; minimumSizeHint() and fittedLabel()
// must agree on it.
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
    repaintWithTheme(this);
}

QFont ThemedButton::labelFont() const
{
    // Starts from the widget's font, so the family is inherited while size and weight are set
    // here.
    QFont font = this->font();
    setTextSize(font, m_pointSize);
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
        if (!isEnabled()) {
            QColor faded = Theme::color(ThemeColor::accent);
            faded.setAlphaF(0.35f);
            return faded;
        }
        return Theme::color(pressed ? ThemeColor::accentDeep : ThemeColor::accent);
    }
    // A disabled quiet button keeps the card fill even while down.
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
    // The icon is a square as tall as the text line, and the gap counts only when there is text
    // beside it.
    if (!icon().isNull())
        width += metrics.height() + (text().isEmpty() ? 0 : kIconGap);
    // toSize() rounds to the nearest pixel, so the extra one makes up for a width rounded down:
    // 92.4 becomes 92, then 93.
    return QSizeF(width, metrics.height() + pad.top() + pad.bottom()).toSize() + QSize(1, 1);
}

QSize ThemedButton::minimumSizeHint() const
{
    // Only the text shrinks; the padding and the icon keep their size.
    QFont smallest = labelFont();
    // setTextSize() stops at its own least size, so a 10-point label is measured at 9, not at 8.5.
    setTextSize(smallest, m_pointSize * kMinimumScale);
    const QMarginsF pad = padding();
    qreal width = QFontMetricsF(smallest).horizontalAdvance(text()) + pad.left() + pad.right();
    // Measured with the full-size font, because fittedLabel() also fixes the icon's side before it
    // shrinks the text.
    if (!icon().isNull())
        width += QFontMetricsF(labelFont()).height() + (text().isEmpty() ? 0 : kIconGap);
    return QSize(int(std::ceil(width)) + 1, sizeHint().height());
}

// One line: shrink the font down to 0.85 of its size, then cut with an ellipsis.
ThemedButton::Label ThemedButton::fittedLabel() const
{
    Label shown;
    shown.font = labelFont();
    const QRectF content = QRectF(rect()).marginsRemoved(padding());
    if (!icon().isNull())
        shown.iconSide = QFontMetricsF(shown.font).height();
    shown.gap = shown.iconSide > 0 && !text().isEmpty() ? kIconGap : 0; // an icon alone is centred
    const qreal available = content.width() - (shown.iconSide > 0 ? shown.iconSide + shown.gap : 0);
    const qreal natural = QFontMetricsF(shown.font).horizontalAdvance(text());
    if (natural > available && natural > 0) {
        // Hinted text does not narrow in proportion to its size: step down until it fits.
        qreal scale = qMax(kMinimumScale, available / natural);
        setTextSize(shown.font, m_pointSize * scale);
        // Ends after at most 15 steps of 0.01, since the scale is held at the minimum even if the
        // text is still too wide.
        while (scale > kMinimumScale && QFontMetricsF(shown.font).horizontalAdvance(text()) > available) {
            scale = qMax(kMinimumScale, scale - 0.01);
            setTextSize(shown.font, m_pointSize * scale);
        }
    }
    // Measured with the font as shrunk above; text that fits comes back unchanged.
    shown.text = QFontMetricsF(shown.font).elidedText(text(), Qt::ElideRight, available);
    return shown;
}

QString ThemedButton::shownText() const
{
    return fittedLabel().text;
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel outline falls on whole pixels and stays
    // inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kRadius, kRadius);
    painter.fillPath(shape, fillColor());
    if (m_kind == Kind::quiet) {
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(shape);
    }

    const Label shown = fittedLabel();
    const QFontMetricsF metrics(shown.font);
    const QString& label = shown.text;
    const QFont& font = shown.font;
    const QIcon icon = this->icon();
    const qreal iconSide = shown.iconSide;
    const qreal gap = shown.gap;
    const QRectF content = QRectF(rect()).marginsRemoved(padding());
    // Measured again from the fitted text, which may be shorter than text(), so icon and label are
    // centred together as one block.
    const qreal labelWidth = metrics.horizontalAdvance(label) + (iconSide > 0 ? iconSide + gap : 0);
    // Content 80 wide with a block of 50 starts 15 in from the left padding.
    qreal x = content.left() + (content.width() - labelWidth) / 2;
    if (iconSide > 0) {
        const QRectF iconRect(x, content.center().y() - iconSide / 2, iconSide, iconSide);
        icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSide + gap;
    }
    painter.setFont(font);
    painter.setPen(textColor());
    // Left-aligned because x already holds the centring; the extra pixel of width leaves room for
    // rounding.
    painter.drawText(QRectF(x, content.top(), content.right() - x + 1, content.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

namespace {

ThemedButton* themedButton(ThemedButton::Kind kind, const QString& text, const QString& symbol, qreal pointSize,
                           QWidget* parent, ClickFocus focus)
{
    auto* button = new ThemedButton(kind, text, pointSize, parent);
    if (!symbol.isEmpty())
        button->setIcon(Icons::icon(symbol, kind == ThemedButton::Kind::accent ? ThemeColor::card : ThemeColor::ink));
    // With tabOnly a click leaves the keyboard focus where it was, while the Tab key still reaches
    // the button.
    if (focus == ClickFocus::tabOnly)
        button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

ThemedButton* quietButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent,
                          ClickFocus focus)
{
    return themedButton(ThemedButton::Kind::quiet, text, symbol, pointSize, parent, focus);
}

ThemedButton* accentButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent,
                           ClickFocus focus)
{
    return themedButton(ThemedButton::Kind::accent, text, symbol, pointSize, parent, focus);
}

} // namespace sculptory::ui

#include "moc_ThemedButton.cpp"
