#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Image loading, downscaling, encoding and the preparation steps a photo goes through before
// an engine sees it. Nothing here keeps state; every function may run on any thread. Images
// these functions make are 8-bit sRGB with premultiplied alpha (no alpha for
// flattenedOpaque). The transforming functions return their input unchanged when they
// cannot do their work.
namespace sculptory::core::ImageIOUtils {

enum class ImageIOError {
    writeFailed, // the PNG file could not be created or finished
};

// The first image of a file: PNG, JPEG, TIFF and the other formats Qt reads, and HEIC/HEIF.
// Nothing when the file cannot be read as an image, or is a JPEG cut short (which would
// otherwise decode with a grey band). Orientation metadata is not applied.
std::optional<QImage> loadImage(const QString& path);

// The image scaled so that its longer side is at most `maxDimension` (each side at least
// 1 pixel, fractions cut off); the input itself when it already fits.
QImage downscale(const QImage& image, double maxDimension);

// Writes a PNG file, atomically. The folder must exist.
std::optional<ImageIOError> writePNG(const QImage& image, const QString& path);

// Encoded bytes; nothing when the image cannot be encoded. `quality` runs from 0 to 1.
std::optional<QByteArray> pngData(const QImage& image);
std::optional<QByteArray> jpegData(const QImage& image, double quality);

// True when the image has no alpha channel, or when fewer than 1 % of a 64 x 64 sample of it
// is even slightly transparent (alpha below 250).
bool isEffectivelyOpaque(const QImage& image);

// The image with its alpha edge pulled in by 1/1024 of its longer side (1.5 to 3 pixels),
// which removes the thin rim of background colour a cut-out leaves. Colours are kept.
QImage defringeAlpha(const QImage& image);

// The image without an alpha channel; transparent parts turn black.
QImage flattenedOpaque(const QImage& image);

// A square, transparent canvas with the image centred on it, unscaled. When the margins
// cannot be equal, the extra column goes to the right and the extra row to the top.
QImage squarePadded(const QImage& image);

// The image turned a quarter turn; nothing when it cannot be made.
std::optional<QImage> rotated90(const QImage& image, bool clockwise);

// The radius of defringeAlpha for an image whose longer side is `longestSide` pixels.
double defringeRadius(int longestSide);

} // namespace sculptory::core::ImageIOUtils
