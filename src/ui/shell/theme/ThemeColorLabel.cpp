/*
 * Holds a label to a named theme colour by writing it into the label's own palette, again whenever
 * the theme, the chosen colour or the palette changes. The free functions below it build fonts
 * sized in points or in pixels.
 */
#include "ui/shell/theme/ThemeColorLabel.h"

#include <QEvent>

namespace sculptory::ui {

ThemeColorLabel::ThemeColorLabel(const QString& text, ThemeColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
    // Set before the text, so that a string that looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    connect(&Theme::instance(), &Theme::changed, this, [this] { appearanceChanged(); });
    ThemeColorLabel::appearanceChanged();
}

void ThemeColorLabel::setColor(ThemeColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    appearanceChanged();
}

void ThemeColorLabel::appearanceChanged()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::color(m_color));
    palette.setColor(QPalette::Text, Theme::color(m_color));
    setPalette(palette);
}

// setPalette() in appearanceChanged() brings another PaletteChange here. The colour comparison
// stops the loop, because the second pass finds the right colour in place.
void ThemeColorLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A parent handing down its own palette must not take the label's colour away.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != Theme::color(m_color))
        appearanceChanged();
}

QFont pointFont(qreal points, QFont::Weight weight)
{
    return sizedFont(QFont(), points, weight);
}

QFont pixelFont(qreal pixels, QFont::Weight weight, bool monospace)
{
    QFont font;
    if (monospace) {
        font = QFont(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    // Qt needs a pixel size above zero: 12.5 becomes 13, and 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

QFont sizedFont(QFont base, qreal points, QFont::Weight weight)
{
    base.setPointSizeF(points);
    base.setWeight(weight);
    return base;
}

} // namespace sculptory::ui
