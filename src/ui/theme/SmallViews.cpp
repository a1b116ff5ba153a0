/*
 * Small themed widgets, and the painting helpers they share with other views. The widgets keep
 * little more than their colours and sizes and look theme colours up at paint time, so a repaint
 * is enough to follow a change of appearance. The checkerboard is the involved part: paint() lays
 * down the base colour, then tries a cached tile through fillAlignedSquares(), and falls back to
 * filling square by square. paintCheckerPicture() builds on that board, adding rounded clipping, a
 * fitted image and an outline.
 */
#include "ui/theme/SmallViews.h"

#include "ui/theme/DevicePixels.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sculptory::ui {

StatusDot::StatusDot(ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(7, 7);
    repaintWithTheme(this);
}

void StatusDot::setColor(ThemeColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(m_color));
    painter.drawEllipse(QRectF(0, 0, 7, 7));
}

TagChip::TagChip(QString text, ThemeColor color, bool filled, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(color)
    , m_filled(filled)
{
    repaintWithTheme(this);
}

// Used for both measuring and drawing, so sizeHint() matches the text as painted.
QFont TagChip::chipFont() const
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setTextSize(font, 9.5);
    font.setBold(true);
    return font;
}

QSize TagChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    // Leaves 7 pixels at either end of the text and 3 above and below it.
    return QSizeF(metrics.horizontalAdvance(m_text) + 14, metrics.height() + 6).toSize();
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::color(m_color);
    QColor fill = color;
    // Only the background copy is made translucent; the text keeps the full colour.
    if (!m_filled)
        fill.setAlphaF(0.1f);
    const QRectF bounds = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setFont(chipFont());
    painter.setPen(m_filled ? QColor(Qt::white) : color);
    painter.drawText(bounds, Qt::AlignCenter, m_text);
}

Checkerboard::Checkerboard(qreal square, QWidget* parent)
    : QWidget(parent)
    , m_square(square)
{
    repaintWithTheme(this);
}

QRectF fittedRect(const QSizeF& content, const QRectF& room, bool fill)
{
    if (content.isEmpty() || room.isEmpty())
        return {};
    QSizeF size = content;
    // Content of 400 × 200 in a room of 100 × 100 becomes 100 × 50 with 25 free above and below.
    // With fill it becomes 200 × 100 and sticks out by 50 on the left and right, so the caller has
    // to clip.
    size.scale(room.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(size.width(), size.height()) / 2, size);
}

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    // A pen straddles its path, so the path moves in by half the width and the radius shrinks with
    // it. A line of 1 on radius 9 follows radius 8.5, and its outer edge lands on the given
    // rectangle. The painter keeps this pen and an empty brush afterwards.
    const qreal inset = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

void paintFitted(QPainter& painter, const QImage& image, const QRectF& room, bool fill)
{
    const QRectF target = fittedRect(image.size(), room, fill);
    if (!target.isEmpty())
        painter.drawImage(target, image);
}

void paintControlCapsule(QWidget& widget, qreal opacity)
{
    // Opens its own painter, so call it from the widget's paintEvent while no other painter is
    // active on that widget.
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the hairline covers whole pixels and is not cut off at the widget's
    // edge.
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = Theme::color(ThemeColor::panelRaised);
    fill.setAlphaF(opacity);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.drawPath(shape);
}

namespace {

// Two squares by two in device pixels: checkerB where row + column is odd, transparent where
// the checkerA filled beneath shows through. Kept per thread for the last few sizes and colours.
const QImage& checkerTile(int side, QRgb alternate)
{
    struct Tile {
        int side;
        QRgb alternate;
        QImage image;
    };
    // The returned reference points into this vector and holds only until a later call on the same
    // thread adds or drops a tile; use or copy it at once.
    thread_local std::vector<Tile> tiles;
    for (const Tile& tile : tiles)
        if (tile.side == side && tile.alternate == alternate)
            return tile.image;
    const int period = 2 * side;
    QImage image(period, period, QImage::Format_ARGB32_Premultiplied);
    // The pixels are written raw, so they must already be premultiplied as the image format
    // demands.
    const QRgb premultiplied = qPremultiply(alternate);
    for (int y = 0; y < period; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < period; ++x)
            line[x] = ((x / side + y / side) % 2 == 1) ? premultiplied : 0;
    }
    constexpr std::size_t kKept = 4;
    // Drops the tile that was added first, however recently it was used.
    if (tiles.size() == kKept)
        tiles.erase(tiles.begin());
    tiles.push_back({side, alternate, std::move(image)});
    return tiles.back().image;
}

// A small board on whole device pixels (a card picture's) is filled a band of
// kRowsFilledInPlace device rows at a time, each pixel in one band only; a large one keeps
// Qt's thread pool, where sharing its pixels pays.
template <typename Fill>
void fillInBands(QPainter& painter, const QRectF& rect, Fill fill)
{
    constexpr int kBandRows = kRowsFilledInPlace;
    constexpr qreal kMostBandedPixels = 256.0 * 256.0;
    const qreal scale = wholePixelScale(painter, rect);
    const QRectF device = painter.deviceTransform().mapRect(rect);
    if (scale == 0 || device.height() <= kBandRows || device.width() * device.height() > kMostBandedPixels) {
        fill();
        return;
    }
    // Steps in device rows and converts back for the clip: at scale 2, device row 40 lies 20 units
    // below the top of the rectangle. The fill is repeated with its full rectangle, so a tiled
    // brush keeps its origin from band to band.
    for (int top = 0; top < device.height(); top += kBandRows) {
        const qreal rows = std::min<qreal>(kBandRows, device.height() - top);
        painter.save();
        painter.setClipRect(QRectF(rect.left(), rect.top() + top / scale, rect.width(), rows / scale), Qt::IntersectClip);
        fill();
        painter.restore();
    }
}

// Fills the checkerB squares with one tiled brush when the board and its squares fall on whole
// device pixels (the usual case); false, having painted nothing, otherwise. The squares then
// come out exactly as one fill per square would paint them, clipped edges included.
bool fillAlignedSquares(QPainter& painter, const QRectF& rect, qreal square, const QColor& alternate)
{
    // The tile relies on its transparent pixels leaving the base colour alone. Under a mode such
    // as Source they would erase it.
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const qreal scale = wholePixelScale(painter, rect);
    const qreal side = square * scale;
    // The tolerance absorbs floating-point noise in the scaling. The upper limit keeps a tile
    // within 2048 × 2048 pixels.
    if (scale == 0 || std::abs(side - std::round(side)) >= 1e-6 || side > 1024)
        return false;
    // Squares of 8 at scale 2 give a side of 16 and a tile of 32 device pixels, which the
    // transform brings back to 16 units.
    QBrush squares(checkerTile(int(std::round(side)), alternate.rgba()));
    // The tile in device pixels, its top-left corner on the board's.
    squares.setTransform(QTransform(1 / scale, 0, 0, 1 / scale, rect.left(), rect.top()));
    fillInBands(painter, rect, [&] { painter.fillRect(rect, squares); });
    return true;
}

} // namespace

void Checkerboard::paint(QPainter& painter, const QRectF& rect, qreal square)
{
    const QColor base = Theme::color(ThemeColor::checkerA);
    fillInBands(painter, rect, [&] { painter.fillRect(rect, base); });
    // Leaves before the divisions below; with no usable square size the board is plain checkerA.
    if (square <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QColor alternate = Theme::color(ThemeColor::checkerB);
    if (fillAlignedSquares(painter, rect, square, alternate))
        return;
    // Squares between device pixels: one fill each, blended where their edges fall.
    const int columns = int(std::ceil(rect.width() / square));
    // Rounded up so that a partial last row or column is painted too, with the clip cutting off
    // the excess: a width of 20 in squares of 8 takes 3 columns.
    const int rows = int(std::ceil(rect.height() / square));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Even rows begin at column 1 and odd rows at column 0, which keeps row + column odd.
    for (int r = 0; r < rows; ++r)
        for (int c = (r % 2 == 0) ? 1 : 0; c < columns; c += 2)
            painter.fillRect(QRectF(rect.left() + c * square, rect.top() + r * square, square, square), alternate);
    painter.restore();
}

void paintCheckerPicture(QPainter& painter, const QRectF& box, const QImage* image, const CheckerPicture& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Replaces the clip the painter had, and it is not put back later, so a caller that needs its
    // own clip must save and restore around this call.
    painter.setClipPath(roundedPath(box, look.radius));
    Checkerboard::paint(painter, box, look.square);
    if (image)
        paintFitted(painter, *image, box.adjusted(look.inset, look.inset, -look.inset, -look.inset), look.fill);
    // Unclipped first, so the outline's rounded corners are drawn with their own antialiasing and
    // not through the clip.
    painter.setClipping(false);
    if (look.outline)
        strokeInside(painter, box, look.radius, Theme::color(*look.outline), look.outlineWidth);
}

void Checkerboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_square);
}

CardFrame::CardFrame(qreal radius, QWidget* parent)
    : QFrame(parent)
    , m_radius(radius)
{
    // Keeps content off the hairline, with one more pixel at the bottom for the shadow.
    setContentsMargins(1, 1, 1, 2);
    repaintWithTheme(this);
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a frame 100 high the card spans 0.5 to 98.5, its hairline ends at 99 and the shadow,
    // shifted down by 1, ends at 99.5, still inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1), m_radius, m_radius);
    painter.fillPath(shadow, QColor(0, 0, 0, 13));
    QPainterPath shape;
    shape.addRoundedRect(card, m_radius, m_radius);
    painter.fillPath(shape, Theme::color(ThemeColor::card));
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.drawPath(shape);
}

HoverIconButton::HoverIconButton(const QString& symbol, ThemeColor color, int iconSize, qreal hoverScale,
                                 QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_iconSize(iconSize)
    , m_hoverScale(hoverScale)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    repaintWithTheme(this);
}

void HoverIconButton::setSymbol(const QString& symbol, ThemeColor color)
{
    if (m_symbol == symbol && m_color == color)
        return;
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize HoverIconButton::sizeHint() const
{
    // Sized for the grown icon, so hovering neither cuts it nor moves the layout: 16 at 1.12 is
    // 17.92, rounded up to 18, plus 4 makes 22.
    const int side = int(std::ceil(m_iconSize * m_hoverScale)) + 4;
    return {side, side};
}

void HoverIconButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverIconButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal side = m_iconSize * (m_hovering ? m_hoverScale : 1.0);
    const QRectF target(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    // The hover shift below applies to the disabled colour as well. It goes lighter in the dark
    // appearance and darker in the light one, away from the background either way.
    QColor color = Theme::color(isEnabled() ? m_color : ThemeColor::inkTertiary);
    if (m_hovering)
        color = Theme::instance().isDark() ? color.lighter(125) : color.darker(110);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    Icons::paintSymbol(painter, target, m_symbol, qMax(1, int(side)));
}

} // namespace sculptory::ui

#include "moc_SmallViews.cpp"
