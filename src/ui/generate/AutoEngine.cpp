/*
 * Turns the engine catalogue into candidates for the shared pick rule, words the outcome and
 * stores it in the settings. The path runs from apply through choose to candidates, and the list
 * is built afresh on each call, so nothing is cached here.
 */
#include "ui/generate/AutoEngine.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "generation/GeneratorViewModel.h"
#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/RunWording.h"

#include <algorithm>

namespace sculptory::ui::AutoEngine {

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
        // The fields are filled by position, so their order must follow Candidate's.
        result.append({row.id, RunWording::shortEngineName(row.name), row.engineKind,
                       catalogue.availability(row).isReady(), catalogue.neededGB(row)});
    }
    return result;
}

std::optional<Candidate> choose(const EngineCatalogue& catalogue, int photoCount)
{
    // With no photos yet, the rule runs as it would for one.
    return pick(std::max(1, photoCount), candidates(catalogue), catalogue.memoryGB, kScanMinimum);
}

void apply(app::AppModel& model, const EngineCatalogue& catalogue, int photoCount)
{
    if (!model.settings().autoEngine() || model.generator().autoEngineSuspended())
        return;
    const std::optional<Candidate> choice = choose(catalogue, photoCount);
    // Without a choice the earlier selection stays as it is.
    if (choice && choice->id != model.settings().selectedGeneratorID())
        model.settings().setSelectedGeneratorID(choice->id);
}

} // namespace sculptory::ui::AutoEngine
