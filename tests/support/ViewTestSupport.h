#pragma once

// Helpers of the view tests: both appearances, and screenshots under
// build/test-output/ui/<area>/<name>-<light|dark>.png.

#include "ui/theme/Theme.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace sculptory::testing {

inline void useAppearance(bool dark)
{
    auto& theme = ui::Theme::instance();
    theme.applyTo(*qApp);
    theme.setPreference(dark ? core::AppAppearance::dark : core::AppAppearance::light);
}

// Grabs `widget` into build/test-output/ui/<area>/<name>-<light|dark>.png and returns the path.
inline QString saveViewScreenshot(QWidget& widget, const QString& area, const QString& name)
{
    const QString folder = testOutputPath(QStringLiteral("ui/")) + area;
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('-')
        + (ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png");
    QApplication::processEvents();
    widget.grab().save(path);
    return path;
}

// Runs `body` once in light and once in dark.
template <typename Body>
void inBothAppearances(Body body)
{
    for (const bool dark : {false, true}) {
        useAppearance(dark);
        body(dark);
    }
    useAppearance(false);
}

} // namespace sculptory::testing
