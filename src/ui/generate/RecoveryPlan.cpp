/*
 * Picks a replacement engine after a run that failed for lack of memory. suggestion() turns the
 * catalogue into plain Engine records, and lighterEngine() filters them by failure text, readiness
 * and memory need without touching the catalogue.
 */
#include "ui/generate/RecoveryPlan.h"

#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/RunWording.h"

#include <QRegularExpression>

#include <limits>

namespace sculptory::ui::RecoveryPlan {

bool isMemoryFailure(const QString& message)
{
    static const QRegularExpression words(QStringLiteral("\\b(out of memory|memory|oom|killed)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(message).hasMatch();
}

std::optional<Engine> lighterEngine(const std::optional<QString>& than, qint64 failedNeedGB, const QList<Engine>& among,
                                    const std::optional<QString>& message)
{
    if (!message || !isMemoryFailure(*message))
        return std::nullopt;
    std::optional<Engine> best;
    for (const Engine& engine : among) {
        // The need must be strictly lower, so an engine as heavy as the failed one is not offered.
        if (!engine.isReady || (than && engine.id == *than) || engine.neededGB >= failedNeedGB)
            continue;
        // The strict comparison keeps the first of equals: after a failure at 24, needs of 16, 12
        // and 12 give the first 12.
        if (!best || engine.neededGB < best->neededGB)
            best = engine;
    }
    return best;
}

std::optional<Engine> suggestion(const EngineCatalogue& catalogue, const core::GenerationJob& job,
                                 const QString& message)
{
    // Stays at the maximum when the engine is not found, so practically no candidate is ruled out
    // by its need.
    qint64 failedNeed = std::numeric_limits<qint64>::max();
    if (job.generatorID) {
        for (const storage::ModelManifest& row : catalogue.generators)
            if (row.id == *job.generatorID)
                failedNeed = catalogue.neededGB(row);
    }
    QList<Engine> among;
    for (const storage::ModelManifest& row : catalogue.listed()) {
        if (row.engineKind == core::EngineKind::objectCapture)
            continue;
        among.append({row.id, RunWording::shortEngineName(row.name), catalogue.neededGB(row),
                      catalogue.availability(row).isReady()});
    }
    return lighterEngine(job.generatorID, failedNeed, among, job.errorMessage ? job.errorMessage : std::optional(message));
}

} // namespace sculptory::ui::RecoveryPlan
