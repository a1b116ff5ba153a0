#include "core/ImageIOUtils.h"

#include "core/AtomicFile.h"
#include "core/detail/HeifReader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace sculptory::core::ImageIOUtils {

namespace {

// Photos from large camera sensors (100 megapixels and more) exceed Qt's default limit; a
// gigabyte still refuses absurd sizes claimed by a broken file.
constexpr int kDecodeLimitMB = 1024;

constexpr int kOpacitySampleSide = 64;
constexpr int kTransparentAlpha = 249;       // alpha at or below this counts as transparent
constexpr double kTransparentShareLimit = 0.01;

// The image in `format`, its colours in sRGB (an image without a colour space is taken to be
// sRGB already). Touches no pixels when nothing needs converting: photos are large.
QImage inSRGB(const QImage& image, QImage::Format format)
{
    QImage converted = image.convertToFormat(format);
    if (converted.colorSpace().isValid() && converted.colorSpace() != QColorSpace(QColorSpace::SRgb))
        converted.convertToColorSpace(QColorSpace::SRgb);
    return converted;
}

// Marks an image this file made as sRGB.
QImage markedSRGB(QImage image)
{
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

QImage premultipliedSRGB(const QImage& image) { return inSRGB(image, QImage::Format_ARGB32_Premultiplied); }

// Erodes an 8-bit plane with a disc of `radius`: each value becomes the least value within
// that distance, the plane's edge values extending outwards. The disc is split into rows;
// each row is a horizontal minimum of some half-width, worked out once per width.
std::vector<uint8_t> erodeWithDisc(const std::vector<uint8_t>& plane, int width, int height, double radius)
{
    const int reach = static_cast<int>(std::floor(radius));
    std::vector<int> halfWidths;
    for (int dy = -reach; dy <= reach; ++dy)
        halfWidths.push_back(static_cast<int>(std::floor(std::sqrt(radius * radius - double(dy) * dy))));

    std::map<int, std::vector<uint8_t>> rowMinimums;
    for (int halfWidth : halfWidths) {
        if (rowMinimums.contains(halfWidth))
            continue;
        std::vector<uint8_t>& rows = rowMinimums[halfWidth];
        rows.resize(plane.size());
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = plane.data() + std::size_t(y) * width;
            uint8_t* out = rows.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x) {
                const int first = std::max(0, x - halfWidth);
                const int last = std::min(width - 1, x + halfWidth);
                out[x] = *std::min_element(in + first, in + last + 1);
            }
        }
    }

    std::vector<uint8_t> eroded(plane.size(), 255);
    for (int i = 0; i < int(halfWidths.size()); ++i) {
        const std::vector<uint8_t>& rows = rowMinimums[halfWidths[i]];
        const int dy = i - reach;
        for (int y = 0; y < height; ++y) {
            const int sourceRow = std::clamp(y + dy, 0, height - 1);
            const uint8_t* in = rows.data() + std::size_t(sourceRow) * width;
            uint8_t* out = eroded.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = std::min(out[x], in[x]);
        }
    }
    return eroded;
}

std::optional<QByteArray> encoded(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

// Whether a JPEG file holds its whole last scan: an end-of-image marker (FF D9) after the
// last start-of-scan marker (FF DA). Qt's decoder turns a file cut short into a picture with
// a grey band and no error; this tells the two apart. Inside the compressed data every FF is
// stuffed or starts a restart marker, so neither marker can appear there by chance, and a
// thumbnail kept in the metadata ends before the main image's scan begins.
bool jpegIsComplete(QFile& file)
{
    const qint64 size = file.size();
    const uchar* bytes = size >= 4 ? file.map(0, size) : nullptr;
    if (!bytes)
        return true; // cannot tell; the decoder has the last word
    bool complete = false;
    for (qint64 i = size - 2; i >= 2; --i) {
        if (bytes[i] != 0xFF)
            continue;
        if (bytes[i + 1] == 0xD9)
            complete = true;
        else if (bytes[i + 1] == 0xDA)
            break;
    }
    file.unmap(const_cast<uchar*>(bytes));
    return complete;
}

} // namespace

std::optional<QImage> loadImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(64);
    if (head.startsWith("\xff\xd8\xff") && !jpegIsComplete(file))
        return std::nullopt;
    file.close();

    QImage image;
    if (detail::isHeif(head)) {
        image = detail::readHeif(path);
    } else {
        QImageReader reader(path);
        reader.setAllocationLimit(kDecodeLimitMB);
        image = reader.read();
    }
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage downscale(const QImage& image, double maxDimension)
{
    if (image.isNull())
        return image;
    const int width = image.width();
    const int height = image.height();
    const double scale = maxDimension / std::max(width, height);
    if (!(scale < 1.0))
        return image;
    const int newWidth = std::max(1, static_cast<int>(width * scale));
    const int newHeight = std::max(1, static_cast<int>(height * scale));
    // An opaque photo stays without alpha: it is the common case and scales faster.
    const QImage source = image.hasAlphaChannel() ? premultipliedSRGB(image) : inSRGB(image, QImage::Format_RGB32);
    const QImage scaled = source.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : markedSRGB(scaled);
}

std::optional<ImageIOError> writePNG(const QImage& image, const QString& path)
{
    // Like any image encoder, this makes no folders: a missing one is the caller's mistake,
    // or the folder was removed while the picture was made, and must not come back for it.
    const std::optional<QByteArray> bytes = pngData(image);
    if (!bytes || !AtomicFile::writeIntoExistingFolder(path, *bytes))
        return ImageIOError::writeFailed;
    return std::nullopt;
}

std::optional<QByteArray> pngData(const QImage& image) { return encoded(image, "png", -1); }

std::optional<QByteArray> jpegData(const QImage& image, double quality)
{
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0));
    return encoded(image, "jpeg", percent);
}

bool isEffectivelyOpaque(const QImage& image)
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    const QImage sample = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(kOpacitySampleSide, kOpacitySampleSide, Qt::IgnoreAspectRatio,
                                      Qt::FastTransformation);
    if (sample.isNull())
        return false;
    int transparent = 0;
    for (int y = 0; y < sample.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
        for (int x = 0; x < sample.width(); ++x)
            transparent += qAlpha(row[x]) <= kTransparentAlpha ? 1 : 0;
    }
    return double(transparent) / (kOpacitySampleSide * kOpacitySampleSide) < kTransparentShareLimit;
}

double defringeRadius(int longestSide) { return std::clamp(longestSide / 1024.0, 1.5, 3.0); }

QImage defringeAlpha(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    const QImage source = premultipliedSRGB(image);
    const int width = source.width();
    const int height = source.height();

    std::vector<uint8_t> alpha(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * width + x] = static_cast<uint8_t>(qAlpha(row[x]));
    }
    const std::vector<uint8_t> mask = erodeWithDisc(alpha, width, height, defringeRadius(std::max(width, height)));

    // Blending with a transparent background through the shrunk mask scales every
    // premultiplied channel alike, so the visible colour of what remains is unchanged.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return image;
    result.setColorSpace(QColorSpace::SRgb);
    const auto scaled = [](int channel, int weight) { return (channel * weight + 127) / 255; };
    for (int y = 0; y < height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int weight = mask[std::size_t(y) * width + x];
            const QRgb pixel = in[x];
            out[x] = qRgba(scaled(qRed(pixel), weight), scaled(qGreen(pixel), weight), scaled(qBlue(pixel), weight),
                           scaled(qAlpha(pixel), weight));
        }
    }
    return result;
}

QImage flattenedOpaque(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage result(image.size(), QImage::Format_RGB32);
    if (result.isNull())
        return image;
    result.setColorSpace(QColorSpace::SRgb);
    // Nothing is painted first: where the image is transparent the empty bitmap shows black.
    result.fill(Qt::black);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, premultipliedSRGB(image));
    return result;
}

QImage squarePadded(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0 || width == height)
        return image;
    const int side = std::max(width, height);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return image;
    canvas.setColorSpace(QColorSpace::SRgb);
    canvas.fill(Qt::transparent);
    // Halving cuts off the odd pixel of the left and the bottom margin, so the extra column
    // lands on the right and the extra row on top.
    const int left = (side - width) / 2;
    const int bottom = (side - height) / 2;
    const int top = side - height - bottom;
    QPainter painter(&canvas);
    painter.drawImage(left, top, premultipliedSRGB(image));
    return canvas;
}

std::optional<QImage> rotated90(const QImage& image, bool clockwise)
{
    if (image.isNull())
        return std::nullopt;
    // A quarter turn is an exact rearrangement of pixels; in Qt's downward y a positive
    // angle turns the picture clockwise.
    const QImage turned = premultipliedSRGB(image).transformed(QTransform().rotate(clockwise ? 90 : -90));
    if (turned.isNull())
        return std::nullopt;
    return markedSRGB(turned);
}

} // namespace sculptory::core::ImageIOUtils
