#pragma once

// A real application model over a private home and workspace, with generation backends that
// answer at once and record what they are asked to run, and the editor pane in a window.

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "engines/EnginePackTestSupport.h"
#include "engines/GenerationBackend.h"
#include "engines/GenerationEventStream.h"
#include "generation/CutoutEngine.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/StorageMonitor.h"
#include "support/TempDir.h"
#include "support/WorkspaceFiles.h"
#include "support/ViewTestSupport.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/ReadyView.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::testing {

// A backend that is always ready and keeps every run it is given going until the test ends.
class RecordingBackend final : public engines::GenerationBackend {
public:
    explicit RecordingBackend(QString id) : m_id(std::move(id)) {}

    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    bool supportsPause() const override { return false; }
    QFuture<core::BackendHealth> healthCheck(const engines::BackendContext&) const override
    {
        return QtFuture::makeReadyFuture(core::BackendHealth{core::BackendHealth::State::ready, m_id + " ready"});
    }
    std::unique_ptr<engines::GenerationEventStream> generate(const core::GenerationRequest& request,
                                                             const engines::BackendContext&) override
    {
        requests.append(request);
        auto [stream, continuation] = engines::GenerationEventStream::make();
        continuations.push_back(continuation);
        return std::move(stream);
    }
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}

    QList<core::GenerationRequest> requests;
    std::vector<engines::GenerationEventStream::Continuation> continuations;

private:
    QString m_id;
};

class EditorFixture : public ::testing::Test {
protected:
    EditorFixture()
    {
        // The temporary folder too: what the program keeps there (a video's chosen frames in
        // "Sculptory-video-frames") goes with the test's folder.
        for (const auto& [name, value] : {std::pair{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"},
                                          {"TMPDIR", temp.makeDir("tmp")}}) {
            m_saved.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
        QStandardPaths::setTestModeEnabled(true);
        applicationSupport = temp.makeDir("support");
        useAppearance(false);
    }

    ~EditorFixture() override
    {
        delete window;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isWindow() && widget->isVisible())
                widget->close();
        QApplication::processEvents();
        if (model) {
            // A run whose inputs are still being written begins first, then ends.
            model->coordinator().waitForFileWork();
            QApplication::processEvents();
            for (const auto& backend : backends)
                for (const auto& continuation : backend->continuations)
                    continuation.finish(QStringLiteral("test over"));
            model->coordinator().shutdown();
            model->generator().waitForBackgroundWork();
        }
        model.reset();
        QStandardPaths::setTestModeEnabled(false);
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        useAppearance(false);
    }

    void configureWorkspace() { ASSERT_TRUE(writeWorkspaceConfig(applicationSupport, workspace)); }

    // The model, and the editor pane in a window of its own, shown.
    void openEditor(bool withWorkspace = true)
    {
        if (withWorkspace) {
            configureWorkspace();
            // The engine packs look for the workspace through the desktop's data folder, which
            // is not this fixture's: the pack sits where an installation without one keeps it.
            makeTrellisReady(workspace, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                            + QStringLiteral("/Sculptory/engine"));
        }
        defaults.setValue("onboardingComplete", true);
        // TRELLIS.2, which the recording backends stand in for (the first row, Photo Scan,
        // would be the default).
        defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
        app::AppModel::Options options;
        options.applicationSupportPath = applicationSupport;
        options.defaults = &defaults;
        options.hostingTests = true;
        options.runnerScriptsFolder = buildPath(QStringLiteral("share/sculptory/engines"));
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        options.currentVersion = "1.0.0";
        options.physicalMemoryGB = 64;
        backends = {std::make_shared<RecordingBackend>("trellis2-mlx"), std::make_shared<RecordingBackend>("trellis2")};
        options.backends = {backends[0], backends[1]};
        options.cutoutEngine = cutoutEngine;
        model = std::make_unique<app::AppModel>(options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 10000));
        model->generator().setAutosaveBeforeReplacing({});
        window = new QWidget;
        window->setObjectName("editorWindow");
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        editor = new ui::editor::EditorView(*model, window);
        layout->addWidget(editor);
        window->resize(1100, 720);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        model->refreshBackendHealth();
        model->storage().refreshFreeSpace();
    }

    // A photo: a coloured disc on a light plain background.
    QString makePhoto(const QString& name, QSize size = {480, 360}, QColor color = QColor(200, 60, 40))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(235, 235, 230));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.2, size.width() * 0.4, size.height() * 0.6));
        painter.end();
        const QString path = temp.filePath("photos/" + name);
        QDir().mkpath(temp.filePath("photos"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Drops `data` where a person would: on the widget under the middle of the pane; the
    // event reaches whichever widget takes drops there.
    void drop(QMimeData* data)
    {
        const QPoint at = editor->rect().center();
        QWidget* under = editor->childAt(at);
        QWidget* target = under ? under : editor.data();
        const QPoint local = target->mapFrom(editor, at);
        QDragEnterEvent enter(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(local), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        QApplication::processEvents();
    }

    void dropFiles(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        drop(&data);
    }

    // The visible top-level widget (sheet, box) with `name`.
    template <typename T = QWidget>
    static T* visibleWindow(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->objectName() == name)
                if (auto* typed = qobject_cast<T*>(widget))
                    return typed;
        return nullptr;
    }

    template <typename T = QWidget>
    static T* waitForWindow(const QString& name, int ms = 10000)
    {
        T* found = nullptr;
        // None shown in time: the caller gets null.
        static_cast<void>(QTest::qWaitFor([&] { return (found = visibleWindow<T>(name)) != nullptr; }, ms));
        return found;
    }

    generation::GeneratorViewModel& generator() { return model->generator(); }

    using Stage = ui::editor::EditorRoute::Stage;
    bool waitForStage(Stage stage, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return editor->currentRoute().stage == stage; }, ms);
    }
    ui::editor::ReadyView* readyView() const { return qobject_cast<ui::editor::ReadyView*>(editor->stageView()); }

    TempDir temp;
    QString home = temp.makeDir("home");
    QString workspace = temp.makeDir("workspace");
    QString applicationSupport;
    core::UserDefaults defaults{temp.filePath("defaults.json")};
    std::vector<std::shared_ptr<RecordingBackend>> backends;
    // The built-in cutout engine unless a test sets its own before openEditor().
    std::shared_ptr<const generation::CutoutEngine> cutoutEngine;
    std::unique_ptr<app::AppModel> model;
    QPointer<QWidget> window;
    QPointer<ui::editor::EditorView> editor;

private:
    QList<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace sculptory::testing
