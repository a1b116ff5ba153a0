/*
 * Each test gets a fresh fixture, so the constructor puts the process-wide state in place and the
 * destructor takes it down. A test may change `defaults` or the files in between, then calls
 * makeModel, and only after that startRun, which uses the stored model without a check.
 * catalogue() builds a separate value for views and touches the model only through its debug-mode
 * callback. The members own what the model points to, so they have to outlive it.
 */
#pragma once

// A real application model over a private home (temporary XDG folders, its own preferences
// and workspace) whose engine runner runs the stage-walking fake engine, and an engine list
// whose readiness each test sets.

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "engines/EnginePackHold.h"
#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "generation/QueuedRequest.h"
#include "storage/ModelManifest.h"
#include "support/TempDir.h"
#include "support/WorkspaceFiles.h"
#include "support/ViewTestSupport.h"
#include "ui/generate/EngineCatalogue.h"
#include "support/TestPaths.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::testing {

class GenerateFixture : public ::testing::Test {
protected:
    GenerateFixture()
    {
        // The member initialisers at the end of the class have run by now, so `home` already names
        // a real folder.
        for (const auto& [name, value] : {std::pair{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"}}) {
            // The old value is read before it is overwritten, for the destructor to put back.
            // Keeping the bare name pointer is fine because the names are string literals.
            m_saved.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
        QStandardPaths::setTestModeEnabled(true);
        applicationSupport = temp.makeDir("support");
        QFile::copy(sourcePath(QStringLiteral("tests/ui/generate/fixtures/stage_engine.py")),
                    scripts + "/dididaveve_generate.py");
        // These are starting values only: a test can replace them before makeModel hands the
        // defaults to the model.
        defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
        defaults.setValue("autoEngine", false);
        // Pins number and list formatting that goes through the default locale, so expected texts
        // do not depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        configureWorkspace();
    }

    ~GenerateFixture() override
    {
        // A test may never have built a model, or may have left a run going. The run is cancelled
        // and given up to ten seconds to leave its generating phase while the folders and settings
        // it uses still exist.
        if (model) {
            model->coordinator().cancel();
            // Best effort: with jobs still queued the next one starts, and the model's end
            // stops whatever runs then.
            static_cast<void>(QTest::qWaitFor([&] { return !model->coordinator().phase().isGenerating(); }, 10000));
        }
        // Destroyed by hand rather than with the members, so that the model shuts down while the
        // private home is still in the environment.
        model.reset();
        QStandardPaths::setTestModeEnabled(false);
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
        useAppearance(false);
    }

    // A method of its own because ASSERT_TRUE returns from the enclosing function, which a
    // constructor does not allow. A fatal failure here makes GoogleTest skip the test body.
    void configureWorkspace() { ASSERT_TRUE(writeWorkspaceConfig(applicationSupport, workspace)); }

    // The model; its engine runner runs the fake engine with `environment` added.
    app::AppModel& makeModel(const QMap<QString, QString>& environment = {})
    {
        // Written on every call, so it replaces whatever a test stored under this key before.
        defaults.setValue("onboardingComplete", true);
        engines::RunnerHost host;
        host.scriptsFolder = scripts;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        // The engine's environment starts from just these two system variables. HOME and then the
        // caller's entries follow, so an entry in `environment` wins over any of the three.
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            host.environment.insert(it.key(), it.value());
        host.physicalMemoryGB = 64;
        host.defaults = &defaults;
        // Every pack gets the system Python, whichever is asked for, so no engine pack has to be
        // installed.
        host.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };

        app::AppModel::Options options;
        options.applicationSupportPath = applicationSupport;
        options.defaults = &defaults;
        options.hostingTests = true;
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        options.currentVersion = "1.0.0";
        options.physicalMemoryGB = 64;
        options.packHold = &hold;
        options.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, host),
                            std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        model = std::make_unique<app::AppModel>(std::move(options));
        // EXPECT rather than ASSERT, since a function returning a reference cannot leave through
        // ASSERT. On a timeout the failure is recorded and the test goes on with a library that is
        // not loaded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 10000));
        return *model;
    }

    // The catalogue's generators with the readiness of `ready` (every other one not
    // downloaded), each needing its catalogue memory, on a computer of `memoryGB`.
    ui::EngineCatalogue catalogue(const QStringList& ready, int memoryGB = 32)
    {
        ui::EngineCatalogue engines;
        engines.generators = storage::ModelManifest::generators();
        // `ready` is captured by value because the callback is called after the argument may be
        // gone.
        engines.availability = [ready](const storage::ModelManifest& row) {
            return ready.contains(row.id) ? ui::ModelAvailability::ready() : ui::ModelAvailability::notDownloaded();
        };
        engines.neededGB = [](const storage::ModelManifest& row) { return row.runtimeMemoryGB; };
        engines.devEngineAvailable = [](const storage::ModelManifest&) { return false; };
        // Looks at the model at each call, so the answer is false before makeModel and follows the
        // setting later. It captures the fixture, so the catalogue must not be used after the test
        // ends.
        engines.debugMode = [this] { return model && model->settings().debugMode(); };
        engines.memoryGB = memoryGB;
        return engines;
    }

    // Starts a run as the Generate button would hand it over, on a small photo.
    void startRun()
    {
        generation::QueuedRequest request;
        request.name = "Vase";
        QImage photo(96, 96, QImage::Format_ARGB32);
        photo.fill(Qt::transparent);
        // An opaque shape that narrows downwards on a transparent ground: row 20 covers x 33 to
        // 62, 30 pixels, and row 89 covers x 44 to 51, 8 pixels.
        for (int y = 20; y < 90; ++y)
            for (int x = 30 + y / 6; x < 66 - y / 6; ++x)
                photo.setPixel(x, y, qRgb(196, 120, 72));
        const QString path = temp.filePath("vase.png");
        photo.save(path);
        request.sourceImagePath = path;
        request.sourceImage = generation::makeSharedImage(photo);
        request.seedMode = core::SeedMode::fixed(1234);
        const core::Status started = model->coordinator().enqueue(std::move(request));
        ASSERT_TRUE(started.ok()) << started.error().message().toStdString();
        // Returns with the run under way, not finished. A failed ASSERT leaves only this method,
        // so the calling test carries on unless it checks for a fatal failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    }

    // Has to stay the first member: the folders and the defaults file below are made from it in
    // declaration order, and it is destroyed after everything that uses them.
    TempDir temp;
    QString home = temp.makeDir("home");
    QString workspace = temp.makeDir("workspace");
    QString scripts = temp.makeDir("scripts");
    QString applicationSupport;
    core::UserDefaults defaults{temp.filePath("defaults.json")};
    engines::EnginePackHold hold;
    std::unique_ptr<app::AppModel> model;

private:
    QList<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace sculptory::testing
