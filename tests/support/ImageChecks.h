#pragma once

// Checks on rendered pictures shared by the render and export tests.

#include "support/TestPaths.h"
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

namespace sculptory::testing {

// The bounding rectangle of every pixel that holds anything drawn (alpha above 0).
inline QRect coverage(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Writes `image` as PNG under build/test-output/render/ for a person to look at; returns the
// path.
inline QString saveTestOutput(const QImage& image, const QString& name)
{
    const QString folder = testOutputPath(QStringLiteral("render"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace sculptory::testing
