#pragma once

#include <QPointF>

namespace sculptory::viewer {

// The shared turn of the compare view's two models and its camera distance: a drag turns
// both models by the same angles, a scroll or pinch moves the camera for both.
struct CompareOrbit {
    static constexpr double kStartDistance = 3.2;
    static constexpr double kMinDistance = 1.4;
    static constexpr double kMaxDistance = 8.0;
    static constexpr double kPivotX = 0.7; // each model's side at the start distance

    double yaw = 0;
    double pitch = 0; // held to ±π/2
    double distance = kStartDistance;

    // A drag of `delta` points (y down): 0.01 radians per point.
    void drag(const QPointF& delta);
    // A precise (touchpad) scroll moves 0.01 per point, a wheel 0.1 per line.
    void scroll(double deltaY, bool precise);
    void pinch(double magnification);
    // A pivot's x at the current distance: the gap grows with the distance, so each model
    // keeps its half of the view.
    double pivotX(double base) const { return base * distance / kStartDistance; }
};

} // namespace sculptory::viewer
