/*
 * Draws the generate area's small widgets by hand and assembles the warning notice from them.
 * Constructors and setters store theme colour names, sizes and opacities, and the paint handlers
 * turn these into pixels, so a change of appearance needs a repaint but no new state. The notice
 * has no painting of its own: it inherits the tinted box and lays a symbol and a label over it.
 */
#include "ui/generate/GenerateWidgets.h"

#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace sculptory::ui::generate {

LinkButton::LinkButton(const QString& text, qreal pointSize, QWidget* parent)
    : QPushButton(text, parent)
{
    QFont f = font();
    setTextSize(f, pointSize);
    setFont(f);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Measured after setFont(), because the metrics follow the widget's current font. The size is
    // fixed here, so a longer text set later would be cut off.
    setFixedSize(fontMetrics().horizontalAdvance(text) + 4, fontMetrics().height() + 4);
}

// The base class is not called, so no button frame or background is drawn. Pressed takes
// precedence over enabled in choosing the colour.
void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(isDown() ? ThemeColor::accentDeep : (isEnabled() ? ThemeColor::accent : ThemeColor::inkTertiary)));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SymbolButton::SymbolButton(const QString& symbol, ThemeColor color, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    setCursor(Qt::PointingHandCursor);
    // Clicking leaves the keyboard focus where it was, and Tab passes the button by.
    setFocusPolicy(Qt::NoFocus);
}

QSize SymbolButton::sizeHint() const
{
    return {m_size + 6, m_size + 6};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the symbol whatever size the layout gives: at the size hint, a symbol of 16 in a
    // width of 22 starts at 3.
    const QRect square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    Icons::icon(m_symbol, m_color).paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

ImageStage::ImageStage(QWidget* parent)
    : QWidget(parent)
{
    repaintWithTheme(this);
}

void ImageStage::present(bool checkerboard, const QImage& image, qreal opacity)
{
    m_checkerboard = checkerboard;
    m_image = image;
    m_opacity = opacity;
    update();
}

void ImageStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it is drawn crisply and
    // stays inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setClipPath(shape);
    if (m_checkerboard)
        Checkerboard::paint(painter, rect(), 9);
    else
        painter.fillRect(rect(), Theme::color(ThemeColor::inset));
    // Fades the picture alone. It is set after the background is painted and put back to 1 before
    // the border, which would otherwise fade too.
    painter.setOpacity(m_opacity);
    paintFitted(painter, m_image, QRectF(rect()).adjusted(20, 20, -20, -20));
    painter.setOpacity(1);
    // The clip runs along the middle of the border line, so leaving it on would cut away the
    // border's outer half.
    painter.setClipping(false);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

FilledBox::FilledBox(ThemeColor fill, qreal radius, qreal opacity, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
    , m_opacity(opacity)
{
    repaintWithTheme(this);
}

void FilledBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::color(m_fill);
    // Scales the theme colour's own alpha instead of replacing it: an alpha of 0.5 at opacity 0.1
    // gives 0.05.
    fill.setAlphaF(fill.alphaF() * m_opacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(m_outline ? QPen(Theme::color(*m_outline), 1) : Qt::NoPen);
    painter.drawRoundedRect(r, m_radius, m_radius);
}

PanelColumn::PanelColumn(QWidget* parent)
    : QWidget(parent)
{
    repaintWithTheme(this);
}

void PanelColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
    // Drawn after the panel fill, which would otherwise cover it.
    painter.fillRect(QRect(0, 0, 1, height()), Theme::color(ThemeColor::hairline));
}

NoticeBox::NoticeBox(const QString& text, const QString& symbol, QWidget* parent)
    : FilledBox(ThemeColor::warning, 7, 0.1, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    // The symbol and the label are created without a parent; adding them to the row makes this box
    // their parent, and it deletes them.
    auto* icon = new SymbolIcon(symbol, ThemeColor::warning, 13);
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new ThemedLabel(text, 10.5, ThemeColor::warning);
    m_text->setWordWrap(true);
    // The stretch gives the text all the width the symbol leaves, and it wraps within that.
    row->addWidget(m_text, 1);
}

QString NoticeBox::text() const
{
    return m_text->text();
}

} // namespace sculptory::ui::generate

#include "moc_GenerateWidgets.cpp"
