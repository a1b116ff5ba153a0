// The readers build node transforms with their own helpers (scene/detail/Transforms.h) so
// that reading needs no GUI library; each helper must give what Qt's own matrix functions
// give for the same parts.

#include "scene/detail/Transforms.h"

#include <QQuaternion>

#include <gtest/gtest.h>

#include <cmath>

namespace transforms = sculptory::scene::detail;

namespace {

void expectNear(const QMatrix4x4& actual, const QMatrix4x4& expected, const char* what)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual(row, column), expected(row, column), 1e-5f)
                << what << ": row " << row << ", column " << column;
}

} // namespace

TEST(Transforms, MatchQtsOwnMatrixFunctions)
{
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    expectNear(transforms::matrixFromRows(values), QMatrix4x4(values), "rows");
    expectNear(transforms::matrixFromColumns(values), QMatrix4x4(values).transposed(), "columns");

    QMatrix4x4 translated;
    translated.translate(1.5f, -2.0f, 3.25f);
    expectNear(transforms::translation(1.5f, -2.0f, 3.25f), translated, "translation");

    QMatrix4x4 scaled;
    scaled.scale(2.0f, 0.5f, -1.0f);
    expectNear(transforms::scaling(2.0f, 0.5f, -1.0f), scaled, "scaling");

    struct Turn {
        float w, x, y, z;
    };
    // Unit and unnormalised quaternions, and one with a negative scalar part.
    for (const Turn& turn : {Turn{1, 0, 0, 0}, Turn{0.7071068f, 0, 0.7071068f, 0}, Turn{2, 1, -3, 0.5f},
                             Turn{-0.2f, 0.4f, 0.1f, -0.9f}}) {
        QMatrix4x4 rotated;
        rotated.rotate(QQuaternion(turn.w, turn.x, turn.y, turn.z).normalized());
        expectNear(transforms::rotation(turn.w, turn.x, turn.y, turn.z), rotated, "quaternion");
    }
    expectNear(transforms::rotation(0, 0, 0, 0), QMatrix4x4(), "a quaternion of no length");

    for (const float degrees : {-90.0f, 90.0f, 180.0f, 270.0f, -450.0f, 33.0f, -127.5f})
        for (int axis = 0; axis < 3; ++axis) {
            QMatrix4x4 turned;
            turned.rotate(degrees, axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
            expectNear(transforms::rotationAbout(axis, degrees), turned, "turn about an axis");
        }
}

TEST(Transforms, QuarterTurnsAreExact)
{
    // A Z-up file turned to Y up: the up axis lands on exactly (0, 1, 0).
    const QVector4D up = transforms::rotationAbout(0, -90.0f) * QVector4D(0, 0, 1, 0);
    EXPECT_EQ(up, QVector4D(0, 1, 0, 0));
}

TEST(Transforms, InverseMatchesQtsAndASingularMatrixGivesTheIdentity)
{
    QMatrix4x4 placed;
    placed.translate(3, -1, 2);
    placed.rotate(40, 0.3f, 1, -0.2f);
    placed.scale(2, 0.5f, 4);
    expectNear(transforms::inverse(placed), placed.inverted(), "inverse");
    expectNear(transforms::inverse(placed) * placed, QMatrix4x4(), "inverse times the matrix");

    expectNear(transforms::inverse(transforms::scaling(1, 0, 1)), QMatrix4x4(), "flattened");
    const float nan = std::nanf("");
    expectNear(transforms::inverse(transforms::translation(nan, 0, 0)), QMatrix4x4(), "not a number");
}
