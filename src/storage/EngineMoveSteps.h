#pragma once

#include "core/WorkspacePathPolicy.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>

// The file-system steps of moving the engine folders ("Engines", "Models", "HFCache") from
// one engine root to another. Every step is synchronous, may run on any thread, never
// follows a symbolic link, and checks `cancelled` between files where it is long.
//
// On one volume the folders are renamed; across volumes each is copied to a staged
// ".{name}.moving" folder beside its final place, verified, and renamed into place only at
// commit, so the engines stay usable at the source until the very end.
namespace sculptory::storage::EngineMoveSteps {

// Why a step stopped.
struct Failure {
    enum class Kind { refused, fileSystem, cancelled };
    Kind kind;
    QString text; // refused: the sentence for the user; fileSystem: the system's description

    static Failure refused(QString message) { return {Kind::refused, std::move(message)}; }
    static Failure fileSystem(QString description) { return {Kind::fileSystem, std::move(description)}; }
    static Failure cancelled() { return {Kind::cancelled, {}}; }

    // The sentence a failed move shows.
    QString moveFailedMessage() const;
};

using StepStatus = std::optional<Failure>; // none: the step succeeded

// Which engine folders staging has handled, and how; the undo and clean-up steps act on
// exactly these. A rename refused because the two places are different mounts of one device
// falls back to copying, so one move can hold both kinds.
struct StagedFolders {
    QStringList renamed; // moved to destination/name by a rename
    QStringList copied;  // copied to destination/.{name}.moving and verified
};

// What preflight reads of the machine; tests supply their own.
struct PreflightEnvironment {
    core::WorkspacePathPolicy pathPolicy;
    std::function<std::optional<std::int64_t>(const QString& path)> freeSpace;
    // Whether a file system is mounted exactly at a path; VolumeQueries::isMountPoint when empty.
    std::function<bool(const QString& path)> isMountPoint;
};

// The margin added to the measured size before comparing it with the free space.
inline constexpr std::int64_t kFreeSpaceMarginBytes = 2'000'000'000;

// Checks the destination (policy, its drive mounted when it lies below a mount root, not the
// source itself nor inside an engine folder, engine folders there empty, room enough when
// copying, writable) and answers the bytes the engines
// take. Creates the destination folder; nothing else is changed.
std::variant<std::int64_t, Failure> preflight(const QString& source, const QString& destination, bool sameVolume,
                                              const PreflightEnvironment& environment,
                                              const std::atomic<bool>& cancelled);

// True when the folder holds anything but folders, ".DS_Store" and "._" files.
bool containsFiles(const QString& folder);

// Moves or copies each engine folder that exists at the source, recording each in `staged`
// as it goes. `progress` gets the bytes copied so far (at most once per 64 MB and once at
// the end) on the calling thread.
StepStatus stage(const QString& source, const QString& destination, bool sameVolume,
                 const std::function<void(std::int64_t copiedBytes)>& progress, const std::atomic<bool>& cancelled,
                 StagedFolders& staged);

// Copies a tree: folders are created, links recreated with the same target text, regular
// files copied with their permissions and times; "._" items are left out. `copiedBytes`
// gets each copied file's size.
StepStatus copyTree(const QString& from, const QString& to, const std::function<void(std::int64_t)>& copiedBytes,
                    const std::atomic<bool>& cancelled);

// Relative path → size of every file below a folder (−1 for a link); folders and "._" items
// are left out. Empty for a missing folder.
std::map<QString, std::int64_t> inventory(const QString& folder);

// Fails unless the copy holds the same paths with the same sizes as the source.
StepStatus verify(const QString& source, const QString& copy);

// Renames every staged ".{name}.moving" folder into place, replacing what is there. Stops
// at the first failure.
StepStatus commit(const QString& destination);

// Undoes staging, ignoring every error: removes staged copies and renames the renamed
// folders back when their source name is free.
void discardStaged(const QString& source, const QString& destination, const StagedFolders& staged);

// Undoes a commit whose new location could not be saved: copies in the destination are
// removed (their source is intact) and renamed folders go back. Errors are ignored.
void withdrawCommitted(const QString& source, const QString& destination, const StagedFolders& staged);

// Removes the source copies of the copied folders. Returns the paths that could not be
// removed, joined with ", ", or none.
std::optional<QString> removeOld(const QString& source, const StagedFolders& staged);

// The record a running move keeps in its source folder, naming the destination, so that a
// move cut short (the application killed, the machine off) can be undone later.
inline constexpr const char* kJournalFileName = ".sculptory-move.json";

// Writes the record before anything is staged; a move that cannot write it does not start.
StepStatus beginJournal(const QString& source, const QString& destination);
// Removes the record once the move has ended either way.
void endJournal(const QString& source);

// Puts back what a move from `source` left when it was cut short, while `source` is still
// the saved engine location: folders renamed into the destination return, and staged
// copies and committed copies there are removed (the destination's engine folders were
// empty when the move began). Does nothing without a record. Answers whether one was found.
bool recoverInterrupted(const QString& source);

} // namespace sculptory::storage::EngineMoveSteps
