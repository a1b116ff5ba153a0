#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::app {

// What the application model knows at the moment the summary is taken.
struct ApplicationFacts {
    QString version;               // "dev" when the build has none
    QString build;                 // "0" when the build has none
    QString backendName;           // the active backend's display name
    QString backendHealthMessage;  // its health message
    std::optional<QString> modelInUse; // the selected generator's name; none when no generator has that id
    QStringList installed;         // names of the fully installed generators, catalogue order
    bool workspaceMounted = false;
    bool photoScanSupported = false;
};

// This computer, as the summary names it.
struct MachineFacts {
    QString osVersion;
    QString chip;
    int memoryGB = 0;

    // Read now: os-release and the kernel, /proc/cpuinfo, the installed memory.
    static MachineFacts current();
};

namespace Diagnostics {

// The eight lines support asks for, joined by line feeds with none at the end. The
// diagnostics popover shows and copies it; every log export and diagnostics report starts
// with it.
QString summary(const ApplicationFacts& application, const MachineFacts& machine);

} // namespace Diagnostics

} // namespace sculptory::app
