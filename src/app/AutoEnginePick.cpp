/*
 * Gathers the generators on offer from the catalogue and picks one for a photo count and an amount
 * of memory. choose feeds pick with the list from candidates and this computer's memory; pick
 * itself reads no application state, so its result depends on its arguments alone.
 */
#include "app/AutoEnginePick.h"

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "core/AppSettings.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"

#include <algorithm>

namespace sculptory::app::AutoEnginePick {

using core::EngineKind;

// Lower numbers win in pick, and their order is all that counts. A kind without a case gets 12 and
// sorts last.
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

// Filters by readiness and memory first, so a preferred engine that does not fit never blocks a
// lesser one. With 3 photos and both triposG (rank 1) and hunyuan3D (rank 7) fitting, hunyuan3D is
// chosen for its use of extra views; with 1 photo it is triposG.
std::optional<Candidate> pick(int photoCount, const QList<Candidate>& candidates, int memoryGB, int scanMinimum)
{
    QList<Candidate> fits;
    for (const Candidate& candidate : candidates) {
        if (candidate.isReady && candidate.neededGB <= memoryGB)
            fits << candidate;
    }
    const auto isScan = [](const Candidate& c) { return c.kind == EngineKind::objectCapture; };
    // Enough photos without a fitting Photo Scan is no failure: the choice goes on among the other
    // engines.
    if (photoCount >= scanMinimum) {
        const auto scan = std::find_if(fits.cbegin(), fits.cend(), isScan);
        if (scan != fits.cend())
            return *scan;
    }
    // The sort is stable, so candidates of the same kind keep their catalogue order.
    QList<Candidate> others;
    std::copy_if(fits.cbegin(), fits.cend(), std::back_inserter(others), [&](const Candidate& c) { return !isScan(c); });
    std::stable_sort(others.begin(), others.end(),
                     [](const Candidate& a, const Candidate& b) { return rank(a.kind) < rank(b.kind); });
    // Photo Scan is never the choice for fewer photos than it needs, even when nothing else
    // is ready: it would fail.
    if (others.isEmpty())
        return std::nullopt;
    if (photoCount <= 1)
        return others.first();
    // The list is already sorted by rank, so trellis2MLX is found before hunyuan3D when both fit.
    const auto multiView = std::find_if(others.cbegin(), others.cend(), [](const Candidate& c) {
        return c.kind == EngineKind::trellis2MLX || c.kind == EngineKind::hunyuan3D;
    });
    return multiView != others.cend() ? *multiView : others.first();
}

namespace {

// The catalogue name cut before its first "(" and trimmed of spaces and tabs.
QString shortName(const QString& name)
{
    const qsizetype bracket = name.indexOf(u'(');
    if (bracket < 0)
        return name;
    // The view points into `name`, so trimming copies nothing until the final toString().
    QStringView cut = QStringView(name).left(bracket);
    while (!cut.isEmpty() && (cut.front() == u' ' || cut.front() == u'\t'))
        cut = cut.mid(1);
    while (!cut.isEmpty() && (cut.back() == u' ' || cut.back() == u'\t'))
        cut.chop(1);
    return cut.toString();
}

} // namespace

QList<Candidate> candidates(const AppModel& model)
{
    const bool debug = model.settings().debugMode();
    QList<Candidate> list;
    for (const storage::ModelManifest& row : model.modelDownloads().catalog()) {
        if (row.role != storage::ModelRole::generator)
            continue;
        if (row.developerOnly && !debug)
            continue;
        // An announced engine passes only when its developer setup is present, whatever debug mode
        // says.
        if (row.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(row))
            continue;
        list << Candidate{row.id, shortName(row.name), row.engineKind, availability(model, row).isReady(),
                          storage::ModelDownloadManager::neededRuntimeGB(row)};
    }
    return list;
}

std::optional<Candidate> choose(const AppModel& model, int photoCount)
{
    // Zero or negative counts are treated as one photo, which leads to the best-ranked engine.
    return pick(std::max(1, photoCount), candidates(model), storage::ModelDownloadManager::physicalMemoryGB());
}

} // namespace sculptory::app::AutoEnginePick
