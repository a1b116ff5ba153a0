#pragma once

#include "engines/EnginePackError.h"
#include "engines/EnginePackSupply.h"
#include "storage/CancelToken.h"

#include <QString>
#include <QStringList>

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

// Where one build works: its output, scratch and download-cache folders, and the file that
// names the running builder while it runs.
struct PackBuilderFolders {
    QString out;
    QString work;
    QString cache;  // kept between builds, so a stopped build goes on where it stopped
    QString record; // "{pack folder}/.builder.json"; none when empty
    QString scratch; // the builder's temporary folder (its TMPDIR); none when empty
};

// The file in a pack folder that names its running builder.
inline const QString kBuilderRecordName = QStringLiteral(".builder.json");

// How long a stopped builder may take to end before it is killed.
inline constexpr int kBuilderStopGraceMs = 5000;

using PackToolProgress = std::function<void(double, const QString&)>;

// Runs one step of the pack builder ("python3 packtool.py <arguments>") and follows its
// progress lines (JSON, or the "[ 42%] text" lines of its plain form): `progress` gets the
// fraction 0…1 and the step's text. The builder leads a process group of its own under a
// small guard that ends the whole group when it gets SIGTERM; the guard gets SIGTERM when
// this program dies, however it dies, and `cancel` stops it the same way (SIGKILL after the
// grace time). While it runs, `recordFile` (when given) names it, so that a later start can
// end a builder this program could not. `scratchFolder` (when given) is the builder's
// temporary folder, made before it starts and removed after it ends: a stopped builder is
// killed before its own clean-up can run, and nothing of it is left in the system's temporary
// folder. On success the result's `archive` and `sha256` are those of the builder's "finished"
// line (empty for steps that make no archive).
PackBuilderResult runPackTool(const QString& python, const QStringList& arguments, const QString& recordFile,
                              const QString& scratchFolder, const storage::CancelToken& cancel,
                              const PackToolProgress& progress);

// Runs "packtool.py build" on the lock of `plan` into `folders`.
PackBuilderResult runPackBuilder(const EnginePackLocalBuild& plan, const PackBuilderFolders& folders,
                                 const storage::CancelToken& cancel, const PackToolProgress& progress);

// Ends the builder `recordFile` names, when that process still runs (the same id and the same
// start time): SIGTERM to its group, then SIGKILL after the grace time. Then removes the file.
// Returns whether a builder was ended.
bool endRecordedBuilder(const QString& recordFile, int graceMs = kBuilderStopGraceMs);

} // namespace sculptory::engines::detail
