#pragma once

#include <QStackedWidget>

class QLabel;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class CrashOfferAlert;
class WhatsNewOffer;
class WindowReactions;
class ProjectWindow;

// The whole content of the main window: the first-run walkthrough until onboarding is done,
// a quiet placeholder while the library is read, then the project window. Each time the
// shown screen changes it runs the start-up steps: bring the window to the front and, once
// onboarding is complete, let the model restore interrupted work, then show What's New for
// a new version or else look for crash reports of the previous run. From its first
// appearance it samples the system load and follows the work that starts (WindowReactions).
class RootView : public QStackedWidget {
    Q_OBJECT

public:
    explicit RootView(app::AppModel& model, QWidget* parent = nullptr);

    ProjectWindow* projectWindow() const { return m_project; }
    // The walkthrough, or nothing until it has first been shown.
    QWidget* onboarding() const { return m_onboarding; }
    QLabel* loading() const { return m_loading; }

    void refresh();
    // Asks the desktop to bring the window forward, up to 12 times 0.25 s apart, until the
    // application is active.
    void nudgeToFront(int attempt = 0);

private:
    void screenShown();
    void makeOnboarding();
    void addPlainWelcome();
    void scanForCrashReports();

    app::AppModel& m_model;
    QWidget* m_onboarding = nullptr;
    QLabel* m_loading;
    ProjectWindow* m_project;
    QWidget* m_lastShown = nullptr;
    CrashOfferAlert* m_crashOffer = nullptr;
    WhatsNewOffer* m_whatsNew;
    WindowReactions* m_reactions = nullptr;
};

} // namespace sculptory::ui
