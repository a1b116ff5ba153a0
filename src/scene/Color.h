#pragma once

#include <cmath>

namespace sculptory::scene {

// A colour as the scene stores it in material and light slots: red, green, blue and alpha,
// each 0 to 1, the colour components encoded in sRGB (the way every colour in the
// application's own code is written down, e.g. the clay colour (0.84, 0.82, 0.79)). Alpha
// is linear coverage. File formats that store linear factors (glTF, UsdPreviewSurface) are
// converted by their readers and writers with `fromLinear` and `toLinear`.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // One sRGB-encoded component to linear light and back (the standard piecewise curve),
    // worked in double so that 0 and 1 come back exactly.
    static float srgbToLinear(float c)
    {
        const double x = c;
        return float(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
    }
    static float linearToSrgb(float c)
    {
        const double x = c;
        return float(x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
    }

    static Color fromLinear(float r, float g, float b, float a = 1.0f)
    {
        return {linearToSrgb(r), linearToSrgb(g), linearToSrgb(b), a};
    }
    // Linear red, green, blue; alpha unchanged.
    Color toLinear() const { return {srgbToLinear(r), srgbToLinear(g), srgbToLinear(b), a}; }

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace sculptory::scene
