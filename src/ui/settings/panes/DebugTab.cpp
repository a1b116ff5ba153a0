/*
 * Opens the logs folder and builds the debug tab, with an engine validation, buttons that bring
 * onboarding back and the debug mode switch. Validation collects its inputs from the model on the
 * calling thread, runs on a pool thread and returns its report to the main thread. m_validating
 * and m_report hold its state, and refresh() turns them into the button and the report label.
 * Settings are written directly, and only a change of debug mode comes back to refresh().
 */
#include "ui/settings/panes/DebugTab.h"

#include "app/AppModel.h"
#include "app/system/FileReveal.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "core/WorkspaceConfig.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/settings/panes/EngineValidation.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/PaneServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui::settings {

namespace {

// Sends the logs location to the pane services' file manager.
class ServicesReveal : public app::FileRevealing {
public:
    // Only the first path is passed on, since the service takes a single one. An empty list is
    // ignored because first() may not be called on it, and an uninstalled service makes the call
    // do nothing.
    void reveal(const QStringList& paths) override
    {
        if (paneServices().reveal && !paths.isEmpty())
            paneServices().reveal(paths.first());
    }
    void openFolder(const QString& path) override
    {
        if (paneServices().openFolder)
            paneServices().openFolder(path);
    }
};

} // namespace

// Gathers the places where logs may be and leaves the choice to logsLocation(). The popover's logs
// button uses this function as well as the debug tab.
void openLogsFolder(app::AppModel& model)
{
    const auto config = model.workspace().config();
    // The volume is asked about only when a workspace is configured; without one it counts as not
    // mounted.
    const bool mounted = config && model.workspace().isVolumeMounted();
    const auto& jobs = model.history().jobs();
    // Takes the first job as the newest, so it relies on the history keeping the latest job at the
    // front. An empty history gives no folder.
    const std::optional<QString> newest = jobs.isEmpty() ? std::nullopt : std::optional(jobs.first().jobFolderPath);
    // Lives only for this call, on the stack; it has no state and merely forwards to the pane
    // services.
    ServicesReveal reveal;
    app::showLogs(reveal, app::logsLocation(mounted, newest, config ? std::optional(config->workspacePath) : std::nullopt,
                                            model.applicationSupportPath()));
}

// Builds the sections from top to bottom and then connects debug mode. refresh() comes last
// because it writes to the validation button, the report label and the switch.
DebugTab::DebugTab(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("debugTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("debugScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    QVBoxLayout* engines = scroll->addSection(QStringLiteral("Developer engines"));
    auto* engineRow = new FormRow({}, nullptr, page);
    auto* title = new QWidget(engineRow);
    auto* titleStack = new QVBoxLayout(title);
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(1);
    titleStack->addWidget(
        new ThemedLabel(QStringLiteral("ZOVI.2"), pixelFont(12, QFont::DemiBold), ThemeColor::ink, title));
    titleStack->addWidget(note(QStringLiteral("Artist topology with a vertex budget. Big-memory, being validated."), title, 10.5));
    engineRow->setLabel(title);
    m_validate = new QPushButton(QStringLiteral("Validate engine"), engineRow);
    m_validate->setObjectName(QStringLiteral("validateEngine"));
    engineRow->addControl(m_validate);
    addRow(engines, engineRow);
    connect(m_validate, &QPushButton::clicked, this, &DebugTab::validate);
    // Starts empty and is hidden by refresh() until there is a report. The text can be selected
    // with the mouse so that it can be copied.
    m_reportLabel = note({}, page);
    m_reportLabel->setObjectName(QStringLiteral("validationReport"));
    m_reportLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reportLabel->setContentsMargins(10, 2, 10, 2);
    engines->addWidget(m_reportLabel);
    auto* explain = note(QStringLiteral("Checks that the ZOVI.2 pack, its Python runtime with CUDA, and its weights are installed "
                                        "and loadable on this computer. To see a real result, pick ZOVI.2 in the composer and "
                                        "generate a sample; it needs plenty of GPU memory."),
                         page);
    explain->setContentsMargins(10, 2, 10, 6);
    engines->addWidget(explain);

    QVBoxLayout* replay = scroll->addSection(QStringLiteral("Replay"));
    auto* again = new QPushButton(QStringLiteral("Show onboarding again"), page);
    again->setObjectName(QStringLiteral("showOnboardingAgain"));
    auto* againRow = new FormRow({}, nullptr, page);
    againRow->setLabel(again);
    addRow(replay, againRow);
    auto* replayNote = note(QStringLiteral("Returns to the first-run walkthrough. Nothing is deleted: your workspace, models and "
                                           "Library stay exactly as they are."),
                            page);
    replayNote->setContentsMargins(10, 2, 10, 6);
    replay->addWidget(replayNote);
    // Clearing the flag is all that happens here; the reset button in the last section does
    // exactly the same.
    connect(again, &QPushButton::clicked, this, [this] { m_model.settings().setOnboardingComplete(false); });

    QVBoxLayout* app = scroll->addSection(QStringLiteral("App"));
    auto* debugRow = new FormRow({}, nullptr, page);
    debugRow->setLabel(new ThemedLabel(QStringLiteral("Debug mode"), pixelFont(13), ThemeColor::ink, debugRow));
    m_debugMode = new SwitchButton(debugRow);
    m_debugMode->setObjectName(QStringLiteral("debugModeSwitch"));
    debugRow->addControl(m_debugMode);
    addRow(app, debugRow);
    // The switch changes the setting, whose signal then calls refresh() here. The Advanced pane
    // listens to the same signal and hides its Developer Tools row when debug mode goes off.
    connect(m_debugMode, &SwitchButton::toggledByUser, &model.settings(), &core::AppSettings::setDebugMode);
    auto* buttons = new FormRow({}, nullptr, page);
    auto* reset = new QPushButton(QStringLiteral("Reset onboarding"), buttons);
    reset->setObjectName(QStringLiteral("resetOnboarding"));
    auto* logs = new QPushButton(QStringLiteral("Open logs folder"), buttons);
    logs->setObjectName(QStringLiteral("openLogsFolder"));
    // Inserted at the front of the row's line, in this order, so the reset button stands to the
    // left of the logs button in a left-to-right layout.
    buttons->line()->insertWidget(0, reset);
    buttons->line()->insertWidget(1, logs);
    addRow(app, buttons);
    connect(reset, &QPushButton::clicked, this, [this] { m_model.settings().setOnboardingComplete(false); });
    connect(logs, &QPushButton::clicked, this, [this] { openLogsFolder(m_model); });
    scroll->finish();

    connect(&model.settings(), &core::AppSettings::debugModeChanged, this, &DebugTab::refresh);
    refresh();
}

// Starts one validation and returns at once. While it runs, further calls do nothing, so a report
// cannot be overwritten by a second run of the same tab.
void DebugTab::validate()
{
    if (m_validating)
        return;
    // Read before the worker starts, so that the worker needs only this copy and does not reach
    // into the model from another thread.
    const EngineValidation::Inputs inputs = EngineValidation::gather(m_model);
    m_validating = true;
    // Stands in the report label during the run and replaces the previous report, so an old result
    // is not taken for the new one.
    m_report = QStringLiteral("Validating\u2026");
    refresh();
    QPointer<DebugTab> self(this);
    // The run goes on when the tab goes away; its report is then dropped.
    (void)QtConcurrent::run(core::longWorkPool(), [inputs, self] {
        const QString report = EngineValidation::run(inputs);
        // Runs on the main thread, because the application object lives there. The tab is tested
        // and changed only in this step; the worker just carries the pointer along.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, report] {
            if (!self)
                return;
            // Report and flag are set before refresh(), which enables the button again, and the
            // signal follows so that its receivers find the finished state.
            self->m_report = report;
            self->m_validating = false;
            self->refresh();
            emit self->validationFinished();
        });
    });
}

// Derives the widgets from the state of the validation and from the debug setting. It starts
// nothing, so it can be repeated freely.
void DebugTab::refresh()
{
    m_validate->setEnabled(!m_validating);
    m_validate->setText(m_validating ? QStringLiteral("Validating\u2026") : QStringLiteral("Validate engine"));
    // What counts is whether a report exists, not whether it has text: the label is hidden only
    // before the first validation.
    m_reportLabel->setVisible(m_report.has_value());
    m_reportLabel->setText(m_report.value_or(QString()));
    m_debugMode->setOn(m_model.settings().debugMode());
}

} // namespace sculptory::ui::settings

#include "moc_DebugTab.cpp"
