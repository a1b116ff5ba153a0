#pragma once

// The first-run walkthrough, full-window in the main window until onboarding is complete: one
// step at a time (welcome, computer and workspace, engines, ready) above a footer with Back,
// the progress capsules and the forward button. A horizontal two-finger swipe moves too. On a
// computer that can run Sculptory a welcome splash covers the steps until its "Get Started".

#include "storage/ModelManifest.h"
#include "ui/onboarding/OnboardingRules.h"
#include "ui/onboarding/StepHost.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {
class InstallPrompts;
}

namespace sculptory::ui::onboarding {

// What the walkthrough reads of the computer; tests give their own.
struct OnboardingServices {
    // The processor, memory and bitness now (quick); graphics are checked apart.
    std::function<MachineFacts()> machineFacts;
    // Whether an OpenGL 3.3 core context can be made (runs off the GUI thread).
    std::function<bool()> openGL33;
    // The drives a workspace can go on (runs off the GUI thread).
    std::function<QList<VolumeInfo>()> mountedVolumes;
};
OnboardingServices& onboardingServices();

class WelcomeSplashView;

class OnboardingView : public QWidget, public StepHost {
    Q_OBJECT
public:
    static constexpr int kStepCount = 4;
    // How long the splash takes to give way to the steps.
    static constexpr int kSplashLeaveMilliseconds = 500;

    explicit OnboardingView(app::AppModel& model, QWidget* parent = nullptr);
    ~OnboardingView() override;

    app::AppModel& model() const override { return m_model; }
    int step() const { return m_step; }
    bool canContinue() const;
    void advance();
    void goBack();
    void finish();

    // The splash covers the steps until its "Get Started", which lets the steps in.
    bool showSplash() const { return m_showSplash; }
    WelcomeSplashView* splash() const { return m_splash; }
    void getStarted();
    // Whether the steps are on screen (the splash has gone and its leaving has ended).
    bool stepperShown() const;

    // View state the steps share.
    const MachineFacts& machine() const override { return m_machine; }
    const QList<VolumeInfo>& volumes() const override { return m_volumes; }
    const std::optional<QString>& pickedParent() const override { return m_pickedParent; }
    void setPickedParent(const std::optional<QString>& folder, bool resetAcceptInternal) override;
    bool acceptInternal() const override { return m_acceptInternal; }
    void setAcceptInternal(bool accept) override;
    bool changingWorkspace() const override { return m_changingWorkspace; }
    void setChangingWorkspace(bool changing) override;
    bool showUnrunnable() const override { return m_showUnrunnable; }
    void setShowUnrunnable(bool show) override;
    settings::InstallPrompts& prompts() const { return *m_prompts; }

    // Creates and adopts the workspace folder; errors show in the walkthrough's alert.
    void adopt(const QString& folder) override;

    // The engines step: the engines offered in their order, a click on a row, its Add
    // button, the install it starts, and Try again after a failed install.
    QList<storage::ModelManifest> offeredEngines() const override;
    void choose(const storage::ModelManifest& row) override;
    void add(const storage::ModelManifest& row) override;
    void startInstall(const storage::ModelManifest& row);
    void tryAgain() override;

    QWidget* dialogParent() override { return this; }

    QAbstractButton* forwardButton() const { return m_forward; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* openButton() const { return m_open; }
    QWidget* stepContent() const { return m_content; }

signals:
    void stepChanged(int step);
    // The splash has left and the steps are on screen.
    void stepperEntered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildLater();
    void rebuild();
    void refreshFooter();
    void readVolumes();
    void checkGraphics();
    void stepperOnScreen(bool onScreen);

    app::AppModel& m_model;
    int m_step = 0;
    MachineFacts m_machine;
    QList<VolumeInfo> m_volumes;
    std::optional<QString> m_pickedParent;
    bool m_acceptInternal = false;
    bool m_changingWorkspace = false;
    bool m_showUnrunnable = false;
    bool m_rebuildPending = false;
    bool m_swipeInstalled = false;
    bool m_showSplash = false;
    bool m_leavingSplash = false;
    double m_swipeX = 0;
    double m_swipeY = 0;

    settings::InstallPrompts* m_prompts;
    QStackedLayout* m_stack;
    WelcomeSplashView* m_splash = nullptr;
    QWidget* m_stepper;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QAbstractButton* m_back;
    QWidget* m_progress;
    QLabel* m_progressText;
    QAbstractButton* m_open;
    QAbstractButton* m_forward;
    QWidget* m_placeholder;
};

} // namespace sculptory::ui::onboarding
