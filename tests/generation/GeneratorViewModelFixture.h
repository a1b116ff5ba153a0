/*
 * Lets tests drive the view model without a real engine, catalogue or job queue. The constructor
 * stores the starting settings and catalogue, then `makeModel` hands the model a set of callbacks
 * that read and write the fixture's own fields. A test therefore changes a field, calls the model,
 * and reads what was recorded. Helpers write test photos and keep the event loop running while
 * background work finishes.
 */
#pragma once

// A generator view model over a temporary folder, with a recording coordinator, a small
// catalogue and a cutout engine whose answers and timing the test decides.

#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "generation/GeneratorViewModel.h"
#include "support/TempDir.h"

#include "ScriptedCutoutEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace sculptory::testing {

// Catalogue rows of the kinds the checks tell apart.
inline storage::ModelManifest catalogueRow(QString id, QString name, core::EngineKind kind, QString licenseNote = {})
{
    // Fields not assigned here keep the manifest's own defaults; the constructor adds options to a
    // row afterwards where a test needs them.
    storage::ModelManifest row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.engineKind = kind;
    row.licenseNote = std::move(licenseNote);
    return row;
}

class GeneratorViewModelTest : public ::testing::Test {
protected:
    GeneratorViewModelTest()
        : defaults(folder.filePath("defaults.json")), settings(defaults, QStringLiteral("trellis"))
    {
        storage::ModelOption detail;
        detail.id = QStringLiteral("textureResolution");
        detail.choices = {{"1024", "Standard", std::nullopt, {}, std::nullopt},
                          {"2048", "High", std::nullopt, {}, std::nullopt}};
        detail.defaultValue = QStringLiteral("1024");
        storage::ModelManifest sf3d = catalogueRow("sf3d", "Stable Fast 3D", core::EngineKind::sf3d);
        sf3d.options = {detail};
        // Order matters: the first row is what `firstGeneratorID` reports when no selection is
        // stored.
        catalogue = {catalogueRow("trellis", "TRELLIS.2", core::EngineKind::trellis2MLX), sf3d,
                     catalogueRow("scan", "Photo Scan", core::EngineKind::objectCapture),
                     catalogueRow("licensed", "TripoSG", core::EngineKind::triposG, "Research use only.")};
        // Stored explicitly, because a missing entry counts as the automatic choice.
        defaults.setValue("autoEngine", false);
        // The selection is held in two places. Generate takes its engine from the settings object,
        // while the limit on extra views follows the defaults entry written next, so a test that
        // needs both must set both.
        settings.setSelectedGeneratorID("trellis");
        defaults.setValue("selectedGeneratorID", "trellis");
        makeModel();
    }

    void makeModel()
    {
        // Callbacks that capture `this` see later changes to the fields. The workspace pointer and
        // the engine handle are copied here, so replacing either of them takes another
        // `makeModel()`.
        generation::GeneratorViewModel::Services services;
        services.defaults = &defaults;
        services.settings = &settings;
        services.cutoutEngine = engine;
        services.workspace = workspace;
        services.draftFolder = [this](const QString& id) { return folder.filePath("Drafts/" + id); };
        services.deleteDraft = [this](const QString& id) { deletedDrafts.append(id); };
        services.enqueue = [this](generation::QueuedRequest request) -> core::Status {
            // Failure is decided first, so a refused request never appears in `requests`.
            if (enqueueFailure)
                return *enqueueFailure;
            requests.append(std::move(request));
            return core::Done{};
        };
        services.isGenerating = [this] { return generating; };
        services.resetRunView = [this] { ++runViewResets; };
        services.generator = [this](const QString& id) -> std::optional<storage::ModelManifest> {
            for (const storage::ModelManifest& row : catalogue)
                if (row.id == id)
                    return row;
            return std::nullopt;
        };
        // Needs at least one catalogue row, as `first()` may not be called on an empty list.
        services.firstGeneratorID = [this] { return std::optional<QString>(catalogue.first().id); };
        // The manifest is ignored: the same need applies to whichever engine is selected.
        services.neededRuntimeGB = [this](const storage::ModelManifest&) { return neededGB; };
        services.availableMemoryGB = [this] { return availableGB; };
        services.physicalMemoryGB = [] { return 32; };
        services.photoScanSupported = [this] { return photoScanSupported; };
        services.videoFramesFolder = folder.filePath("video-frames");
        // The old model is destroyed before the new one is built; assigning alone would have both
        // alive for a moment.
        model.reset();
        model = std::make_unique<generation::GeneratorViewModel>(std::move(services));
        // The hook is set on the model and is not one of the services, so each new model needs it
        // again.
        model->setAutosaveBeforeReplacing([this] { ++autosaves; });
    }

    // A photo file of the given size: a dark square on a light ground.
    QString photo(const QString& name, QSize size = {64, 48}, const char* format = nullptr)
    {
        // This format has no alpha channel, so the photo counts as not cut out yet and Generate
        // sends it to the engine.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(230, 230, 225));
        // The unnamed painter is destroyed at the end of this statement and has therefore finished
        // before the image is saved. For 64 by 48 the square starts at (16, 12) and measures 32 by
        // 24.
        QPainter(&image).fillRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2,
                                  QColor(40, 60, 160));
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, format)) << name.toStdString();
        return path;
    }

    // Handles events until `done` holds (at most a few seconds).
    template <typename Predicate>
    static bool eventually(Predicate done, int milliseconds = 10000)
    {
        // Events are handled on the calling thread, which lets queued results reach the model. The
        // condition is tested before the deadline, so one that already holds passes at once.
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Declaration order is construction order: the defaults need the folder's path and the
    // settings need the defaults.
    TempDir folder;
    core::UserDefaults defaults;
    core::AppSettings settings;
    QList<storage::ModelManifest> catalogue;
    std::shared_ptr<ScriptedCutoutEngine> engine = std::make_shared<ScriptedCutoutEngine>();
    QList<generation::QueuedRequest> requests;
    // When set, every request is refused with this error until it is reset.
    std::optional<core::AppError> enqueueFailure;
    QStringList deletedDrafts;
    bool generating = false;
    int runViewResets = 0;
    // Below the memory reported as free, so by default Generate does not stop for the memory
    // question.
    int neededGB = 8;
    double availableGB = 20.5;
    bool photoScanSupported = false;
    int autosaves = 0;
    storage::ExternalWorkspaceManager* workspace = nullptr;
    // Declared last, so it is destroyed first, while the fields its callbacks point to still
    // exist.
    std::unique_ptr<generation::GeneratorViewModel> model;
};

} // namespace sculptory::testing
