/*
 * Undoes the picture's encoding, averages each 2 × 2 block and encodes the mean again. For each
 * contributing pixel the alpha is divided out, the colour looked up as linear light and added with
 * its alpha as weight; the mean then goes back through the same steps in reverse. One shared set
 * of tables serves both directions.
 */
#include "HalvedPicture.h"

#include "render/SrgbTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace sculptory::thumbnails {

QImage halvedInLinearLight(const QImage& drawn)
{
    if (drawn.width() < 2 || drawn.height() < 2)
        return {};
    const QImage source = drawn.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage halved(source.width() / 2, source.height() / 2, QImage::Format_RGBA8888_Premultiplied);
    // Either image is null when its memory could not be had, and scan lines must not be asked of a
    // null image.
    if (source.isNull() || halved.isNull())
        return {};
    const render::SrgbTables& tables = render::srgbTables();
    for (int y = 0; y < halved.height(); ++y) {
        const uchar* rows[2] = {source.constScanLine(2 * y), source.constScanLine(2 * y + 1)};
        uchar* out = halved.scanLine(y);
        for (int x = 0; x < halved.width(); ++x) {
            // Sums of linear premultiplied colour and of alpha, each of 0 to 4.
            float sum[4] = {0, 0, 0, 0};
            for (const uchar* row : rows) {
                for (const uchar* p : {row + 8 * x, row + 8 * x + 4}) {
                    const int alpha = p[3];
                    if (alpha == 0)
                        continue;
                    const float a = alpha / 255.0f;
                    // Adding half of alpha rounds the division to nearest: a stored 64 under alpha
                    // 128 gives (16320 + 64) / 128 = 128. The cap keeps the table index within 255
                    // when a colour exceeds its alpha.
                    for (int c = 0; c < 3; ++c) {
                        // The colour as encoded before the alpha multiplied it.
                        const int encoded = alpha == 255 ? p[c] : std::min(255, (p[c] * 255 + alpha / 2) / alpha);
                        sum[c] += tables.toLinear[std::size_t(encoded)] * a;
                    }
                    sum[3] += a;
                }
            }
            uchar* pixel = out + 4 * x;
            if (sum[3] <= 0.0f) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            // Back to the renderer's encoding: sRGB of the straight colour, times alpha.
            const float alpha = std::min(sum[3] / 4.0f, 1.0f);
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha, not by 4, keeps clear pixels from darkening the
                // colour: one opaque white pixel beside three clear ones stays white, at alpha 64.
                const float straight = std::clamp(sum[c] / sum[3], 0.0f, 1.0f);
                const int encoded = tables.fromLinear[std::size_t(std::lround(straight * render::SrgbTables::linearSteps))];
                pixel[c] = uchar(std::lround(encoded * alpha));
            }
            pixel[3] = uchar(std::lround(alpha * 255.0f));
        }
    }
    return halved;
}

} // namespace sculptory::thumbnails
