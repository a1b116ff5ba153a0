#pragma once

#include "render/RenderFrame.h"

#include <QPointF>
#include <QSizeF>
#include <QVector3D>

#include <array>
#include <optional>

namespace sculptory::viewer {

// A world point on the screen: view coordinates in points with the origin at the bottom
// left (as the viewport's projection gives them) and the normalised depth (0 at the near
// plane, 1 at the far one).
struct ProjectedPoint {
    double x = 0;
    double y = 0;
    double depth = 0;
};

// Carries points between the world and a view of `size` points through the very matrices
// the renderer draws the frame with (render::frameMatrices), in double precision.
class ViewProjection {
public:
    ViewProjection() = default;
    ViewProjection(const render::FrameMatrices& matrices, const QSizeF& size);

    bool isValid() const { return m_valid; }
    QSizeF size() const { return m_size; }

    // Nothing for a point behind the camera (or on its plane), or when anything is not
    // finite: such a point has no place on the screen, and a mirrored one would mislead.
    std::optional<ProjectedPoint> project(const QVector3D& world) const;
    // The world point at view coordinates (x, y from the bottom left) and normalised depth;
    // nothing when the result is not finite.
    std::optional<QVector3D> unproject(double x, double y, double depth) const;

private:
    using Matrix = std::array<double, 16>; // column-major, as QMatrix4x4
    bool m_valid = false;
    QSizeF m_size;
    Matrix m_viewProjection{};
    Matrix m_inverse{};
    Matrix m_view{};
};

} // namespace sculptory::viewer
