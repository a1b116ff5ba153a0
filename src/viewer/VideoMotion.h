#pragma once

#include "render/VideoMotion.h"

// The viewport's scrubber previews a clip along the renderer's camera motions.
namespace sculptory::viewer {

using render::cameraPosition;
using render::toRaw;
using render::VideoEasing;
using render::VideoMotion;
using render::videoMotionFromRaw;

} // namespace sculptory::viewer
