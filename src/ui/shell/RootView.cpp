#include "ui/shell/RootView.h"

#include "app/AppModel.h"
#include "app/system/SystemLoadMonitor.h"
#include "core/AppSettings.h"
#include "generation/GenerationCoordinator.h"
#include "ui/shell/CrashOfferAlert.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/WhatsNewOffer.h"
#include "ui/shell/WindowReactions.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui {

RootView::RootView(app::AppModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_whatsNew(new WhatsNewOffer(model, QCoreApplication::applicationVersion(), this))
{
    setObjectName(QStringLiteral("rootView"));

    // The walkthrough is made when it is first shown: most starts never show it, and it
    // probes the graphics driver and the drives as soon as it exists.
    m_loading = new QLabel(this);
    m_loading->setObjectName(QStringLiteral("loading"));
    addWidget(m_loading);

    m_project = new ProjectWindow(model, this);
    addWidget(m_project);
    if (const auto& exportChip = viewSlots().exportChip)
        exportChip(model, this);

    connect(&model, &app::AppModel::startScreenChanged, this, &RootView::refresh);
    connect(&model.settings(), &core::AppSettings::onboardingCompleteChanged, this, &RootView::refresh);
    refresh();
}

// Without the walkthrough area: one page that finishes the first run.
void RootView::addPlainWelcome()
{
    m_onboarding = new QWidget(this);
    m_onboarding->setObjectName(QStringLiteral("onboarding"));
    auto* welcome = new QVBoxLayout(m_onboarding);
    welcome->addStretch();
    auto* headline = new QLabel(QStringLiteral("Welcome to Sculptory"), m_onboarding);
    QFont headlineFont = headline->font();
    headlineFont.setPixelSize(22);
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    headline->setAlignment(Qt::AlignCenter);
    welcome->addWidget(headline);
    auto* lead = new QLabel(QStringLiteral("Turn photographs into textured 3D models, on this computer."), m_onboarding);
    lead->setAlignment(Qt::AlignCenter);
    welcome->addWidget(lead);
    auto* start = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Get Started"), 13, m_onboarding);
    start->setObjectName(QStringLiteral("getStarted"));
    connect(start, &QPushButton::clicked, this, [this] {
        m_model.settings().setLastSeenVersion(QCoreApplication::applicationVersion());
        m_model.settings().setOnboardingComplete(true);
    });
    welcome->addWidget(start, 0, Qt::AlignCenter);
    welcome->addStretch();
    addWidget(m_onboarding);
}

void RootView::makeOnboarding()
{
    if (m_onboarding)
        return;
    if (const auto& walkthrough = viewSlots().walkthrough) {
        m_onboarding = walkthrough(m_model, this);
        addWidget(m_onboarding);
    } else {
        addPlainWelcome();
    }
}

void RootView::refresh()
{
    QWidget* shown = m_project;
    switch (m_model.startScreen()) {
    case app::AppModel::StartScreen::onboarding:
        makeOnboarding();
        shown = m_onboarding;
        break;
    case app::AppModel::StartScreen::loading: shown = m_loading; break;
    case app::AppModel::StartScreen::editor:
    case app::AppModel::StartScreen::library: shown = m_project; break;
    }
    setCurrentWidget(shown);
    if (shown != m_lastShown) {
        m_lastShown = shown;
        // The project window starts with the keyboard on its stage.
        if (shown == m_project)
            QTimer::singleShot(0, m_project, &ProjectWindow::focusStage);
        if (isVisible())
            screenShown();
        else
            QTimer::singleShot(0, this, &RootView::screenShown);
    }
}

void RootView::screenShown()
{
    if (m_model.isHostingTests())
        return;
    nudgeToFront(0);
    // The status bar's load chip and the engine's memory rule read the load from now on (a
    // second start changes nothing), and the window follows the work that starts from here.
    m_model.systemLoad().start();
    if (!m_reactions) {
        m_reactions = new WindowReactions(
            m_model,
            [] {
                if (const auto& showActivity = viewSlots().showActivityWindow)
                    showActivity();
            },
            this);
    }
    // Interrupted work comes back once the walkthrough is done (a restore does nothing
    // unless the coordinator is idle, so showing the window again is harmless).
    if (!m_model.settings().onboardingComplete())
        return;
    m_model.mainWindowDidAppear();
    // A What's New sheet goes first; the crash scan waits for its Continue.
    if (!m_whatsNew->present([this] { scanForCrashReports(); }))
        scanForCrashReports();
}

void RootView::scanForCrashReports()
{
    // The scan moves its cutoff forward, so scanning again on a later screen change only
    // finds reports written since.
    if (!m_crashOffer)
        m_crashOffer = new CrashOfferAlert(m_model, this);
    m_crashOffer->scan();
}

void RootView::nudgeToFront(int attempt)
{
    QWidget* top = window();
    if (QApplication::applicationState() == Qt::ApplicationActive || attempt >= 12 || !top)
        return;
    top->raise();
    top->activateWindow();
    QTimer::singleShot(250, this, [this, attempt] { nudgeToFront(attempt + 1); });
}

} // namespace sculptory::ui

#include "moc_RootView.cpp"
