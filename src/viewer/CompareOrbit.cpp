/*
 * Turns pointer input into angles and a camera distance, holding pitch and distance to their
 * limits on each change, while yaw runs on past a full turn.
 */
#include "viewer/CompareOrbit.h"

#include <algorithm>
#include <numbers>

namespace sculptory::viewer {

void CompareOrbit::drag(const QPointF& delta)
{
    yaw += delta.x() * 0.01;
    pitch = std::clamp(pitch + delta.y() * 0.01, -std::numbers::pi / 2, std::numbers::pi / 2);
}

void CompareOrbit::scroll(double deltaY, bool precise)
{
    // A positive delta moves closer: one wheel line takes 3.2 to 3.1.
    const double d = precise ? deltaY * 0.01 : deltaY * 0.1;
    distance = std::clamp(distance - d, kMinDistance, kMaxDistance);
}

void CompareOrbit::pinch(double magnification)
{
    distance = std::clamp(distance - 4 * magnification, kMinDistance, kMaxDistance);
}

} // namespace sculptory::viewer
