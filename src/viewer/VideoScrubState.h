#pragma once

#include "viewer/CameraPath.h"
#include "viewer/VideoMotion.h"

#include "scene/Color.h"

#include <QString>

namespace sculptory::viewer {

// The video clip the viewport previews while the user sets one up.
struct VideoScrubState {
    VideoMotion motion = VideoMotion::turntable;
    double seconds = 4;
    bool clockwise = true;
    double turns = 1;
    float startAngle = 0.46f;
    VideoEasing easing = VideoEasing::smooth;
    Keyframes keyframes;
    scene::Color background{0.11f, 0.115f, 0.13f, 1};
    bool isTransparent = false;
    double lightingIntensity = 1;
    double aspect = 1;
    QString modelPath;

    bool operator==(const VideoScrubState&) const = default;

    // Whether the filmstrip's frames would differ: only the motion and what shapes it, the
    // keyframes and the model count (lighting, background and aspect do not change them).
    bool sameFilmstrip(const VideoScrubState& other) const
    {
        return motion == other.motion && turns == other.turns && startAngle == other.startAngle
               && clockwise == other.clockwise && keyframes == other.keyframes && modelPath == other.modelPath;
    }
};

} // namespace sculptory::viewer
