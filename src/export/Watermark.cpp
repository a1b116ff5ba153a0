/*
 * Draws two overlays on a picture: the product mark at the bottom right, and a row of source
 * photos starting at the bottom left. Each apply paints on a premultiplied copy and returns the
 * picture unchanged when it is too small or cannot be converted. Sizes follow the shorter side,
 * and rectangles are laid out from the bottom-left corner before fromBottomLeft turns them into
 * painter coordinates. With beforeWatermark set, the badge asks Watermark::layout where the mark
 * begins, so changing that layout also changes the room left for the photos.
 */
#include "export/Watermark.h"

#include "export/ProductAddress.h"
#include "export/detail/OverlayText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sculptory::exporting {

namespace {

const QString kTitle = QStringLiteral("Sculptory");

struct TextBlock {
    QFont titleFont;
    QFont addressFont;
    QSizeF title;
    QSizeF address;
    double gap = 0;
    double height() const { return title.height() + gap + address.height(); }
    double width() const { return std::max(title.width(), address.width()); }
};

// layout and apply both call this with the same base size, so the drawn text matches the rectangle
// reserved for it. At f = 20 the address is set at 15.6 and the gap is 2.4.
TextBlock measure(double f)
{
    TextBlock block;
    block.titleFont = detail::overlayFont(f, true);
    block.addressFont = detail::overlayFont(0.78 * f, false);
    const QFontMetricsF title(block.titleFont);
    const QFontMetricsF address(block.addressFont);
    block.title = QSizeF(title.horizontalAdvance(kTitle), title.height());
    block.address = QSizeF(address.horizontalAdvance(QString::fromLatin1(kProductWebAddress)), address.height());
    block.gap = 0.12 * f;
    return block;
}

} // namespace

namespace Watermark {

QImage logo()
{
    static std::once_flag once;
    static QImage icon;
    // call_once loads the icon a single time even when several threads ask at once. If the
    // resource does not load, the image stays null and the mark is laid out without an icon.
    std::call_once(once, [] { icon = QImage(QStringLiteral(":/sculptory/app-icon.png")); });
    return icon;
}

std::optional<Layout> layout(int width, int height, bool withIcon)
{
    if (width <= 64 || height <= 64)
        return std::nullopt;
    Layout layout;
    // 2.1 % of the shorter side, but at least 10: 1080 × 1920 gives 22.68, while 400 × 400 would
    // give 8.4 and is raised to 10.
    const double f = std::max(10.0, 0.021 * std::min(width, height));
    const TextBlock block = measure(f);
    const double textHeight = block.height();
    layout.baseSize = f;
    // The icon is slightly taller than the text, so it sets the content height when present. A
    // size of 0 stands for no icon and also drops the space beside it.
    layout.iconSize = withIcon ? 1.06 * textHeight : 0;
    const double space = layout.iconSize > 0 ? 0.52 * f : 0;
    const double contentWidth = block.width() + (layout.iconSize > 0 ? space + layout.iconSize : 0);
    const double contentHeight = std::max(textHeight, layout.iconSize);
    const double margin = 1.4 * f;
    // The y value counts up from the bottom edge, which places the mark in the lower right corner.
    layout.rect = QRectF(width - contentWidth - margin, margin, contentWidth, contentHeight);
    return layout;
}

std::optional<double> meanLuminance(const QImage& picture, const QRectF& rect)
{
    if (picture.isNull())
        return std::nullopt;
    const QRectF topLeft = detail::fromBottomLeft(rect, picture.height());
    // A QRect made from two points includes both, hence the - 1: a span from 10.2 to 20.5 covers
    // pixels 10 to 20. The rectangle may reach past the picture, so it is clipped.
    const QRect area = QRect(QPoint(int(std::floor(topLeft.left())), int(std::floor(topLeft.top()))),
                             QPoint(int(std::ceil(topLeft.right())) - 1, int(std::ceil(topLeft.bottom())) - 1))
                           .intersected(picture.rect());
    if (area.width() < 1 || area.height() < 1)
        return std::nullopt;
    const QImage pixels = picture.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double red = 0, green = 0, blue = 0, alpha = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            red += qRed(row[x]);
            green += qGreen(row[x]);
            blue += qBlue(row[x]);
            alpha += qAlpha(row[x]);
        }
    }
    const double count = double(pixels.width()) * pixels.height();
    const double a = alpha / count / 255.0;
    // A nearly clear area has no colour to judge. Leaving here also keeps a zero alpha sum out of
    // the divisions below.
    if (a <= 0.05)
        return std::nullopt;
    // The premultiplied sums over the alpha sum: the colour the area averages to.
    const double r = red / alpha, g = green / alpha, b = blue / alpha;
    // Rec. 709 weights on the stored channel values, which are not linearised; the result runs
    // from 0 to 1. An area half opaque white and half clear gives 1, not 0.5.
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

QImage apply(const QImage& picture)
{
    const QImage icon = logo();
    const auto placed = layout(picture.width(), picture.height(), !icon.isNull());
    if (!placed)
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return picture;

    const double f = placed->baseSize;
    const TextBlock block = measure(f);
    // Measured on the untouched picture. Above 0.6 the ink is black with a white shadow; no
    // reading, as over a clear area, counts as dark and gives white ink.
    const bool bright = [&] {
        const auto luminance = meanLuminance(picture, placed->rect);
        return luminance && *luminance > 0.6;
    }();
    const QColor ink = bright ? Qt::black : Qt::white;
    QColor shadow = bright ? Qt::white : Qt::black;
    shadow.setAlphaF(0.38f);

    const double height = result.height();
    const QRectF rect = detail::fromBottomLeft(placed->rect, height);
    const double midY = rect.center().y();
    const double iconSize = placed->iconSize;

    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (iconSize > 0) {
        painter.setOpacity(0.92);
        painter.drawImage(QRectF(rect.left(), midY - iconSize / 2, iconSize, iconSize), icon);
        painter.setOpacity(1);
    }
    // The 0.52 f must match the space in layout, or the text no longer fits the reserved
    // rectangle.
    const double textLeft = rect.left() + (iconSize > 0 ? iconSize + 0.52 * f : 0);
    // The two lines stand centred on the rectangle's middle, the title above.
    const double blockTop = midY - block.height() / 2;
    QColor addressInk = ink;
    addressInk.setAlphaF(0.464f);
    QColor titleInk = ink;
    titleInk.setAlphaF(0.58f);
    // The address is drawn first, so the title lies on top wherever the address's shadow reaches
    // it.
    detail::drawTextWithShadow(painter, QPointF(textLeft, blockTop + block.title.height() + block.gap),
                               QString::fromLatin1(kProductWebAddress), block.addressFont, addressInk, shadow, 0.6 * f);
    detail::drawTextWithShadow(painter, QPointF(textLeft, blockTop), kTitle, block.titleFont, titleInk, shadow, 0.6 * f);
    painter.end();
    return result;
}

} // namespace Watermark

namespace SourceBadge {

double tileSize(int width, int height) { return 0.16 * std::min(width, height); }
double margin(int width, int height) { return 0.022 * std::min(width, height); }

namespace {

constexpr double kSpacing = 0.14; // between tiles, of the tile size

// The row's width for a tile size of 1: every shown photo at its aspect, the "+N" chip, and
// the spaces between them. The row scales with the tile size.
double unitRowWidth(const QList<QImage>& sources)
{
    const qsizetype shown = std::min<qsizetype>(sources.size(), kShownSources);
    double width = 0;
    int items = 0;
    for (qsizetype i = 0; i < shown; ++i) {
        const QImage& source = sources[i];
        // apply skips the same empty photos; the two loops must agree, or the row drawn differs
        // from the width computed here.
        if (source.width() < 1 || source.height() < 1)
            continue;
        // The longer side counts as 1: a square photo adds 1 and a 100 × 200 one adds 0.5, so the
        // two with their space take 1.64.
        width += double(source.width()) / std::max(source.width(), source.height());
        ++items;
    }
    if (sources.size() > shown) {
        width += 1;
        ++items;
    }
    return width + kSpacing * std::max(0, items - 1);
}

} // namespace

// Shrinks the tiles until the row fits between the left margin and its end. At 1080 × 1080 the
// margin is 23.76 and the full tile 172.8; without the watermark 1032.48 pixels are free, so a row
// 8 units wide gets tiles of 129.06.
double fittedTileSize(int width, int height, const QList<QImage>& sources, bool beforeWatermark)
{
    const double m = margin(width, height);
    double end = width - m;
    if (beforeWatermark)
        if (const auto watermark = Watermark::layout(width, height, !Watermark::logo().isNull()))
            end = std::min(end, watermark->rect.left() - m);
    const double row = unitRowWidth(sources);
    const double tile = tileSize(width, height);
    // The row is 0 when no shown photo has pixels and there is no chip; dividing by it must be
    // avoided.
    if (row <= 0)
        return tile;
    // The lower bound of 0 covers a watermark that leaves no room; apply then draws no badge, as
    // the tile is below 1.
    return std::clamp((end - m) / row, 0.0, tile);
}

QImage apply(const QImage& picture, const QList<QImage>& sources, bool beforeWatermark)
{
    const int width = picture.width();
    const int height = picture.height();
    if (sources.isEmpty() || width <= 128 || height <= 128)
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return picture;

    const double m = margin(width, height);
    const double tile = fittedTileSize(width, height, sources, beforeWatermark);
    if (tile < 1)
        return picture;
    const double radius = 0.16 * tile;
    const double spacing = kSpacing * tile;
    const double outline = std::max(2.0, 0.02 * tile);
    const qsizetype shown = std::min<qsizetype>(sources.size(), kShownSources);
    // Counts the photos past the display limit; an empty photo among the shown ones is not
    // replaced by a later one.
    const qsizetype hidden = sources.size() - shown;

    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    double x = m;
    for (qsizetype i = 0; i < shown; ++i) {
        const QImage& source = sources[i];
        if (source.width() < 1 || source.height() < 1)
            continue;
        // Scales the longer side to the tile size, so small photos are enlarged as well.
        const double k = std::min(tile / source.width(), tile / source.height());
        // Every tile stands on the line y = m (bottom-left coordinates).
        const QRectF rect = detail::fromBottomLeft(QRectF(x, m, source.width() * k, source.height() * k), height);
        QPainterPath rounded;
        rounded.addRoundedRect(rect, radius, radius);
        painter.save();
        painter.setClipPath(rounded);
        // The white backing shows through where a photo is transparent.
        painter.fillRect(rect, QColor::fromRgbF(1, 1, 1, 0.94f));
        painter.drawImage(rect, source);
        painter.restore();
        // Drawn after restore has lifted the clip; the pen is centred on the path, so the clip
        // would cut off its outer half.
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.28f), outline));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
        x += rect.width() + spacing;
    }
    if (hidden > 0) {
        const QRectF chip = detail::fromBottomLeft(QRectF(x, m, tile, tile), height);
        QPainterPath rounded;
        rounded.addRoundedRect(chip, radius, radius);
        painter.fillPath(rounded, QColor::fromRgbF(0, 0, 0, 0.62f));
        const QFont font = detail::overlayFont(0.34 * tile, true);
        const QString label = QStringLiteral("+%1").arg(hidden);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // drawText takes the baseline, so the ascent is added to the top of the centred line.
        const QPointF origin(chip.center().x() - metrics.horizontalAdvance(label) / 2,
                             chip.center().y() - metrics.height() / 2 + metrics.ascent());
        painter.drawText(origin, label);
    }
    // The painter still works on the image, so it is ended before the image is returned.
    painter.end();
    return result;
}

} // namespace SourceBadge

} // namespace sculptory::exporting
