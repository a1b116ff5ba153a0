/*
 * Answers questions about the engine catalogue by walking the download manager's list. Nothing is
 * cached here, so a changed catalogue or preference shows at the next call. The lookups build on
 * each other: dependencies and installed sizes go through row(), and the listed engines start from
 * generators().
 */
#include "ui/settings/engines/EngineCatalog.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/SettingsSearch.h"

namespace sculptory::ui::settings {

using storage::ModelManifest;

const QList<ModelManifest>& catalog(const app::AppModel& model)
{
    return model.modelDownloads().catalog();
}

QList<ModelManifest> generators(const app::AppModel& model)
{
    QList<ModelManifest> rows;
    for (const ModelManifest& entry : catalog(model)) {
        if (entry.role == storage::ModelRole::generator)
            rows << entry;
    }
    return rows;
}

std::optional<ModelManifest> row(const app::AppModel& model, const QString& id)
{
    for (const ModelManifest& entry : catalog(model)) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QList<ModelManifest> requiredDependencies(const app::AppModel& model, const ModelManifest& engine)
{
    QList<ModelManifest> rows;
    for (const QString& id : engine.dependencyIDs) {
        if (auto found = row(model, id))
            rows << *found;
    }
    return rows;
}

bool debugModeStored(const app::AppModel& model)
{
    return model.settings().debugMode();
}

QList<ModelManifest> listedEngines(const app::AppModel& model)
{
    const bool debug = debugModeStored(model);
    QList<ModelManifest> first;
    QList<ModelManifest> photoScan;
    for (const ModelManifest& entry : generators(model)) {
        // The two tests are independent: a row that is both developer-only and coming soon needs
        // developer mode as well as a developer setup.
        if (entry.developerOnly && !debug)
            continue;
        if (entry.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(entry))
            continue;
        (entry.engineKind == core::EngineKind::objectCapture ? photoScan : first) << entry;
    }
    return first + photoScan;
}

QString shortName(const QString& name)
{
    // For "Name (4B)" the bracket is at 5, so left(5) gives "Name " and trimming gives "Name". A
    // name without a bracket comes back untouched, not trimmed.
    const qsizetype bracket = name.indexOf(u'(');
    return bracket < 0 ? name : SettingsSearch::trimmed(name.left(bracket));
}

bool isGeometryOnly(core::EngineKind kind)
{
    using core::EngineKind;
    return kind == EngineKind::step1X || kind == EngineKind::hi3DGen || kind == EngineKind::pixal3D
           || kind == EngineKind::lato2;
}

std::int64_t installedBytes(const app::AppModel& model, const ModelManifest& engine)
{
    // Rows in another state, such as a running download, add nothing. A dependency shared by two
    // engines counts in full for both, so the totals of several engines must not be added up.
    std::int64_t total = 0;
    QList<ModelManifest> rows{engine};
    rows += requiredDependencies(model, engine);
    for (const ModelManifest& entry : rows) {
        const storage::ModelInstallState state = model.modelDownloads().state(entry);
        if (state.kind() == storage::ModelInstallState::Kind::installed)
            total += state.sizeBytes();
    }
    return total;
}

} // namespace sculptory::ui::settings
