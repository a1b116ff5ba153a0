// Start-up housekeeping of the application model: pruning in-between files by the
// retention setting, and the one-time repair of stored texture statistics.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"

#include "core/AppSettings.h"
#include "core/PreferenceEnums.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/InBetweenFilesPruner.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::app {

namespace {

// The maximum age of in-between files, in seconds; none keeps them.
std::optional<double> maxAgeSeconds(const QString& raw)
{
    const std::optional<core::InBetweenRetention> retention = core::inBetweenRetentionFromRaw(raw);
    if (!retention)
        return std::nullopt;
    switch (*retention) {
    case core::InBetweenRetention::oneDay:
        return 86'400.0;
    case core::InBetweenRetention::sevenDays:
        return 604'800.0;
    case core::InBetweenRetention::thirtyDays:
        return 2'592'000.0;
    case core::InBetweenRetention::keepForever:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void AppModel::pruneInBetweenFiles()
{
    const std::optional<double> maxAge = maxAgeSeconds(m_settings->inBetweenRetentionRaw());
    if (!maxAge)
        return;
    const std::optional<core::WorkspaceConfig> config = m_workspace->config();
    if (!config || !m_workspace->isVolumeMounted())
        return;

    QStringList busyPaths;
    std::optional<QString> tempRoot = config->tempPath;
    if (d->runningJobFolder) {
        if (const std::optional<QString> folder = d->runningJobFolder())
            busyPaths.append(*folder);
    }
    // The running engine keeps its temporary files in the workspace's temporary folder (it
    // is the engine's TMPDIR). A run paused for longer than the retention leaves them
    // untouched all that time, so while a run is under way that folder is not pruned at all.
    if (d->runInProgress && d->runInProgress())
        tempRoot.reset();

    QPointer<AppModel> self(this);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit housekeepingFinished();
    });
    watcher->setFuture(QtConcurrent::run([jobsRoot = config->jobsPath, tempRoot, age = *maxAge, busyPaths] {
        storage::InBetweenFilesPruner::prune(jobsRoot, tempRoot, age, QDateTime::currentDateTimeUtc(), busyPaths);
    }));
}

void AppModel::repairTextureStatsOnce()
{
    // Wired to the history store together with the generation coordinator.
}

} // namespace sculptory::app
