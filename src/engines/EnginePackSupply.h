#pragma once

#include "core/GenerationEnums.h"
#include "engines/EnginePackRecords.h"
#include "engines/RunnerHost.h"

#include <QString>

#include <optional>

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::engines {

// What building a pack on this computer takes: the pack builder, the lock of the engine's
// pack for this device, the Python that runs the builder and the runner scripts the pack
// carries. Every input the builder fetches is named in the lock with its SHA-256.
//
// Without a committed lock the builder locks the recipe here first ("packtool.py lock"): it
// resolves the requirements against the recipe's package indexes and checks every file
// against the digest its index publishes (and the pinned upstream by its SHA-256). That
// lock is kept in the pack folder ("{pack folder}/.locks/"), for the next build and repairs.
struct EnginePackLocalBuild {
    QString python;        // the Python that runs the builder ("python3" of this computer)
    QString builderScript; // "…/packs/packtool.py"
    QString lockFile;      // the committed "…/packs/locks/<pack>.<device>.lock.json"; empty: locked here
    QString runnersFolder; // the runner scripts put into the pack
    QString recipesFolder; // "…/packs/recipes", for the lock step
    QString packName;      // "engine-triposr"
    QString device;        // "cpu" or "cuda"

    // The lock is made on this computer before the build.
    bool locksHere() const { return lockFile.isEmpty(); }
    // The recipe the lock step resolves.
    QString recipeFile() const;
    // Where a lock made here is kept inside the pack folder `packFolder`.
    QString madeLockFile(const QString& packFolder) const;

    friend bool operator==(const EnginePackLocalBuild&, const EnginePackLocalBuild&) = default;
};

// Where engine packs come from on this computer: the release data file the program ships,
// the device packs are built for, the pack builder with its committed locks, and the runner
// scripts.
struct EnginePackSupply {
    std::optional<QString> dataFile; // "engine-packs.json"; none: only the preferences count
    ComputeDevice device = ComputeDevice::cpu;
    QString builderFolder; // holds "packtool.py" and "locks/"
    QString builderPython; // empty when this computer has no Python 3 to run the builder
    QString runnersFolder; // the runner scripts of this installation

    // The real supply of this installation.
    static EnginePackSupply system(const QString& runnersFolder);

    // The release source now: the data file, then the preferences of `defaults`.
    EnginePackReleaseSource releaseSource(const core::UserDefaults& defaults) const;
    // The lock of a pack for this supply's device, "<builder>/locks/<pack>.<device>.lock.json".
    QString lockFile(const QString& packName) const;
    // The recipe of a pack, "<builder>/recipes/<pack>.toml".
    QString recipeFile(const QString& packName) const;
};

// Whether an engine's upstream code runs on CUDA only: without an NVIDIA GPU it cannot run
// here, whatever its weights and pack.
bool needsNvidiaGpu(core::EngineKind kind);

// How an engine's pack can be had here, or why it cannot.
struct EnginePackOffer {
    enum class Kind { download, localBuild, none };

    Kind kind = Kind::none;
    std::optional<EnginePackRelease> release;       // the record (download: a published one)
    std::optional<EnginePackLocalBuild> localBuild; // localBuild
    QString reason;                                 // none: one sentence for the engines pane

    bool isOffered() const { return kind != Kind::none; }
};

// A published release is downloaded; else a committed lock is built here; else the recipe is
// locked and built here; else the reason.
// Engines without a pack (Photo Scan, Hunyuan3D) get `none` with an empty reason.
EnginePackOffer offerFor(core::EngineKind kind, const EnginePackSupply& supply, const EnginePackReleaseSource& release);

} // namespace sculptory::engines
