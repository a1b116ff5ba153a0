#pragma once

#include "render/ViewerEnvironment.h"

#include <QImage>

namespace sculptory::render {

// The sky pictures shared by the viewer and every offscreen render: painted once per
// environment and process, kept until the process ends, safe to ask for from any thread
// (the first caller paints, the others wait for it and then share the same picture). A null
// image means the picture could not be made; nothing is cached then, so the next call tries
// again.
namespace EnvironmentImages {

// 192 × 1152 sRGB cube strip (see paintProceduralSky).
QImage sharp(ViewerEnvironment environment);

// The sharp sky softened by a Gaussian blur of sigma = max(width, height) / 60 pixels, for a
// blurred background. Each cube face is blurred on its own with its edges extended, so no
// face bleeds into an unrelated neighbour of the strip. When blurring fails the sharp sky is
// returned and nothing is cached.
QImage blurred(ViewerEnvironment environment);

// The neutral studio sky of offscreen pictures (the studio environment's picture).
QImage studio();

} // namespace EnvironmentImages

// A separable Gaussian blur of an RGBX image with clamped edges; a null image when the input
// is null or not RGBX8888. Exposed for the tests.
QImage gaussianBlurred(const QImage& image, double sigma);

} // namespace sculptory::render
