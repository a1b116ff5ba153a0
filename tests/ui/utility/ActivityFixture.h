#pragma once

// A real application model over a private home (see tests/app/AppModelTestSupport.h) whose
// engine runner runs the stage-walking fake engine, with a loopback server that serves tiny
// weight archives and engine packs, for driving the Activity window through real runs,
// installs and downloads.

#include "app/AppModelTestSupport.h"

#include "engines/EnginePackHold.h"
#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/QueuedRequest.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"
#include "storage/StorageTestSupport.h"
#include "support/ViewTestSupport.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace sculptory::testing {

class ActivityFixture : public AppModelTest {
protected:
    ActivityFixture()
    {
        QFile::copy(sourcePath(QStringLiteral("tests/ui/generate/fixtures/stage_engine.py")),
                    scripts + "/dididaveve_generate.py");
        defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
        defaults.setValue("autoEngine", false);
        defaults.setValue(storage::ModelSources::kReleaseBaseKey, server.url("/weights/").toString());
        QDir().mkpath(serverRoot + "/weights");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    ~ActivityFixture() override
    {
        if (model) {
            model->coordinator().cancel();
            // Best effort: with jobs still queued the next one starts, and the model's end
            // stops whatever runs then.
            static_cast<void>(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 10000));
        }
        QList<QPointer<QWidget>> windows;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->parentWidget())
                windows << top;
        }
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        useAppearance(false);
    }

    // The model; its engine runner runs the fake engine with `environment` added. A model
    // that does not host tests behaves as the program's: its main window's content runs the
    // start-up steps and follows the work that starts.
    app::AppModel& start(const QMap<QString, QString>& environment = {}, bool hostingTests = true)
    {
        defaults.setValue("onboardingComplete", true);
        engines::RunnerHost host;
        host.scriptsFolder = scripts;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            host.environment.insert(it.key(), it.value());
        host.physicalMemoryGB = 64;
        host.defaults = &defaults;
        host.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };
        app::AppModel::Options options = baseOptions(hostingTests);
        options.packHold = &hold;
        options.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, host),
                            std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        model = std::make_unique<app::AppModel>(std::move(options));
        waitForLibrary();
        model->modelDownloads().refresh();
        QSignalSpy reloaded(&model->modelDownloads(), &storage::ModelDownloadManager::reloadFinished);
        reloaded.wait(10000);
        return *model;
    }

    // A request for a small photo, as the Generate button hands it over.
    generation::QueuedRequest request(const QString& name, QColor color = QColor(196, 120, 72))
    {
        generation::QueuedRequest request;
        request.name = name;
        QImage photo(96, 96, QImage::Format_ARGB32);
        photo.fill(Qt::transparent);
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(24, 14, 48, 72));
        painter.end();
        const QString path = temp.filePath(name + ".png");
        photo.save(path);
        request.sourceImagePath = path;
        request.sourceImage = generation::makeSharedImage(photo);
        request.seedMode = core::SeedMode::fixed(1234);
        return request;
    }

    void enqueue(const QString& name, QColor color = QColor(196, 120, 72))
    {
        const core::Status started = model->coordinator().enqueue(request(name, color));
        ASSERT_TRUE(started.ok()) << started.error().message().toStdString();
    }

    // The row with `id` made tiny: one small archive on the server, in the hub-cache layout.
    storage::ModelManifest tinyRow(const QString& id, int bytes)
    {
        // Random letters barely compress, so a slow server makes the download take a while.
        std::string data(bytes, 'x');
        for (char& c : data)
            c = char('a' + QRandomGenerator::global()->bounded(26));
        storage::ModelManifest row = *storage::ModelManifest::row(id);
        const QString path = serverRoot + "/weights/" + id + ".tar.gz";
        const QString folder = QStringLiteral("models--test--") + id;
        EXPECT_TRUE(makeArchive(path, nlohmann::json::array({{{"name", (folder + "/snapshots/abc/config.json").toStdString()},
                                                             {"data", data}}})));
        QFile archive(path);
        archive.open(QIODevice::ReadOnly);
        row.kind = storage::ModelInstallKind::archive(id + ".tar.gz", QString::fromLatin1(sha256Hex(path)), archive.size());
        row.installFolderName = folder;
        row.installMarker = "config.json";
        row.minUnifiedMemoryGB = 0;
        row.runtimeMemoryGB = 1;
        row.fullFeatureMemoryGB.reset();
        row.reducedRuntimeMemoryGB.reset();
        return row;
    }

    // The real catalogue with the rows named made tiny (each `bytes` of weights).
    void useCatalog(const QStringList& tinyIDs, int bytes)
    {
        QList<storage::ModelManifest> rows = storage::ModelManifest::catalog();
        for (storage::ModelManifest& row : rows) {
            if (tinyIDs.contains(row.id))
                row = tinyRow(row.id, bytes);
        }
        catalog = std::make_shared<QList<storage::ModelManifest>>(rows);
    }

    const storage::ModelManifest& catalogRow(const QString& id) const
    {
        for (const storage::ModelManifest& row : model->modelDownloads().catalog()) {
            if (row.id == id)
                return row;
        }
        throw std::runtime_error("no such row");
    }

    // The first child of `root` named `name` whose `property` is `value`.
    template <typename T = QWidget>
    static T* child(QWidget* root, const QString& name, const char* property = nullptr, const QVariant& value = {})
    {
        if (!root)
            return nullptr;
        for (T* widget : root->findChildren<T*>(name)) {
            if (isDropped(widget, root))
                continue;
            if (!property || widget->property(property) == value)
                return widget;
        }
        return nullptr;
    }

    // Whether `widget` lies in a part of `root` that was hidden on its way out (a view's
    // rows are replaced as a whole; a new row may not be shown yet, the old ones are hidden).
    static bool isDropped(const QWidget* widget, const QWidget* root)
    {
        for (const QWidget* w = widget; w && w != root; w = w->parentWidget()) {
            if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
                return true;
        }
        return false;
    }

    // Lets queued rebuilds run.
    static void settle(int ms = 30)
    {
        QTest::qWait(ms);
        QApplication::processEvents();
    }

    QString scripts = temp.makeDir(QStringLiteral("scripts"));
    engines::EnginePackHold hold;
};

} // namespace sculptory::testing
