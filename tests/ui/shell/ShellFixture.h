/*
 * Gives a test its own application model that reads and writes inside a temporary folder. The
 * constructor points the home and XDG variables there and switches Qt's standard paths to test
 * mode. A suite then calls configureWorkspace and makeModel, and adds jobs through addJob. The
 * destructor drops the model first and then puts the environment back.
 */
#pragma once

// A real application model over a private home (temporary XDG folders, its own preferences
// and workspace) for the shell's view tests.

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "generation/GenerationHistoryStore.h"
#include "support/TempDir.h"
#include "support/WorkspaceFiles.h"

#include "ShellTestSupport.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::testing {

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture()
    {
        for (const auto& [name, value] : {std::pair{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"}}) {
            // The old value is read before qputenv replaces it, so the destructor can restore it.
            m_saved.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
        QStandardPaths::setTestModeEnabled(true);
        applicationSupport = temp.makeDir("support");
    }

    ~ShellFixture() override
    {
        // The model goes while the private paths still hold, so nothing it does on shutdown sees
        // the restored home.
        model.reset();
        QStandardPaths::setTestModeEnabled(false);
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
        useAppearance(false);
    }

    void configureWorkspace() { ASSERT_TRUE(writeWorkspaceConfig(applicationSupport, workspace)); }

    app::AppModel& makeModel(bool onboardingComplete = true)
    {
        defaults.setValue("onboardingComplete", onboardingComplete);
        app::AppModel::Options options;
        options.applicationSupportPath = applicationSupport;
        options.defaults = &defaults;
        options.hostingTests = true;
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        options.currentVersion = "1.0.0";
        model = std::make_unique<app::AppModel>(options);
        // Runs the event loop for up to 10 s until the library is loaded. A timeout records a
        // failure but still returns the model.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 10000));
        return *model;
    }

    // A job with its folder in the workspace.
    core::GenerationJob addJob(const QString& id, const QString& name, core::JobStatus status, bool imported = false,
                               std::optional<std::int64_t> triangles = std::nullopt)
    {
        core::GenerationJob job;
        job.id = id;
        job.name = name;
        job.status = status;
        job.createdAt = QDateTime::currentDateTime();
        job.jobFolderPath = workspace + "/Jobs/" + id;
        QDir().mkpath(job.jobFolderPath);
        if (imported) {
            job.imported = true;
            // Just the path is recorded; no model file is written to the job's folder.
            job.usdzPath = job.jobFolderPath + "/model.usdz";
        }
        if (triangles) {
            core::MeshStats stats;
            stats.triangles = *triangles;
            job.meshStats = stats;
        }
        // 185 s is 3 × 60 + 5, which the window shows as "3 min 5 s".
        if (status == core::JobStatus::completed)
            job.runtimeSeconds = 185;
        model->history().add(job);
        // The caller's copy does not follow later changes in the history, such as a rename.
        return job;
    }

    // Must stay the first member: the folders and the preferences file below are initialised from
    // it.
    TempDir temp;
    QString home = temp.makeDir("home");
    QString workspace = temp.makeDir("workspace");
    QString applicationSupport;
    // Declared before the model, which is given a plain pointer to it.
    core::UserDefaults defaults{temp.filePath("defaults.json")};
    std::unique_ptr<app::AppModel> model;

private:
    QList<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace sculptory::testing
