#pragma once

// The export pages over a real application model in a private home, hosted by a small stand-in
// for the export sheet: a real viewport with its preview controller as the live preview, and
// records of everything a page asks of its host (framing aspect, clip description, errors).
// Exports land in a folder of the test (the preference to ask where to save is off).

#include "ui/shell/ShellFixture.h"

#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "export/ExportLook.h"
#include "export/ExportManager.h"
#include "ui/exportpanels/SharedExporter.h"
#include "support/ViewTestSupport.h"
#include "ui/shell/ExportSectionHost.h"
#include "viewer/ModelPreviewController.h"
#include "viewer/ModelViewport.h"
#include "viewer/VideoScrubState.h"
#include "viewer/ViewerFixtures.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <functional>

#include <memory>

namespace sculptory::testing {

class FakeExportHost : public ui::ExportSectionHost {
public:
    explicit FakeExportHost(core::GenerationJob job) : m_job(std::move(job)) {}

    const core::GenerationJob& job() const override { return m_job; }
    viewer::ModelPreviewController& controller() override { return m_controller; }
    exporting::ExportLook exportLook() const override { return {}; }
    QWidget* livePreview() override { return viewport; }
    void setFramingAspect(std::optional<double> aspect) override { framingAspect = aspect; }
    void setPreviewBackground(std::optional<QColor> colour) override { previewBackground = colour; }
    void setPathEditing(bool editing) override { pathEditing = editing; }
    void setVideoScrub(const std::optional<viewer::VideoScrubState>& state) override { scrub = state; }
    std::vector<QMatrix4x4> pathKeyframes() const override { return {}; }
    void setPathKeyframes(const std::vector<QMatrix4x4>&) override {}
    std::optional<int> selectedKeypoint() const override { return std::nullopt; }
    void setSelectedKeypoint(std::optional<int>) override {}
    void showError(const core::AppError& error) override { errors.push_back(error); }
    void close() override { ++closes; }

    // The sheet's live preview: a real viewport showing the job's model.
    void makeViewport(QWidget* sheet)
    {
        viewport = new viewer::ModelViewport(sheet);
        viewport->setMinimumSize(200, 200);
        m_controller.setView(viewport);
        if (auto path = m_job.displayModelURL()) {
            viewer::ViewportState state;
            state.modelPath = *path;
            viewport->setState(state);
        }
    }

    viewer::ModelViewport* viewport = nullptr;
    std::optional<double> framingAspect;
    std::optional<QColor> previewBackground;
    bool pathEditing = true;
    std::optional<viewer::VideoScrubState> scrub;
    std::vector<core::AppError> errors;
    int closes = 0;

private:
    core::GenerationJob m_job;
    viewer::ModelPreviewController m_controller;
};

class ExportPanelsFixture : public ShellFixture {
protected:
    ExportPanelsFixture()
    {
        QDir().mkpath(home + QStringLiteral("/.cache"));
        configureWorkspace();
        makeModel();
        exportsFolder = temp.makeDir("exports");
        model->settings().setAskWhereToSaveExports(false);
        model->settings().setCustomExportsPath(exportsFolder);
    }

    ~ExportPanelsFixture() override
    {
        sheet.reset();
        host.reset();
        // Renders a page started run to their end off the GUI thread (previews on Qt's pool,
        // clips on the pool for long work); none may outlive the test.
        QThreadPool::globalInstance()->waitForDone(120000);
        core::longWorkPool()->waitForDone(120000);
    }

    // A finished job of a small textured ball with a source photo.
    core::GenerationJob finishedJob(bool withModel = true, bool imported = false)
    {
        core::GenerationJob job = addJob(QStringLiteral("job-export-1"), QStringLiteral("Teapot"), core::JobStatus::completed,
                                         imported);
        if (withModel)
            job.glbPath = writeTexturedModel(temp, QStringLiteral("workspace/Jobs/job-export-1/output.glb"), 8, 16);
        if (!imported) {
            QImage photo(160, 120, QImage::Format_RGB32);
            photo.fill(QColor(196, 120, 80));
            job.inputImagePath = job.jobFolderPath + QStringLiteral("/input.png");
            photo.save(*job.inputImagePath);
        }
        model->history().update(job);
        return job;
    }

    // A sheet of 900 × 620 holding the page the slot makes, with the live preview.
    template <typename Page>
    Page& showPage(const core::GenerationJob& job, const std::function<void(Page&)>& prepare = {})
    {
        host = std::make_unique<FakeExportHost>(job);
        sheet = std::make_unique<QWidget>();
        sheet->resize(900, 620);
        auto* layout = new QVBoxLayout(sheet.get());
        layout->setContentsMargins(0, 16, 0, 0);
        host->makeViewport(sheet.get());
        auto* page = new Page(*model, *host, sheet.get());
        if (prepare)
            prepare(*page);
        layout->addWidget(page);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        if (host->viewport && job.displayModelURL()) {
            EXPECT_TRUE(waitFor([&] { return !host->viewport->isLoading() && host->viewport->hasModel(); }));
        }
        return *page;
    }

    const std::optional<exporting::ExportPreview>& sharedExporterLastExport()
    {
        return ui::sharedExporter(*model).lastExport();
    }

    QStringList exportedFiles() const
    {
        return QDir(exportsFolder).entryList(QDir::Files, QDir::Name);
    }

    QString exportsFolder;
    std::unique_ptr<FakeExportHost> host;
    std::unique_ptr<QWidget> sheet;
};

} // namespace sculptory::testing
