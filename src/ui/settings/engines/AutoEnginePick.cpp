/*
 * Picks an engine in two steps: candidates() turns the catalogue into plain records with readiness
 * and memory need, and pick() chooses among such records without touching the model. The catalogue
 * order from the first step matters in the second, where it breaks ties.
 */
#include "ui/settings/engines/AutoEnginePick.h"

#include "storage/ModelDownloadManager.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/ModelAvailability.h"

#include <algorithm>

namespace sculptory::ui::settings::AutoEnginePick {

using core::EngineKind;

namespace {

// A lower number is preferred. The value after the switch puts a kind without a case behind all
// the others.
int rank(EngineKind kind)
{
    switch (kind) {
    case EngineKind::trellis2MLX: return 0;
    case EngineKind::triposG: return 1;
    case EngineKind::sf3d: return 2;
    case EngineKind::spar3d: return 3;
    case EngineKind::step1X: return 4;
    case EngineKind::hi3DGen: return 5;
    case EngineKind::pixal3D: return 6;
    case EngineKind::hunyuan3D: return 7;
    case EngineKind::tripoSR: return 8;
    case EngineKind::sam3DObjects: return 9;
    case EngineKind::lato2: return 10;
    case EngineKind::objectCapture: return 11;
    }
    return 12;
}

} // namespace

QList<Candidate> candidates(const app::AppModel& model)
{
    const bool debug = debugModeStored(model);
    QList<Candidate> list;
    for (const storage::ModelManifest& row : generators(model)) {
        if (row.developerOnly && !debug)
            continue;
        if (row.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(row))
            continue;
        list << Candidate{row.id, shortName(row.name), row.engineKind,
                          availability(model, row).kind == ModelAvailability::Kind::ready,
                          storage::ModelDownloadManager::neededRuntimeGB(row)};
    }
    return list;
}

// An engine that needs exactly memoryGB still fits. Say triposG and hunyuan3D fit: one photo gives
// triposG (rank 1 before 7), three photos give hunyuan3D, as it is one of the two kinds looked for
// first.
std::optional<Candidate> pick(int photoCount, const QList<Candidate>& candidates, int memoryGB, int scanMinimum)
{
    QList<Candidate> fits;
    for (const Candidate& candidate : candidates) {
        if (candidate.isReady && candidate.neededGB <= memoryGB)
            fits << candidate;
    }
    if (photoCount >= scanMinimum) {
        for (const Candidate& fit : fits) {
            if (fit.kind == EngineKind::objectCapture)
                return fit;
        }
    }
    QList<Candidate> others;
    for (const Candidate& fit : fits) {
        if (fit.kind != EngineKind::objectCapture)
            others << fit;
    }
    // The stable sort keeps catalogue order between candidates of equal rank.
    std::stable_sort(others.begin(), others.end(),
                     [](const Candidate& a, const Candidate& b) { return rank(a.kind) < rank(b.kind); });
    // With no other engine left, objectCapture is returned even below scanMinimum.
    if (others.isEmpty())
        return fits.isEmpty() ? std::nullopt : std::optional(fits.front());
    if (photoCount <= 1)
        return others.front();
    for (const Candidate& other : others) {
        if (other.kind == EngineKind::trellis2MLX || other.kind == EngineKind::hunyuan3D)
            return other;
    }
    return others.front();
}

} // namespace sculptory::ui::settings::AutoEnginePick
