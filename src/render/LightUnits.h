#pragma once

#include "scene/Light.h"

namespace sculptory::render {

// Light intensities follow the scene-graph convention the looks are written in: a
// directional or ambient light of intensity 1000 contributes radiance 1 times its colour,
// so the shader multiplies a light's colour by intensity / 1000. A white matte surface
// facing a directional light of 1000 shows white (the 1/π of the Lambert term is folded
// into this unit). Environment (image-based) lighting intensities are plain factors on the
// environment's radiance, 1 showing the sky picture as it is.
inline constexpr double kIntensityOfUnitRadiance = 1000.0;

inline double radianceScale(double intensity) { return intensity / kIntensityOfUnitRadiance; }

struct LinearRgb {
    float r = 1;
    float g = 1;
    float b = 1;
};

// The colour of a black body at `kelvins` in linear sRGB, white-balanced so that 6500 K is
// exactly white and scaled to unit luminance, so that warmth changes the hue of a light but
// not its brightness. Temperatures are held to 1667–25000 K, where the approximation of the
// Planckian locus holds.
LinearRgb colorForTemperature(double kelvins);

// Gives `light` the colour of `kelvins` at `intensity`: the colour is the black-body colour
// scaled so that its largest channel is 1, and the intensity grows by the same factor, so
// the light keeps the luminance `intensity` asks for.
void setLightColorTemperature(scene::Light& light, double intensity, double kelvins);

} // namespace sculptory::render
