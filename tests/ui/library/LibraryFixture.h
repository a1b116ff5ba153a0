/*
 * Redirects the home and XDG variables of the process to a temporary folder before a test body
 * runs, and puts the saved values back afterwards. A test may first write the workspace config,
 * then makes the model, and only then adds jobs or drafts, because those helpers go through the
 * model. The model works on the fixture's own settings and support folder, so the test and the
 * application code see the same state.
 */
#pragma once

// A real application model over a private home (temporary XDG folders, its own preferences
// and workspace) for the Library's view tests, with helpers that make jobs, drafts and
// pictures on disk.

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "generation/DraftStore.h"
#include "generation/GenerationHistoryStore.h"
#include "support/TempDir.h"
#include "support/WorkspaceFiles.h"
#include "support/ViewTestSupport.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::testing {

class LibraryFixture : public ::testing::Test {
protected:
    LibraryFixture()
    {
        // The values have to be in place before a model is made, since paths are looked up from
        // them. The old ones are saved first for the destructor.
        for (const auto& [name, value] : {std::pair{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"}}) {
            m_saved.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
        QStandardPaths::setTestModeEnabled(true);
        applicationSupport = temp.makeDir("support");
    }

    ~LibraryFixture() override
    {
        // The model goes first, while the variables and the test mode still point to the temporary
        // folders, so that nothing it does on shutdown reaches the real home.
        model.reset();
        QStandardPaths::setTestModeEnabled(false);
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
        useAppearance(false);
    }

    // Call this before makeModel(), so that the config is there when the model starts. A failed
    // assertion leaves only this helper; the test itself goes on.
    void configureWorkspace() { ASSERT_TRUE(writeWorkspaceConfig(applicationSupport, workspace)); }

    app::AppModel::Options options()
    {
        // Marks onboarding as done in the same settings object that the model is given below.
        defaults.setValue("onboardingComplete", true);
        app::AppModel::Options options;
        options.applicationSupportPath = applicationSupport;
        options.defaults = &defaults;
        options.hostingTests = true;
        // This answer and the memory size below are fixed, so results do not depend on the machine
        // running the test.
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        options.currentVersion = "1.0.0";
        options.physicalMemoryGB = 64;
        return options;
    }

    app::AppModel& makeModel() { return makeModel(options()); }

    app::AppModel& makeModel(app::AppModel::Options options)
    {
        model = std::make_unique<app::AppModel>(std::move(options));
        // The wait runs the event loop until the library has loaded. It is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value. A later call replaces the
        // model and ends the references handed out before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 10000));
        return *model;
    }

    // A picture of a coloured disc on transparency, like a cut-out photo.
    static QImage disc(const QColor& color, int size = 400)
    {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before painting.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        // At size 400 the disc spans 60 to 340, which leaves a clear margin of 60 on each side.
        painter.drawEllipse(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7));
        return image;
    }

    // A job with its folder (and a preview picture) in the workspace, put first in the history.
    core::GenerationJob addJob(const QString& id, const QString& name, core::JobStatus status = core::JobStatus::completed,
                               const QColor& color = QColor(0x4a90d9))
    {
        core::GenerationJob job;
        job.id = id;
        job.name = name;
        job.status = status;
        job.createdAt = QDateTime::currentDateTime();
        job.jobFolderPath = workspace + "/Jobs/" + id;
        job.generatorID = QStringLiteral("stability-triposr");
        job.backendID = QStringLiteral("trellis2-mlx");
        // Saving an image does not create folders, so the job's folder must exist first.
        QDir().mkpath(job.jobFolderPath);
        job.previewImagePath = job.jobFolderPath + "/preview.png";
        disc(color).save(*job.previewImagePath);
        // Only a completed job gets mesh stats and a model file. The file holds just the four
        // letters glTF, enough to exist on disk but not to be loaded as a model. It is closed at
        // the end of this block, before the job enters the history.
        if (status == core::JobStatus::completed) {
            job.meshStats = core::MeshStats{24000, 1024, 4096};
            job.glbPath = job.jobFolderPath + "/model.glb";
            QFile glb(*job.glbPath);
            EXPECT_TRUE(glb.open(QIODevice::WriteOnly));
            glb.write("glTF");
        }
        if (status == core::JobStatus::failed)
            job.errorMessage = QStringLiteral("The engine ran out of memory.");
        model->history().add(job);
        return job;
    }

    generation::DraftRecord addDraft(const QString& name, const QColor& color = QColor(0xe0a040))
    {
        generation::DraftInputs inputs;
        inputs.name = name;
        inputs.primary = generation::makeSharedImage(disc(color, 200));
        std::optional<generation::DraftRecord> saved;
        // Kept apart from the record because a save can end without one: done says the callback
        // ran, saved says whether it brought a record.
        bool done = false;
        model->drafts().save(inputs, std::nullopt, [&](std::optional<generation::DraftRecord> record) {
            saved = record;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(generation::DraftRecord{});
    }

    // Must stay the first member: the folders and the settings file below are created from it as
    // they are initialised, in order of declaration.
    TempDir temp;
    QString home = temp.makeDir("home");
    QString workspace = temp.makeDir("workspace");
    QString applicationSupport;
    core::UserDefaults defaults{temp.filePath("defaults.json")};
    std::unique_ptr<app::AppModel> model;

private:
    // The names are string literals, so keeping bare pointers to them is fine.
    QList<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace sculptory::testing
