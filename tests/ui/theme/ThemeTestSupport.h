#pragma once

// Helpers of the kit's tests: screenshots in both appearances under build/test-output/ui/theme/.

#include "support/ViewTestSupport.h"

namespace sculptory::testing {

inline QString saveThemeScreenshot(QWidget& widget, const QString& name)
{
    return saveViewScreenshot(widget, QStringLiteral("theme"), name);
}

} // namespace sculptory::testing
