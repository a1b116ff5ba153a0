#include "ui/generate/AutoEngine.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "generation/GeneratorViewModel.h"
#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/RunWording.h"

#include <algorithm>

namespace sculptory::ui::AutoEngine {

int rank(core::EngineKind kind)
{
    using core::EngineKind;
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

std::optional<Candidate> pick(int photoCount, const QList<Candidate>& candidates, int memoryGB, int scanMinimum)
{
    QList<Candidate> fits;
    for (const Candidate& candidate : candidates)
        if (candidate.isReady && candidate.neededGB <= memoryGB)
            fits.append(candidate);
    const auto isScan = [](const Candidate& c) { return c.kind == core::EngineKind::objectCapture; };
    if (photoCount >= scanMinimum) {
        const auto scan = std::find_if(fits.cbegin(), fits.cend(), isScan);
        if (scan != fits.cend())
            return *scan;
    }
    QList<Candidate> others;
    std::copy_if(fits.cbegin(), fits.cend(), std::back_inserter(others), [&](const Candidate& c) { return !isScan(c); });
    std::stable_sort(others.begin(), others.end(),
                     [](const Candidate& a, const Candidate& b) { return rank(a.kind) < rank(b.kind); });
    if (others.isEmpty())
        return fits.isEmpty() ? std::nullopt : std::optional(fits.first());
    if (photoCount <= 1)
        return others.first();
    const auto multiView = std::find_if(others.cbegin(), others.cend(), [](const Candidate& c) {
        return c.kind == core::EngineKind::trellis2MLX || c.kind == core::EngineKind::hunyuan3D;
    });
    return multiView != others.cend() ? *multiView : others.first();
}

QString reason(const Candidate& candidate, int photoCount)
{
    const QString photos = photoCount == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(photoCount);
    return QStringLiteral("Picks ") + candidate.name + QStringLiteral(" for ") + photos
        + QStringLiteral(" on this computer.");
}

QList<Candidate> candidates(const EngineCatalogue& catalogue)
{
    QList<Candidate> result;
    for (const storage::ModelManifest& row : catalogue.listed()) {
        result.append({row.id, RunWording::shortEngineName(row.name), row.engineKind,
                       catalogue.availability(row).isReady(), catalogue.neededGB(row)});
    }
    return result;
}

std::optional<Candidate> choose(const EngineCatalogue& catalogue, int photoCount)
{
    return pick(std::max(1, photoCount), candidates(catalogue), catalogue.memoryGB, kScanMinimum);
}

void apply(app::AppModel& model, const EngineCatalogue& catalogue, int photoCount)
{
    if (!model.settings().autoEngine() || model.generator().autoEngineSuspended())
        return;
    const std::optional<Candidate> choice = choose(catalogue, photoCount);
    if (choice && choice->id != model.settings().selectedGeneratorID())
        model.settings().setSelectedGeneratorID(choice->id);
}

} // namespace sculptory::ui::AutoEngine
