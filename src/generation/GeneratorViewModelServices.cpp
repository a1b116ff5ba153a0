// The application's wiring of the generator view model and the defaults of its services.

#include "generation/GeneratorViewModel.h"

#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ModelDownloadManager.h"

#include <QFile>
#include <QStandardPaths>

namespace sculptory::generation {

namespace {

// The memory free for a new process now: the kernel's MemAvailable, in GiB.
double availableMemoryGB()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemAvailable:")) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 2)
                    return fields[1].toDouble() * 1024.0 / double(1 << 30);
            }
        }
    }
    // The fallback when no figure was found: total physical memory, which is more than is really
    // free.
    return double(storage::ModelDownloadManager::physicalMemoryGB());
}

} // namespace

// Connects the services to the application's own objects. The lambdas hold references and the
// other members plain pointers, so the coordinator, draft store, defaults, settings and workspace
// must outlive the result; only the cutout engine is held through a shared pointer. Services not
// set here stay empty for withDefaults to fill.
GeneratorViewModel::Services GeneratorViewModel::Services::wiredTo(
    GenerationCoordinator& coordinator, DraftStore& drafts, core::UserDefaults& defaults, core::AppSettings& settings,
    std::shared_ptr<const CutoutEngine> cutoutEngine, storage::ExternalWorkspaceManager* workspace)
{
    Services services;
    services.defaults = &defaults;
    services.settings = &settings;
    services.cutoutEngine = std::move(cutoutEngine);
    services.workspace = workspace;
    services.draftFolder = [&drafts](const QString& id) { return drafts.folder(id); };
    // The view model knows drafts by id, while the store removes whole records, so the record is
    // looked up first. Returning right after the removal keeps the loop from going on over a
    // changed list. An unknown id does nothing.
    services.deleteDraft = [&drafts](const QString& id) {
        for (const DraftRecord& draft : drafts.drafts())
            if (draft.id == id)
                return drafts.remove(draft);
    };
    services.enqueue = [&coordinator](QueuedRequest request) { return coordinator.enqueue(std::move(request)); };
    services.isGenerating = [&coordinator] { return coordinator.phase().isGenerating(); };
    services.resetRunView = [&coordinator] { coordinator.reset(); };
    return services;
}

// Fills only the services that are still empty, so a caller can replace a few and leave the rest.
// Some get no default, among them enqueue, deleteDraft and resetRunView, and must be tested before
// use if they may be unset.
GeneratorViewModel::Services GeneratorViewModel::withDefaults(Services services)
{
    if (!services.generator)
        services.generator = [](const QString& id) { return storage::ModelManifest::generator(id); };
    if (!services.firstGeneratorID)
        services.firstGeneratorID = []() -> std::optional<QString> {
            // The emptiness test is needed because first() must not be called on an empty list.
            const QList<storage::ModelManifest> generators = storage::ModelManifest::generators();
            return generators.isEmpty() ? std::nullopt : std::optional<QString>(generators.first().id);
        };
    if (!services.neededRuntimeGB)
        services.neededRuntimeGB = [](const storage::ModelManifest& row) {
            return storage::ModelDownloadManager::neededRuntimeGB(row);
        };
    if (!services.availableMemoryGB)
        services.availableMemoryGB = &availableMemoryGB;
    if (!services.physicalMemoryGB)
        services.physicalMemoryGB = [] { return storage::ModelDownloadManager::physicalMemoryGB(); };
    // Looks for the program on the PATH at each call, so one installed while the application runs
    // is noticed.
    if (!services.photoScanSupported)
        services.photoScanSupported = [] { return !QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty(); };
    if (!services.makeCutoutEdit)
        services.makeCutoutEdit = &CutoutEdit::basic;
    // Without a draft store the id itself serves as the folder, which makes it a relative path.
    if (!services.draftFolder)
        services.draftFolder = [](const QString& id) { return id; };
    if (!services.isGenerating)
        services.isGenerating = [] { return false; };
    return services;
}

} // namespace sculptory::generation
