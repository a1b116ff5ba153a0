#include "render/detail/MipLevels.h"

#include "render/SrgbTables.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace sculptory::render::detail {

namespace {

// Where a texel of the level below takes its value from along one axis: the two texels of
// the level above around its centre, and the weight of the second.
struct Footprint {
    int first = 0;
    int second = 0;
    float weight = 0;
};

// Each texel of the level below samples the level above bilinearly at its own centre, as
// GL's generation draws it: the mean of the 2 × 2 under it when the size above is even, a
// blend a little off that where it is odd (the level below then spans the whole of the one
// above, not all but its last row or column).
std::vector<Footprint> footprints(int above, int below)
{
    std::vector<Footprint> result(static_cast<std::size_t>(below));
    for (int i = 0; i < below; ++i) {
        const double centre = std::clamp((i + 0.5) * above / below - 0.5, 0.0, double(above - 1));
        const int first = int(std::floor(centre));
        result[std::size_t(i)] = {first, std::min(first + 1, above - 1), float(centre - first)};
    }
    return result;
}

// Rows [first, last) of the level below `above` into `out` (one row after another, `stride`
// bytes apart), sampled over `across` and `down`.
void sampleRows(const QImage& above, uchar* out, qsizetype stride, const std::vector<Footprint>& across,
                const std::vector<Footprint>& down, int first, int last, bool srgb)
{
    const SrgbTables* tables = srgb ? &srgbTables() : nullptr;
    for (int y = first; y < last; ++y) {
        const Footprint& v = down[std::size_t(y)];
        const uchar* rows[2] = {above.constScanLine(v.first), above.constScanLine(v.second)};
        uchar* row = out + y * stride;
        for (std::size_t x = 0; x < across.size(); ++x) {
            const Footprint& u = across[x];
            const uchar* texels[4] = {rows[0] + 4 * u.first, rows[0] + 4 * u.second, rows[1] + 4 * u.first,
                                      rows[1] + 4 * u.second};
            const float weights[4] = {(1 - u.weight) * (1 - v.weight), u.weight * (1 - v.weight),
                                      (1 - u.weight) * v.weight, u.weight * v.weight};
            for (int channel = 0; channel < 4; ++channel) {
                float sum = 0;
                if (tables && channel < 3) {
                    for (int k = 0; k < 4; ++k)
                        sum += weights[k] * tables->toLinear[texels[k][channel]];
                    row[4 * x + channel] = tables->fromLinear[std::size_t(std::lround(sum * SrgbTables::linearSteps))];
                } else {
                    for (int k = 0; k < 4; ++k)
                        sum += weights[k] * texels[k][channel];
                    row[4 * x + channel] = uchar(std::lround(sum));
                }
            }
        }
    }
}

QImage halved(const QImage& above, bool srgb)
{
    QImage below(std::max(1, above.width() / 2), std::max(1, above.height() / 2), QImage::Format_RGBA8888);
    if (below.isNull())
        return below;
    // Taken once: the threads below must not each ask the image for its rows.
    uchar* out = below.bits();
    const qsizetype stride = below.bytesPerLine();
    const int width = below.width(), height = below.height();
    const std::vector<Footprint> across = footprints(above.width(), width);
    const std::vector<Footprint> down = footprints(above.height(), height);
    // Large levels are shared out in bands of rows; small ones are not worth a thread.
    constexpr int kBandRows = 64;
    constexpr qint64 kTexelsWorthThreads = 256 * 256;
    if (qint64(width) * height < kTexelsWorthThreads) {
        sampleRows(above, out, stride, across, down, 0, height, srgb);
        return below;
    }
    std::vector<int> bands((height + kBandRows - 1) / kBandRows);
    std::iota(bands.begin(), bands.end(), 0);
    QtConcurrent::blockingMap(bands, [&](int band) {
        sampleRows(above, out, stride, across, down, band * kBandRows, std::min(height, (band + 1) * kBandRows), srgb);
    });
    return below;
}

} // namespace

std::vector<QImage> mipLevelsBelow(const QImage& rgba, bool srgb)
{
    std::vector<QImage> levels;
    for (QImage above = rgba; above.width() > 1 || above.height() > 1;) {
        above = halved(above, srgb);
        if (above.isNull())
            return {};
        levels.push_back(above); // shares the texels with `above`, which halved() only reads
    }
    return levels;
}

} // namespace sculptory::render::detail
