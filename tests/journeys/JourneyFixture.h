#pragma once

// The whole application as a person meets it: the real main window with every view area,
// the real application model, coordinator, stores and preferences in a temporary home, and
// an engine that answers at once (or fails, or waits until released) in place of a model.
// A "launch" builds the model and the window over that home as the program does; "quitting"
// goes through the window's own quit path; a second launch reads what the first one left.

#include "app/AppModel.h"
#include "app/entry/AppDelegate.h"
#include "app/system/PowerInterfaces.h"
#include "core/AppSettings.h"
#include "core/GenerationRequest.h"
#include "core/UserDefaults.h"
#include "engines/GenerationBackend.h"
#include "engines/GenerationEventStream.h"
#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "support/StrayWindowWatch.h"
#include "support/TempDir.h"
#include "support/ViewTestSupport.h"
#include "ui/editor/EditorView.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/WelcomeSplash.h"
#include "ui/settings/panes/PaneServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/SidebarListModel.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::ui {
void installAllViews();
}

namespace sculptory::testing {

// A small closed box as a binary glTF file: what a finished run leaves in its job folder.
QByteArray boxGlb();

// The engine of the journeys. Every run writes a box model and finishes, unless `failing`
// (it then reports an error) or `holding` (it then waits until `release()`).
class JourneyEngine final : public engines::GenerationBackend {
public:
    explicit JourneyEngine(QString id) : m_id(std::move(id)) {}

    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    bool supportsPause() const override { return false; }
    QFuture<core::BackendHealth> healthCheck(const engines::BackendContext&) const override
    {
        return QtFuture::makeReadyFuture(core::BackendHealth{core::BackendHealth::State::ready, m_id + " ready"});
    }
    std::unique_ptr<engines::GenerationEventStream> generate(const core::GenerationRequest& request,
                                                             const engines::BackendContext&) override;
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}

    // Ends the runs held so far.
    void release();

    bool failing = false;
    bool holding = false;
    int runs = 0;

private:
    struct Pending {
        core::GenerationRequest request;
        engines::GenerationEventStream::Continuation out;
        bool fail;
    };
    static void complete(const Pending& run);

    QString m_id;
    QList<Pending> m_held;
};

class JourneyFixture : public ::testing::Test {
protected:
    // The version of the program the journeys also start for real: a launch here after a
    // run of that program is the same version, not an update that brings What's New first.
    static inline const QString kVersion = QStringLiteral(SCULPTORY_VERSION);

    JourneyFixture();
    ~JourneyFixture() override;
    // No widget of the program was shown as a window of its own before its parent took it.
    void TearDown() override;

    // The program's start over this home: preferences, model and main window, shown.
    // `opened`: files handed over by the file manager, which reach the window as the program
    // hands them, before the library has been read.
    void launch(const QStringList& opened = {});
    // The window's own quit (Ctrl+Q); true when the window closed. Then the process ends:
    // window and model go, as they do when the program returns from its event loop.
    bool quitWithCtrlQ();
    void endProcess();

    // Preferences of a person past the first run, with a workspace in the temporary home.
    void completeOnboarding();

    QString makePhoto(const QString& name, QColor color = QColor(200, 60, 40));
    // Drops files where a person would: on the editor under the middle of the window.
    void dropOnEditor(const QStringList& paths);
    // Answers the questions Generate may ask (memory, the cut-out subject) until a run starts.
    bool pressGenerateAndAnswer();
    bool waitForPhase(generation::GenerationPhase::Kind kind, int ms = 20000);

    ui::ProjectWindow& project() const { return *window->rootView()->projectWindow(); }
    ui::ProjectSidebar& sidebar() const { return *project().sidebar(); }
    ui::editor::EditorView* editorView() const { return qobject_cast<ui::editor::EditorView*>(project().editorView()); }
    QString title() const;
    QString subtitle() const;
    // The sidebar's rows as "name | subtitle".
    QStringList sidebarRows() const;
    QString scopeCount(int scopeRow) const;
    // Clicks the sidebar's project row named `name`; false when there is none.
    bool clickRow(const QString& name);
    // Right-clicks that row and returns its menu, open.
    QMenu* openRowMenu(const QString& name);
    static QAction* findAction(const QMenu& menu, const QString& text);

    // The visible top-level window with `name`, waiting up to `ms`.
    template <typename T = QWidget>
    static T* waitForWindow(const QString& name, int ms = 10000)
    {
        T* found = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->isVisible() && widget->objectName() == name)
                        if ((found = qobject_cast<T*>(widget)))
                            return true;
                return false;
            },
            ms));
        return found;
    }

    // build/test-output/ui/journeys/<name>-<light|dark>.png of the main window.
    void shoot(const QString& name, bool bothAppearances = true);
    void shootWidget(QWidget& widget, const QString& name);

    TempDir temp;
    QString home = temp.makeDir("home");
    QString runtime = temp.makeDir("runtime");
    QString workspace;
    QString dataFolder = home + "/.local/share/Sculptory";
    QString defaultsFile = home + "/.config/Sculptory/defaults.json";

    std::shared_ptr<JourneyEngine> engine;
    std::unique_ptr<core::UserDefaults> defaults;
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::AppDelegate> delegate;
    std::unique_ptr<ui::MainWindow> window;

    // What the desktop's folder panel answers in the walkthrough.
    std::optional<QString> folderAnswer;

private:
    StrayWindowWatch m_strayWindows;
    class MainsPower;
    class NoSleepHold;
    std::unique_ptr<app::PowerSourceProviding> m_power;
    std::unique_ptr<app::SleepPreventing> m_sleep;
    QList<std::pair<const char*, QByteArray>> m_savedEnvironment;
    ui::onboarding::OnboardingServices m_savedOnboarding;
    ui::onboarding::ReduceMotionReader m_savedMotion;
    ui::settings::PaneServices m_savedPanes;
};

} // namespace sculptory::testing
