/*
 * Provides the overlays' font and draws text over a blurred shadow. drawTextWithShadow measures
 * the text, paints it in the shadow colour on a transparent picture of its own, has boxBlur soften
 * that and lays it under the sharp text. boxBlur unpacks the pixels into one array of integers,
 * runs boxPass over it six times and packs the result back.
 */
#include "export/detail/OverlayText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace sculptory::exporting::detail {

namespace {

// Installed by scripts/setup (fonts-dejavu-core). DejaVu Sans draws every digit at the same
// width, so a caption's numbers do not jitter between exports.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

QString overlayFamily()
{
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        for (const char* file : kFontFiles) {
            // An id below zero means the file could not be loaded. The loop goes on after a family
            // is found, so that the bold face is registered too.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (family.isEmpty() && !families.isEmpty())
                family = families.first();
        }
        if (family.isEmpty())
            family = QStringLiteral("DejaVu Sans"); // fontconfig falls back from there
    });
    return family;
}

// One horizontal and one vertical box pass over the four channels.
void boxPass(std::vector<int>& channels, int width, int height, int radius, bool horizontal)
{
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    const int step = horizontal ? 1 : width;
    // A copy of the line being blurred: the running sum still needs the old values of pixels
    // already overwritten in `channels`.
    std::vector<int> line(std::size_t(length) * 4);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const int start = horizontal ? l * width : l;
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c)
                line[std::size_t(i) * 4 + c] = channels[std::size_t(start + i * step) * 4 + c];
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[std::size_t(i) * 4 + c] : 0;
            for (int i = 0; i < length; ++i) {
                channels[std::size_t(start + i * step) * 4 + c] = sum / window;
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= line[std::size_t(out) * 4 + c];
                if (in < length)
                    sum += line[std::size_t(in) * 4 + c];
            }
        }
    }
}

} // namespace

QFont overlayFont(double pixelSize, bool bold)
{
    QFont font(overlayFamily());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void boxBlur(QImage& image, int radius)
{
    if (radius < 1 || image.isNull())
        return;
    // With premultiplied colours, fully transparent pixels add no colour to their neighbours'
    // average; the format also lets the rows be read as QRgb.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<int> channels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (std::size_t(y) * width + x) * 4;
            channels[at] = qAlpha(row[x]);
            channels[at + 1] = qRed(row[x]);
            channels[at + 2] = qGreen(row[x]);
            channels[at + 3] = qBlue(row[x]);
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(channels, width, height, radius, true);
        boxPass(channels, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (std::size_t(y) * width + x) * 4;
            // All four channels are averaged and rounded down alike, so no colour exceeds its
            // alpha and the pixel stays validly premultiplied.
            row[x] = qRgba(channels[at + 1], channels[at + 2], channels[at + 3], channels[at]);
        }
    }
}

void drawTextWithShadow(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                        const QColor& color, const QColor& shadowColor, double blurRadius)
{
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Three box passes of radius r spread like a Gaussian of about r; the shadow needs room
    // for three times that around the text.
    const int radius = std::max(1, int(std::lround(blurRadius / 2)));
    // Each pass carries colour up to `radius` pixels further, so three passes need three times
    // that. A blurRadius of 6 gives radius 3 and a pad of 10 on each side.
    const int pad = 3 * radius + 1;
    QImage shadow(int(std::ceil(size.width())) + 2 * pad, int(std::ceil(size.height())) + 2 * pad,
                  QImage::Format_ARGB32_Premultiplied);
    if (!shadow.isNull()) {
        shadow.fill(Qt::transparent);
        {
            // The inner block ends this painter before boxBlur replaces the picture it draws on.
            QPainter layer(&shadow);
            layer.setRenderHint(QPainter::TextAntialiasing);
            layer.setFont(font);
            layer.setPen(shadowColor);
            // drawText takes the baseline, so the ascent is added to the top edge.
            layer.drawText(QPointF(pad, pad + metrics.ascent()), text);
        }
        boxBlur(shadow, radius);
        // Moving back by the pad puts the blurred copy exactly under the text.
        painter.drawImage(QPointF(topLeft.x() - pad, topLeft.y() - pad), shadow);
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

} // namespace sculptory::exporting::detail
