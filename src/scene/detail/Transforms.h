#pragma once

#include <QMatrix4x4>

#include <cmath>

// Node transforms made from the parts model files store them as (a matrix, a translation, a
// rotation, a scale, a turn about an axis). Built here from the matrix's inline constructor
// rather than with QMatrix4x4's translate/rotate/scale, which live in the GUI library: the
// readers need only the matrix type, so a program that only reads models never loads that
// library and the forty-odd it pulls in.
namespace sculptory::scene::detail {

// Sixteen values a row after another, as Qt's matrix constructor reads them.
inline QMatrix4x4 matrixFromRows(const float* v)
{
    return QMatrix4x4(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                      v[14], v[15]);
}

// Sixteen values a column after another, as glTF and USD store them.
inline QMatrix4x4 matrixFromColumns(const float* v)
{
    return QMatrix4x4(v[0], v[4], v[8], v[12], v[1], v[5], v[9], v[13], v[2], v[6], v[10], v[14], v[3], v[7],
                      v[11], v[15]);
}

inline QMatrix4x4 translation(float x, float y, float z)
{
    return QMatrix4x4(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

inline QMatrix4x4 scaling(float x, float y, float z)
{
    return QMatrix4x4(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}

// The rotation of a quaternion (w the scalar part), normalised first; a quaternion of no
// length turns nothing.
inline QMatrix4x4 rotation(float w, float x, float y, float z)
{
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return QMatrix4x4();
    w /= length;
    x /= length;
    y /= length;
    z /= length;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float xw = x * w, yw = y * w, zw = z * w;
    return QMatrix4x4(1 - 2 * (yy + zz), 2 * (xy - zw), 2 * (xz + yw), 0, //
                      2 * (xy + zw), 1 - 2 * (xx + zz), 2 * (yz - xw), 0, //
                      2 * (xz - yw), 2 * (yz + xw), 1 - 2 * (xx + yy), 0, //
                      0, 0, 0, 1);
}

// A turn by `degrees` about the X (0), Y (1) or Z (2) axis, counter-clockwise looking down
// the axis. Quarter turns are exact, so a Z-up file turned to Y up keeps whole numbers.
inline QMatrix4x4 rotationAbout(int axis, float degrees)
{
    float c = 0.0f;
    float s = 0.0f;
    const float quarters = degrees / 90.0f;
    if (quarters == std::floor(quarters) && std::abs(quarters) < 1e6f) {
        static constexpr float kCos[] = {1, 0, -1, 0};
        static constexpr float kSin[] = {0, 1, 0, -1};
        const int quarter = ((int(quarters) % 4) + 4) % 4;
        c = kCos[quarter];
        s = kSin[quarter];
    } else {
        const float radians = degrees * float(M_PI / 180.0);
        c = std::cos(radians);
        s = std::sin(radians);
    }
    switch (axis) {
    case 0: return QMatrix4x4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
    case 1: return QMatrix4x4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
    default: return QMatrix4x4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    }
}

// The inverse of `m`, or the identity when `m` has none (as QMatrix4x4::inverted answers).
inline QMatrix4x4 inverse(const QMatrix4x4& m)
{
    double a[16]; // row after row
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            a[row * 4 + column] = m(row, column);
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
        + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
        - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
        + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
        - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
        - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
        + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
        - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
        + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14]
        + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
        - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
        + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
        - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10]
        - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10]
        + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]
        - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]
        + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant == 0.0 || !std::isfinite(determinant))
        return QMatrix4x4();
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = float(inv[i] / determinant);
    return matrixFromRows(values);
}

} // namespace sculptory::scene::detail
