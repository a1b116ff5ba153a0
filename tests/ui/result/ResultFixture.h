/*
 * Sets up everything a result screen needs, then leaves it to the test to choose a job and show
 * it. The constructor prepares the workspace, the retopology tools and the reveal service; after
 * that a test normally calls `finishedJob()`, `show()` and `waitForModel()`, in that order.
 * `stage()`, `viewport()` and `state()` reach through the current view and are usable only once it
 * exists. Tools and services can be replaced between construction and `show()`, which hands the
 * view plain pointers to them.
 */
#pragma once

// A result screen over a real application model in a private home, showing a finished job
// whose textured model, photo and views are written in front of each test. Folder reveals
// go through the desktop reveal service on a bus without a file manager, so they end in its
// folder-opening fallback, which the fixture records. Retopology runs the fake script and
// remesher of tests/fixtures/mesh/retopo.

#include "ui/shell/ShellFixture.h"

#include "app/system/FileReveal.h"
#include "PrivateBus.h"
#include "mesh/RetopoActivity.h"
#include "support/ViewTestSupport.h"
#include "ui/inspector/ResultState.h"
#include "ui/result/ModelStage.h"
#include "ui/result/ResultView.h"
#include "ui/shell/ViewSlots.h"
#include "viewer/ModelViewport.h"
#include "viewer/ViewerFixtures.h"
#include "support/TestPaths.h"

#include <QDBusConnection>
#include <QImage>
#include <QTest>

namespace sculptory::testing {

class ResultFixture : public ShellFixture {
protected:
    ResultFixture()
    {
        configureWorkspace();
        makeModel();
        mesh::Retopologizer::Tools tools;
        tools.scriptPath = fixturePath(QStringLiteral("mesh/retopo/retopo.py"));
        tools.blenderPath = fixturePath(QStringLiteral("mesh/retopo/blender"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Drops FAKE_ variables inherited from the shell, since they would steer the fake tools in
        // every test. Tests add the ones they need to a copy of the tools. `keys()` returns a
        // separate list, so removing entries inside the loop is fine.
        for (const QString& name : environment.keys())
            if (name.startsWith(QLatin1String("FAKE_")))
                environment.remove(name);
        tools.environment = environment;
        retopo = std::make_unique<mesh::RetopoActivity>(tools);
        retopo->setStopGracePeriod(std::chrono::milliseconds(300));
        if (bus.isRunning() && dbusMockAvailable()) {
            const QString service = QStringLiteral("org.freedesktop.FileManager1");
            const QString path = QStringLiteral("/org/freedesktop/FileManager1");
            // The flag becomes true only if the mock starts and also accepts the `ShowItems`
            // method. In every other case reveals are expected to arrive at the folder callback
            // below.
            if (bus.startMock({QStringLiteral("--session"), service, path, service}, service))
                fileManager = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
                                       {service, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()})
                                  .type()
                              == QDBusMessage::ReplyMessage;
        }
        reveal = std::make_unique<app::DesktopFileReveal>(bus.connection(), [this](const QUrl& url) {
            openedFolders.append(url);
            return true;
        });
    }

    ~ResultFixture() override
    {
        // The view goes first, because it was given plain pointers to the retopology activity and
        // the reveal service.
        view.reset();
        retopo.reset();
        ui::viewSlots().exportSheet = nullptr;
    }

    // The files the file manager was asked to show.
    QStringList shownItems()
    {
        QStringList items;
        if (!fileManager)
            return items;
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        // Collects the items of all calls recorded so far, not just the latest, and turns their
        // file URLs back into local paths.
        for (const QVariantList& call : bus.methodCalls(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                        QStringLiteral("ShowItems")))
            for (const QString& uri : call.at(0).toStringList())
                items.append(QUrl(uri).toLocalFile());
        return items;
    }

    // Waits until the file manager (or, without one, the folder fallback) was asked to show `path`.
    bool revealed(const QString& path)
    {
        return waitFor([&] {
            // The two ways record different things: a file manager is asked for the item itself,
            // while the fallback opens the folder around it. For `/w/Jobs/a` that is `/w/Jobs/a`
            // in the first case and `/w/Jobs` in the second.
            return fileManager ? shownItems().contains(path)
                               : openedFolders.contains(QUrl::fromLocalFile(QFileInfo(path).path()));
        });
    }

    // A finished generation of a textured ball (1,024 + 32 triangles) with its photo and two views.
    core::GenerationJob finishedJob(const QString& id = QStringLiteral("job-20260314-092600-ab12"))
    {
        core::GenerationJob job;
        job.id = id;
        job.name = QStringLiteral("Garden gnome");
        job.status = core::JobStatus::completed;
        job.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26));
        job.backendID = QStringLiteral("trellis2-mlx");
        job.generatorID = QStringLiteral("trellis2-mlx");
        job.preset = core::GenerationPreset::balanced;
        job.seed = 1234;
        job.runtimeSeconds = 185;
        const QString folder = QStringLiteral("workspace/Jobs/") + id;
        job.jobFolderPath = temp.makeDir(folder);
        job.glbPath = writeTexturedModel(temp, folder + QStringLiteral("/output.glb"));
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(QColor(196, 120, 80));
        job.inputImagePath = temp.filePath(folder + QStringLiteral("/input.png"));
        photo.save(*job.inputImagePath);
        QImage cut(320, 240, QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        // An opaque square of 120 by 120 pixels in the middle of an otherwise transparent image,
        // the same size as the photo.
        for (int y = 60; y < 180; ++y)
            for (int x = 100; x < 220; ++x)
                cut.setPixelColor(x, y, QColor(90, 140, 200));
        job.preparedImagePath = temp.filePath(folder + QStringLiteral("/prepared.png"));
        cut.save(*job.preparedImagePath);
        // The numbers leave a gap on purpose of the tests: the files are `view_01.png` and
        // `view_03.png`, so the second view is not the one numbered 2.
        for (int n : {1, 3}) {
            QImage view(200, 200, QImage::Format_RGB32);
            view.fill(n == 1 ? QColor(60, 160, 90) : QColor(160, 60, 140));
            view.save(temp.filePath(folder + QStringLiteral("/view_%1.png").arg(n, 2, 10, QLatin1Char('0'))));
        }
        job.meshStats = core::MeshStats{1056, 64, 41000};
        // The job enters the history before it is returned. Changes a test makes to its copy
        // afterwards reach the history only through an update.
        model->history().add(job);
        return job;
    }

    ui::InspectorServices services()
    {
        ui::InspectorServices services;
        services.defaults = &defaults;
        services.reveal = reveal.get();
        services.retopo = retopo.get();
        return services;
    }

    ui::ResultView& show(const core::GenerationJob& job)
    {
        // The services are gathered at this moment, so a replaced `retopo` is picked up only by
        // views made afterwards.
        view = std::make_unique<ui::ResultView>(*model, job, services());
        view->resize(1100, 720);
        view->show();
        // Simulated clicks and visibility checks need a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    ui::ModelStage& stage() { return *view->modelStage(); }
    viewer::ModelViewport& viewport() { return *stage().viewport(); }
    ui::ResultState& state() { return view->state(); }

    bool waitForModel()
    {
        // The stage is tested first, because `viewport()` dereferences it and other stages may
        // have none.
        return waitFor([&] { return view->modelStage() && viewport().hasModel() && !viewport().isLoading(); });
    }

    // Declared before the services that use its connection, so it is destroyed after them.
    PrivateBus bus;
    bool fileManager = false;
    std::unique_ptr<mesh::RetopoActivity> retopo;
    std::unique_ptr<app::DesktopFileReveal> reveal;
    QList<QUrl> openedFolders;
    std::unique_ptr<ui::ResultView> view;
};

} // namespace sculptory::testing
