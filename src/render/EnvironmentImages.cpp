/*
 * Paints the sky picture of an environment on first request, keeps it for the life of the process
 * and derives a softened copy from it. A request takes the one lock and looks in its map; on a
 * miss the strip is painted, white-balanced if its environment has a temperature, and stored. The
 * blurred picture starts from the sharp one under the same lock, so asking for it also fills the
 * sharp map. Its blur runs face by face in two passes, along the rows and then down the columns.
 */
#include "render/EnvironmentImages.h"

#include "render/LightUnits.h"
#include "render/ProceduralSky.h"

#include "scene/Color.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace sculptory::render {

namespace {

constexpr int kFaceSize = 192;

// One lock for both caches: painting a sky takes a few milliseconds and happens once per
// environment, so callers simply wait for it.
struct SkyCache {
    QMutex mutex;
    std::map<ViewerEnvironment, QImage> sharp;
    std::map<ViewerEnvironment, QImage> blurred;
};

// The language lets one thread build the static while others wait, so the mutex needs no set-up
// before the first request.
SkyCache& cache()
{
    static SkyCache instance;
    return instance;
}

// The colour temperature a sky is white-balanced to: the warm and cool studios are the studio
// light seen through warmer and cooler gels, so that they light a model as their names say.
std::optional<double> balanceTemperature(ViewerEnvironment environment)
{
    switch (environment) {
    case ViewerEnvironment::warm: return 4200.0;
    case ViewerEnvironment::cool: return 10000.0;
    default: return std::nullopt;
    }
}

// Multiplies every texel's linear colour by the black-body colour of `kelvins` (unit
// luminance, so the sky keeps its brightness).
void whiteBalance(QImage& sky, double kelvins)
{
    const LinearRgb tint = colorForTemperature(kelvins);
    // One table per channel needs 768 conversions in all, instead of one for each channel of every
    // texel. Holding the product at 1 clips bright values: at a factor of 1.5, linear 0.8 would
    // give 1.2 and is stored as 255.
    std::array<std::uint8_t, 256> toByte[3];
    for (int value = 0; value < 256; ++value) {
        const float linear = scene::Color::srgbToLinear(float(value) / 255.0f);
        int channel = 0;
        for (const float factor : {tint.r, tint.g, tint.b}) {
            const float encoded = scene::Color::linearToSrgb(std::min(1.0f, linear * factor));
            toByte[channel++][std::size_t(value)] = std::uint8_t(std::lround(255.0f * encoded));
        }
    }
    for (int y = 0; y < sky.height(); ++y) {
        std::uint8_t* line = sky.scanLine(y);
        for (int x = 0; x < sky.width(); ++x)
            for (int channel = 0; channel < 3; ++channel)
                line[4 * x + channel] = toByte[channel][line[4 * x + channel]];
    }
}

// The caller must already hold the cache's mutex. No lock is taken here because blurred() calls
// this while holding it, and locking a QMutex twice on one thread deadlocks.
QImage sharpLocked(SkyCache& c, ViewerEnvironment environment)
{
    if (const auto found = c.sharp.find(environment); found != c.sharp.end())
        return found->second;
    QImage image = paintProceduralSky(skyParameters(environment), kFaceSize);
    if (const auto kelvins = balanceTemperature(environment); kelvins && !image.isNull())
        whiteBalance(image, *kelvins);
    // The stored copy shares its pixels with the returned one; QImage detaches on writing, so a
    // caller that draws on its picture leaves the cached one unchanged.
    if (!image.isNull())
        c.sharp.emplace(environment, image);
    return image;
}

std::vector<float> gaussianKernel(double sigma)
{
    // Three sigmas on each side hold nearly all the weight: a sigma of 19.2 gives ceil(57.6) = 58,
    // so 117 weights.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2.0 * sigma * sigma));
        kernel[i + radius] = float(w);
        sum += w;
    }
    // The sampled, cut-off curve does not sum to 1; dividing by its sum keeps a flat area at its
    // own value.
    for (auto& w : kernel)
        w = float(w / sum);
    return kernel;
}

} // namespace

QImage gaussianBlurred(const QImage& image, double sigma)
{
    // The negated comparison turns away NaN as well as zero and negative sigmas.
    if (image.isNull() || image.format() != QImage::Format_RGBX8888 || !(sigma > 0))
        return {};
    const int width = image.width();
    const int height = image.height();
    const auto kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);

    // Floats between the passes mean rounding happens only once, at the end. With 117 weights, a
    // pixel takes 2 × 117 samples instead of 117 × 117.
    std::vector<float> horizontal(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const auto* line = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum[3] = {0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int sx = std::clamp(x + k, 0, width - 1);
                const float w = kernel[k + radius];
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * line[sx * 4 + c];
            }
            for (int c = 0; c < 3; ++c)
                horizontal[(std::size_t(y) * width + x) * 3 + c] = sum[c];
        }
    }
    QImage result(width, height, QImage::Format_RGBX8888);
    if (result.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        auto* line = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum[3] = {0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int sy = std::clamp(y + k, 0, height - 1);
                const float w = kernel[k + radius];
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * horizontal[(std::size_t(sy) * width + x) * 3 + c];
            }
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = std::uint8_t(std::clamp(std::lround(sum[c]), 0L, 255L));
            // RGBX8888 expects its unused fourth byte to be 255.
            line[x * 4 + 3] = 255;
        }
    }
    return result;
}

namespace EnvironmentImages {

QImage sharp(ViewerEnvironment environment)
{
    auto& c = cache();
    QMutexLocker lock(&c.mutex);
    return sharpLocked(c, environment);
}

QImage blurred(ViewerEnvironment environment)
{
    auto& c = cache();
    QMutexLocker lock(&c.mutex);
    if (const auto found = c.blurred.find(environment); found != c.blurred.end())
        return found->second;
    const QImage sky = sharpLocked(c, environment);
    if (sky.isNull())
        return {};
    const int face = sky.width();
    // The strip must divide into whole square faces, as 1152 / 192 = 6 does; otherwise the sharp
    // sky is returned.
    if (face < 1 || sky.height() % face != 0)
        return sky;
    // Measured on the whole strip, not on a face: 1152 / 60 = 19.2 pixels, a tenth of a face's
    // width.
    const double sigma = std::max(sky.width(), sky.height()) / 60.0;
    QImage result(sky.size(), QImage::Format_RGBX8888);
    for (int top = 0; top < sky.height(); top += face) {
        const QImage blurredFace = gaussianBlurred(sky.copy(0, top, face, face), sigma);
        if (blurredFace.isNull() || result.isNull())
            return sky;
        for (int row = 0; row < face; ++row)
            std::copy_n(blurredFace.constScanLine(row), face * 4, result.scanLine(top + row));
    }
    c.blurred.emplace(environment, result);
    return result;
}

QImage studio() { return sharp(ViewerEnvironment::studio); }

} // namespace EnvironmentImages

} // namespace sculptory::render
