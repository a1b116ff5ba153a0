#pragma once

// Helpers of the shell's view tests: screenshots in both appearances under
// build/test-output/ui/shell/.

#include "support/ViewTestSupport.h"

namespace sculptory::testing {

inline QString saveShellScreenshot(QWidget& widget, const QString& name)
{
    return saveViewScreenshot(widget, QStringLiteral("shell"), name);
}

} // namespace sculptory::testing
