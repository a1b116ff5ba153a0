#pragma once

#include "engines/EnginePackError.h"
#include "engines/EnginePackSupply.h"
#include "storage/CancelToken.h"

#include <QString>

#include <functional>
#include <optional>

// Running the pack builder to make a pack on this computer. Blocking; called off the GUI
// thread.
namespace sculptory::engines::detail {

struct PackBuilderResult {
    std::optional<EnginePackError> error;
    QString archive; // the built archive (a plain tar), when there is no error
    QString sha256;  // its digest, as the builder computed it
};

// Where one build works: its output, scratch and download-cache folders.
struct PackBuilderFolders {
    QString out;
    QString work;
    QString cache; // kept between builds, so a stopped build goes on where it stopped
};

// How long a stopped builder may take to end before it is killed.
inline constexpr int kBuilderStopGraceMs = 5000;

// Runs "packtool.py build" on the lock of `plan` in a process group of its own, following its
// JSON progress lines (`progress` gets the fraction 0…1 and the step's text). `cancel` stops
// the whole group: SIGTERM, then SIGKILL after the grace time.
PackBuilderResult runPackBuilder(const EnginePackLocalBuild& plan, const PackBuilderFolders& folders,
                                 const storage::CancelToken& cancel,
                                 const std::function<void(double, const QString&)>& progress);

} // namespace sculptory::engines::detail
