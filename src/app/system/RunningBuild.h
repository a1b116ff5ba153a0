#pragma once

// The version and build number of the running program, as its entry sets them: every text that
// names the build (About, diagnostics, Settings › Advanced) reads them here, so they agree.

#include <QString>

#include <optional>

namespace sculptory::app {

// The application's version; none where the build carries none.
std::optional<QString> runningVersion();
// The build number the program's entry sets as the application's "buildNumber" property (crash
// reports read it there too); none where the build carries none.
std::optional<QString> runningBuild();
// The build number as texts show it: "0" where the build carries none.
QString runningBuildOrZero();

} // namespace sculptory::app
