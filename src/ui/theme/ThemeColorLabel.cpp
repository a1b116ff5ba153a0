#include "ui/theme/ThemeColorLabel.h"

#include <QEvent>

#include <algorithm>

namespace sculptory::ui {

namespace {

// Qt's points per design point: a design point is a pixel, and Qt draws a point as 96/72
// pixels on the logical 96-dpi screen of Linux desktops (a scaled screen scales both alike).
constexpr qreal kQtPointsPerDesignPoint = 72.0 / 96.0;
// Below 9 pixels the hinted sans-serif faces of Linux desktops blur into each other.
constexpr qreal kSmallestReadablePoints = 9;

} // namespace

ThemeColorLabel::ThemeColorLabel(const QString& text, ThemeColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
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
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

void setTextSize(QFont& font, qreal points)
{
    font.setPointSizeF(std::max(points, kSmallestReadablePoints) * kQtPointsPerDesignPoint);
}

QFont sizedFont(QFont base, qreal points, QFont::Weight weight)
{
    setTextSize(base, points);
    base.setWeight(weight);
    return base;
}

} // namespace sculptory::ui

#include "moc_ThemeColorLabel.cpp"
