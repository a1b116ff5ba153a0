/*
 * Maps world points to view coordinates and back with one combined matrix and its inverse, both
 * worked out once in the constructor. project() goes through clip space and the division by w;
 * unproject() undoes those steps in reverse. An empty view size or a matrix that can't be inverted
 * leaves the object invalid, and both directions then return nothing.
 */
#include "viewer/ViewProjection.h"

#include <cmath>

namespace sculptory::viewer {

namespace {

using Matrix = std::array<double, 16>;

Matrix toDouble(const QMatrix4x4& m)
{
    Matrix out;
    const float* data = m.constData();
    for (int i = 0; i < 16; ++i)
        out[std::size_t(i)] = double(data[i]);
    return out;
}

// The element at a row and column sits at column * 4 + row, and the result applies b first, then
// a.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(k * 4 + row)] * b[std::size_t(column * 4 + k)];
            out[std::size_t(column * 4 + row)] = sum;
        }
    return out;
}

std::array<double, 4> transform(const Matrix& m, const std::array<double, 4>& v)
{
    std::array<double, 4> out{};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            out[std::size_t(row)] += m[std::size_t(k * 4 + row)] * v[std::size_t(k)];
    return out;
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool invert(const Matrix& m, Matrix& inverse)
{
    // The left half starts as m and the right half as the identity; the row steps that turn the
    // left into the identity turn the right into the inverse.
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[std::size_t(column * 4 + row)];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        // Taking the largest remaining entry avoids dividing by a zero or tiny diagonal value,
        // which would magnify rounding errors.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::abs(a[row][column]) > std::abs(a[pivot][column]))
                pivot = row;
        if (std::abs(a[pivot][column]) < 1e-300)
            return false;
        if (pivot != column)
            for (int k = 0; k < 8; ++k)
                std::swap(a[pivot][k], a[column][k]);
        const double scale = 1.0 / a[column][column];
        for (int k = 0; k < 8; ++k)
            a[column][k] *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k)
                a[row][k] -= factor * a[column][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            inverse[std::size_t(column * 4 + row)] = a[row][column + 4];
    return true;
}

} // namespace

ViewProjection::ViewProjection(const render::FrameMatrices& matrices, const QSizeF& size) : m_size(size)
{
    m_view = toDouble(matrices.view);
    m_viewProjection = multiply(toDouble(matrices.projection), m_view);
    // The size is tested first, so an empty view skips the inversion and leaves m_inverse at
    // zeros.
    m_valid = size.width() > 0 && size.height() > 0 && invert(m_viewProjection, m_inverse);
}

std::optional<ProjectedPoint> ViewProjection::project(const QVector3D& world) const
{
    if (!m_valid)
        return std::nullopt;
    const std::array<double, 4> p{world.x(), world.y(), world.z(), 1.0};
    // In front of the camera means a negative z in view space, for either projection.
    if (!(transform(m_view, p)[2] < 0.0))
        return std::nullopt;
    const auto clip = transform(m_viewProjection, p);
    // Written as a negated comparison so that a NaN is turned away too.
    if (!(clip[3] > 0.0))
        return std::nullopt;
    ProjectedPoint out;
    // Maps -1…1 to 0…width: in a view 800 wide, 0 lands at 400. y is not flipped, which is what
    // puts the origin at the bottom.
    out.x = (clip[0] / clip[3] + 1.0) * 0.5 * m_size.width();
    out.y = (clip[1] / clip[3] + 1.0) * 0.5 * m_size.height();
    out.depth = (clip[2] / clip[3] + 1.0) * 0.5;
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.depth))
        return std::nullopt;
    return out;
}

std::optional<QVector3D> ViewProjection::unproject(double x, double y, double depth) const
{
    if (!m_valid)
        return std::nullopt;
    // The exact inverse of the scaling in project(): x = 400 of 800 gives 0 again.
    const std::array<double, 4> ndc{x / m_size.width() * 2.0 - 1.0, y / m_size.height() * 2.0 - 1.0, depth * 2.0 - 1.0,
                                    1.0};
    const auto world = transform(m_inverse, ndc);
    // A w of zero is a point at infinity, which has no position to divide out.
    if (!(std::abs(world[3]) > 0.0))
        return std::nullopt;
    const QVector3D out(float(world[0] / world[3]), float(world[1] / world[3]), float(world[2] / world[3]));
    if (!std::isfinite(out.x()) || !std::isfinite(out.y()) || !std::isfinite(out.z()))
        return std::nullopt;
    return out;
}

} // namespace sculptory::viewer
