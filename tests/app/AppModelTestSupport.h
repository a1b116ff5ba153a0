#pragma once

// A real application model over a private home: QStandardPaths' test mode with HOME and the
// XDG folders pointing into a temporary folder, its own preferences file, a workspace, and a
// loopback release server.

#include "app/AppModel.h"
#include "app/system/PowerInterfaces.h"

#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "engines/EngineLaunch.h"
#include "engines/EnginePackRecords.h"
#include "engines/EnginePackSupply.h"
#include "engines/EnginePackTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/WorkspaceFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace sculptory::testing {

// Sets environment variables for the life of the object and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

    void set(const char* name, const QString& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, value.toUtf8());
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// The computer on mains power, and a sleep hold that only counts.
class MainsPower final : public app::PowerSourceProviding {
public:
    bool isOnBattery() const override { return onBattery; }
    void setOnChange(std::function<void()> onChange) override { changed = std::move(onChange); }
    bool onBattery = false;
    std::function<void()> changed;
};

class CountingSleepHold final : public app::SleepPreventing {
public:
    void begin(const QString&) override { held = true; }
    void end() override { held = false; }
    bool held = false;
};

class AppModelTest : public ::testing::Test {
protected:
    AppModelTest()
    {
        environment.set("HOME", home);
        environment.set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
        environment.set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        environment.set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
        QStandardPaths::setTestModeEnabled(true);
        applicationSupport =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sculptory");
        QDir().mkpath(applicationSupport);
        defaults.setValue(QString::fromLatin1(engines::kReleaseServerKey), server.baseUrl().toString());
    }

    ~AppModelTest() override
    {
        model.reset();
        QStandardPaths::setTestModeEnabled(false);
    }

    // Makes `workspace` the configured workspace (as the workspace manager stores it).
    void configureWorkspace(const std::optional<QString>& engineRoot = std::nullopt)
    {
        ASSERT_TRUE(writeWorkspaceConfig(applicationSupport, workspace, engineRoot));
    }

    // Publishes a pack archive at the release address of `kind` and records its digest in
    // the preferences, as a release build carries it.
    void publishPack(core::EngineKind kind, const nlohmann::json& entries)
    {
        engines::EnginePackReleaseSource source = engines::EnginePackReleaseSource::fromDefaults(defaults);
        source.device = packSupply.device; // the pack for the device the model is given
        const auto release = engines::releaseFor(kind, source);
        ASSERT_TRUE(release);
        const QString path = serverRoot + release->url.path();
        buildArchive(path, entries);
        QVariantMap checksums = defaults.mapValue(QString::fromLatin1(engines::kReleaseChecksumsKey)).value_or(QVariantMap());
        const QString tag = release->url.path().section(u'/', -2, -2);
        checksums.insert(tag, QString::fromLatin1(sha256Hex(path)));
        defaults.setValue(QString::fromLatin1(engines::kReleaseChecksumsKey), checksums);
    }

    static QByteArray sha256Hex(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }

    // What every model of these tests is built with.
    app::AppModel::Options baseOptions(bool hostingTests = true)
    {
        app::AppModel::Options options;
        options.applicationSupportPath = applicationSupport;
        options.defaults = &defaults;
        options.hostingTests = hostingTests;
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        options.updatePublicKey = updateKey;
        options.currentVersion = QStringLiteral("1.0.0");
        options.modelCatalog = catalog;
        options.physicalMemoryGB = 64;
        options.powerSource = &power;
        options.sleepPreventer = &sleepHold;
        options.runnerScriptsFolder = runnerScripts;
        options.packSupply = std::make_shared<engines::EnginePackSupply>(packSupply);
        return options;
    }

    // A folder with a (blank) runner script for every engine: the engines "run on Linux".
    QString makeRunnerScripts()
    {
        const QString folder = temp.makeDir(QStringLiteral("runners"));
        for (core::EngineKind kind : core::kAllEngineKinds)
            temp.writeFile(QStringLiteral("runners/") + engines::engineRunnerProfile(kind).script, QByteArray());
        return folder;
    }

    app::AppModel& makeModel(bool hostingTests = true, bool onboardingComplete = true)
    {
        defaults.setValue(QStringLiteral("onboardingComplete"), onboardingComplete);
        model = std::make_unique<app::AppModel>(baseOptions(hostingTests));
        return *model;
    }

    // Waits for the history to be read.
    void waitForLibrary()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 10000));
    }

    TempDir temp;
    QString home = temp.makeDir(QStringLiteral("home"));
    QString workspace = temp.makeDir(QStringLiteral("workspace"));
    QString serverRoot = temp.makeDir(QStringLiteral("server"));
    ScopedEnvironment environment;
    QString applicationSupport;
    core::UserDefaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    LoopbackHttpServer server{serverRoot};
    QString runnerScripts = makeRunnerScripts();
    // Packs come from the loopback release server the preferences name; no data file is
    // shipped, no lock is committed and the computer computes on its processor.
    engines::EnginePackSupply packSupply{std::nullopt, engines::ComputeDevice::cpu, temp.filePath(QStringLiteral("no-builder")),
                                         QStringLiteral("python3"), runnerScripts};
    QByteArray updateKey;
    std::shared_ptr<const QList<storage::ModelManifest>> catalog;
    MainsPower power;
    CountingSleepHold sleepHold;
    std::unique_ptr<app::AppModel> model;
};

} // namespace sculptory::testing
