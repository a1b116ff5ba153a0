#pragma once

#include "core/GenerationEnums.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace sculptory::storage {

struct ModelManifest;

// What a catalogue row asks of this computer: the memory one run needs, and whether a
// developer checkout of its engine can stand in for an installed engine pack.
namespace ModelRequirements {

// Memory in whole GiB that one run of `row` needs on a computer with `physicalMemoryGB`:
// the reduced figure where the computer is below the row's full-feature size, TripoSG's
// high-detail texture need (at least 28 GB) when the user prefers it, else the row's own.
int neededRuntimeGB(const ModelManifest& row, int physicalMemoryGB, bool preferHighDetailTexture);

// Where developers keep engine checkouts when no environment variable names them. A build
// without these relies on the environment alone. Hi3DGen and Pixal3D each take two folders,
// both put on the module path: their upstream checkouts (Stable3DGen and StableNormal;
// Pixal3D and its package), in either order.
struct DeveloperLocations {
    std::optional<QString> hunyuanRepo;
    std::optional<QString> sf3dRepo;
    std::optional<QString> triposgRepo;
    std::optional<QString> sam3dPython;
    std::optional<QString> sam3dWeights;
    std::optional<QString> spar3dRepo;
    std::optional<QString> step1xRepo;
    std::optional<QString> hi3dgenRepo;
    std::optional<QString> stable3dgenPackage;
    std::optional<QString> pixal3dRepo;
    std::optional<QString> pixal3dPackage;
};

// The locations this build was configured with (none by default).
DeveloperLocations builtInDeveloperLocations();

// Whether a usable developer checkout of `kind`'s engine is present: the upstream files its
// runner script imports are where the script puts them on the module path, its interpreter is
// executable, and, for Hunyuan3D, the shape weights are in upstream's own cache, where the
// script also looks. A variable that is set replaces the default location even when empty;
// paths are joined as plain text.
bool devEngineAvailable(core::EngineKind kind, const QProcessEnvironment& environment, const QString& homeFolder,
                        const DeveloperLocations& locations = builtInDeveloperLocations());

} // namespace ModelRequirements
} // namespace sculptory::storage
