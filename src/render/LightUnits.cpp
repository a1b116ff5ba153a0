/*
 * Turns a colour temperature into a linear light colour and applies it to a light. The temperature
 * becomes a chromaticity, then linear sRGB, which is divided by the 6500 K result and scaled to
 * unit luminance; the light setter then moves the largest channel into the intensity.
 */
#include "render/LightUnits.h"

#include <algorithm>
#include <cmath>

namespace sculptory::render {

namespace {

// CIE 1931 chromaticity of the Planckian locus (cubic spline approximation of Kang et al.,
// 2002), turned into linear sRGB at unit luminance.
LinearRgb blackBodyRgb(double kelvins)
{
    const double t = std::clamp(kelvins, 1667.0, 25000.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double x = t <= 4000.0
        ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
        : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y;
    if (t <= 2222.0)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000.0)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    // With luminance Y fixed at 1, the matrix's middle column appears below as plain constants.
    const double bigX = x / y;
    const double bigZ = (1.0 - x - y) / y;
    return {
        float(3.2406 * bigX - 1.5372 - 0.4986 * bigZ),
        float(-0.9689 * bigX + 1.8758 + 0.0415 * bigZ),
        float(0.0557 * bigX - 0.2040 + 1.0570 * bigZ),
    };
}

} // namespace

LinearRgb colorForTemperature(double kelvins)
{
    // The default LinearRgb is white, so NaN and infinity leave a light untinted.
    if (!std::isfinite(kelvins))
        return {};
    static const LinearRgb white = blackBodyRgb(6500.0);
    const LinearRgb raw = blackBodyRgb(kelvins);
    // Very warm colours fall outside sRGB: at 1667 K blue comes out near -0.04 and is held at 0.
    LinearRgb balanced{std::max(raw.r / white.r, 0.0f), std::max(raw.g / white.g, 0.0f),
                       std::max(raw.b / white.b, 0.0f)};
    const float luminance = 0.2126f * balanced.r + 0.7152f * balanced.g + 0.0722f * balanced.b;
    if (luminance <= 0.0f)
        return {};
    return {balanced.r / luminance, balanced.g / luminance, balanced.b / luminance};
}

void setLightColorTemperature(scene::Light& light, double intensity, double kelvins)
{
    const LinearRgb rgb = colorForTemperature(kelvins);
    const float peak = std::max({rgb.r, rgb.g, rgb.b, 1e-6f});
    // A channel of 1.5 at intensity 1000 becomes 1 at 1500, the same product.
    light.color = scene::Color::fromLinear(rgb.r / peak, rgb.g / peak, rgb.b / peak);
    light.intensity = float(intensity * peak);
}

} // namespace sculptory::render
