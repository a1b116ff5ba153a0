#pragma once

#include "render/ViewerEnvironment.h"

#include <QImage>

namespace sculptory::render {

// Paints a procedural sky as a cube: six square faces of `faceSize` texels stacked from top
// to bottom in the order +X, −X, +Y, −Y, +Z, −Z, each oriented as a cube-map face (the first
// row of a side face is its top), 8 bits per channel, sRGB, the fourth byte unused
// (QImage::Format_RGBX8888). The image is `faceSize` wide and 6 × `faceSize` high.
//
// The sky is the Preetham daylight model (Perez luminance distribution over turbidity and
// sun position) with a sun glow, a ground that reflects the sky's light by its albedo, and
// a dim night floor; its luminance is compressed into 8 bits with a fixed exposure, so a
// low sun gives a darker sky than a high one.
QImage paintProceduralSky(const SkyParameters& parameters, int faceSize = 192);

// The world direction (not normalised) through texel (column, row) of cube face `face`
// (0..5 in the order above); shared by the sky painter and the tests.
struct Direction {
    double x, y, z;
};
Direction cubeFaceDirection(int face, double column, double row, int faceSize);

} // namespace sculptory::render
