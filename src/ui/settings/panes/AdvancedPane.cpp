/*
 * Builds a settings page from the app model, keeps it in step with that model and runs the slower
 * actions behind its buttons. The constructor makes the rows and connects the change signals of
 * settings, updater, coordinator and runtime health to refresh(), which reads the values anew and
 * writes them into the widgets. The pack check goes through its list one installer at a time and
 * leaves its progress in m_repair and m_repairLines. The diagnostics report is gathered on the
 * calling thread and written on a pool thread, while the reset is tied to the application's quit.
 * Callbacks that may come after the pane has gone hold a QPointer to it, or do not refer to it.
 */
#include "ui/settings/panes/AdvancedPane.h"

#include "app/AppModel.h"
#include "app/system/ModelDiagnostics.h"
#include "app/UpdaterService.h"
#include "app/system/DiagnosticsReport.h"
#include "app/system/RunningBuild.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "core/SettingsReset.h"
#include "core/WorkspaceConfig.h"
#include "engines/EngineInstaller.h"
#include "engines/EngineProcessController.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/panes/AdvancedSheets.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/PaneServices.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui::settings {

// Picks the unit by elapsed seconds first and by calendar date only from 24 hours on. A check at
// 23:00 seen at 01:00 is therefore "2 hours ago", not "yesterday".
QString relativeCheckDate(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    // Integer division in the callers drops the remainder, so 5400 seconds give 5400 / 3600 = 1
    // and the text "1 hour ago", without the plural s.
    const auto plural = [](qint64 n, const char* unit) {
        return QString::number(n) + u' ' + QString::fromLatin1(unit) + (n == 1 ? QString() : QStringLiteral("s"))
            + QStringLiteral(" ago");
    };
    QString text;
    // A time that lies ahead of now gives negative seconds and also ends here, so a clock that was
    // set back reads "just now" and never a negative count.
    if (seconds < 60)
        text = QStringLiteral("just now");
    else if (seconds < 3600)
        text = plural(seconds / 60, "minute");
    else if (seconds < 86400)
        text = plural(seconds / 3600, "hour");
    else if (when.date().daysTo(now.date()) == 1)
        text = QStringLiteral("yesterday");
    else
        text = plural(std::max<qint64>(2, when.date().daysTo(now.date())), "day");
    // From a full day on the dates decide. Monday 09:00 to Tuesday 10:00 is 90000 seconds and one
    // date apart, so "yesterday"; Monday 23:00 to Wednesday 01:00 is 93600 seconds but two dates
    // apart, so "2 days ago". The floor of 2 keeps this last branch from ever naming fewer days.
    return QStringLiteral("Last checked ") + text;
}

namespace {

ThemeColor healthColor(core::BackendHealth::State state)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added state here.
    switch (state) {
    case core::BackendHealth::State::ready: return ThemeColor::success;
    case core::BackendHealth::State::degraded: return ThemeColor::warning;
    case core::BackendHealth::State::unavailable: return ThemeColor::danger;
    }
    // Reached only by a value outside the named states; it is shown as the worst one.
    return ThemeColor::danger;
}

// Builds a row with a switch and adds it to the section. The name yields both object names:
// "autoUpdates" gives "row-autoUpdates" and "autoUpdatesSwitch". The switch comes back unconnected
// and without a value; the caller connects it, and refresh() sets its position.
SwitchButton* switchRow(QVBoxLayout* section, const QString& name, QWidget* label, QStringList search, SearchQuery* query,
                        QWidget* page)
{
    auto* row = new FormRow(std::move(search), query, page);
    row->setObjectName(QStringLiteral("row-") + name);
    // The label is made under the page, before the row exists, so it is moved to the row here and
    // then lives and dies with it.
    label->setParent(row);
    row->setLabel(label);
    auto* toggle = new SwitchButton(row);
    toggle->setObjectName(name + QStringLiteral("Switch"));
    row->addControl(toggle);
    addRow(section, row);
    return toggle;
}

} // namespace

// The member widget pointers have no initial values in the class, so each one must be set here
// before refresh() runs at the end. The signals are connected after the rows are built for the
// same reason.
AdvancedPane::AdvancedPane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_search(search)
{
    setObjectName(QStringLiteral("pane-backend"));
    core::AppSettings& settings = model.settings();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("advancedScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    // Engine runtime.
    QVBoxLayout* runtime = scroll->addSection(QStringLiteral("Engine runtime"));
    // The row starts without search words because its text changes with the runtime's health;
    // refresh() supplies them together with the status.
    m_statusRow = new FormRow({}, search, page);
    m_statusRow->setObjectName(QStringLiteral("row-runtimeStatus"));
    auto* status = new QWidget(m_statusRow);
    auto* statusLine = new QHBoxLayout(status);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(7);
    m_statusDot = new StatusDot(ThemeColor::success, status);
    m_statusText = new SearchText({}, search, ThemeColor::ink, 13, QFont::Normal, status);
    m_statusText->setObjectName(QStringLiteral("runtimeStatus"));
    // A long reason ("No Python environment …") wraps instead of widening the pane.
    m_statusText->setWordWrap(true);
    // The dot is aligned to the top so that it stays beside the first line when a long status text
    // wraps.
    statusLine->addWidget(m_statusDot, 0, Qt::AlignTop);
    statusLine->addWidget(m_statusText, 1);
    // The member is declared with the row's base type, so the calls that belong to FormRow need a
    // cast. It holds because the object was made as a FormRow just above.
    static_cast<FormRow*>(m_statusRow)->setLabel(status);
    m_restart = new QPushButton(QStringLiteral("Restart"), m_statusRow);
    m_restart->setObjectName(QStringLiteral("restartRuntime"));
    static_cast<FormRow*>(m_statusRow)->addControl(m_restart);
    addRow(runtime, m_statusRow);
    // Without a generation there is nothing to lose and the restart happens at once. Otherwise it
    // depends on the answer to a question.
    connect(m_restart, &QPushButton::clicked, this, [this] {
        if (!m_model.coordinator().phase().isGenerating()) {
            restartRuntime();
            return;
        }
        // Passed by address so that confirmation() can hand back the button that means yes. The
        // lambda below copies the pointer when it is connected, so it has to be filled in by then.
        QAbstractButton* stop = nullptr;
        QMessageBox* box = confirmation(this, QStringLiteral("confirmRestart"),
                                        QStringLiteral("Stop the current generation and restart the engine?"),
                                        QStringLiteral("The model being generated now is lost."),
                                        QStringLiteral("Stop and Restart"), true, &stop);
        // The clicked button is compared, not the result code, so that cancelling or closing the
        // box leaves the generation running.
        connect(box, &QMessageBox::finished, this, [this, box, stop] {
            if (box->clickedButton() != stop)
                return;
            // The job is cancelled before its engine is stopped, so the coordinator has been told
            // to give it up by the time the process goes away.
            m_model.coordinator().cancel();
            restartRuntime();
        });
        // Returns at once, unlike exec(); the answer arrives later through finished.
        box->open();
    });

    auto* repairRow = new FormRow({QStringLiteral("Repair engine files")}, search, page);
    repairRow->setObjectName(QStringLiteral("row-repair"));
    auto* repairLabel = new QWidget(repairRow);
    // The title added below stays the first item of this layout for good. refresh() clears and
    // refills what comes after it with the result lines, so nothing else may be put in front of
    // the title.
    m_repairList = new QVBoxLayout(repairLabel);
    m_repairList->setContentsMargins(0, 0, 0, 0);
    m_repairList->setSpacing(1);
    m_repairList->addWidget(new SearchText(QStringLiteral("Repair engine files"), search, ThemeColor::ink, 13, QFont::Normal, repairLabel));
    repairRow->setLabel(repairLabel);
    m_check = new QPushButton(QStringLiteral("Check\u2026"), repairRow);
    m_check->setObjectName(QStringLiteral("checkEngineFiles"));
    repairRow->addControl(m_check);
    addRow(runtime, repairRow);
    connect(m_check, &QPushButton::clicked, this, &AdvancedPane::runRepair);

    // Diagnostics.
    QVBoxLayout* diagnostics = scroll->addSection(QStringLiteral("Diagnostics"));
    m_detailedLogging = switchRow(diagnostics, QStringLiteral("detailedLogging"),
                                  rowLabel(QStringLiteral("Detailed logging"), {}, search, page),
                                  {QStringLiteral("Detailed logging")}, search, page);
    // The switch writes to the setting, and the setting's change signal leads back to refresh(). A
    // change made elsewhere reaches the switch by the same way.
    connect(m_detailedLogging, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setDetailedLogging);
    m_stageTimings = switchRow(diagnostics, QStringLiteral("stageTimings"),
                               rowLabel(QStringLiteral("Show stage timings in the log"), {}, search, page),
                               {QStringLiteral("Show stage timings in the log")}, search, page);
    connect(m_stageTimings, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setStageTimingsInLog);
    // Title and detail are named once and used twice, so the words the search looks for are the
    // words the row shows.
    const QString reportTitle = QStringLiteral("Save a diagnostics report");
    const QString reportDetail = QStringLiteral("Logs and system info, for support. Contains no models or photos.");
    auto* reportRow = new FormRow({reportTitle, reportDetail}, search, page);
    reportRow->setObjectName(QStringLiteral("row-report"));
    reportRow->setLabel(rowLabel(reportTitle, reportDetail, search, reportRow));
    auto* save = new QPushButton(QStringLiteral("Save\u2026"), reportRow);
    save->setObjectName(QStringLiteral("saveReport"));
    reportRow->addControl(save);
    addRow(diagnostics, reportRow);
    connect(save, &QPushButton::clicked, this, &AdvancedPane::saveDiagnosticsReport);
    m_crashReports = switchRow(diagnostics, QStringLiteral("offerCrashReports"),
                               rowLabel(QStringLiteral("Offer to report crashes"),
                                        QStringLiteral("After a crash, the next launch asks. Nothing is sent automatically."),
                                        nullptr, page),
                               {}, nullptr, page);
    connect(m_crashReports, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setOfferCrashReports);

    // Reset.
    QVBoxLayout* resetSection = scroll->addSection({});
    auto* resetRow = new FormRow({QStringLiteral("Reset all settings")}, search, page);
    resetRow->setObjectName(QStringLiteral("row-reset"));
    resetRow->setLabel(rowLabel(QStringLiteral("Reset all settings"), {}, search, resetRow));
    m_reset = new QPushButton(QStringLiteral("Reset\u2026"), resetRow);
    m_reset->setObjectName(QStringLiteral("resetSettings"));
    resetRow->addControl(m_reset);
    addRow(resetSection, resetRow);
    connect(m_reset, &QPushButton::clicked, this, &AdvancedPane::confirmReset);

    // This app.
    QVBoxLayout* thisApp = scroll->addSection(QStringLiteral("This app"));
    auto* versionRow = new FormRow({}, nullptr, page);
    versionRow->setLabel(new ThemedLabel(QStringLiteral("Sculptory"), pixelFont(13), ThemeColor::ink, versionRow));
    // A build without a version is shown as "dev" in the version's place.
    auto* versionButton
        = new LinkText(QStringLiteral("Version %1 (%2)")
                           .arg(app::runningVersion().value_or(QStringLiteral("dev")), app::runningBuildOrZero()),
                       12, ThemeColor::accent, versionRow);
    versionButton->setObjectName(QStringLiteral("versionButton"));
    versionButton->setToolTip(QStringLiteral("Click the version for diagnostics and Developer mode."));
    versionRow->addControl(versionButton);
    addRow(thisApp, versionRow);
    // Each click makes a new popover, which deletes itself on closing; the button serves as its
    // parent and as the point it is placed against.
    connect(versionButton, &QAbstractButton::clicked, this, [this, versionButton] {
        auto* popover = new DiagnosticsPopover(m_model, versionButton);
        popover->show();
    });
    m_autoUpdates = switchRow(thisApp, QStringLiteral("autoUpdates"),
                              rowLabel(QStringLiteral("Check for updates automatically"), {}, nullptr, page), {}, nullptr, page);
    // This switch goes to the updater and not to the settings, and refresh() reads it back from
    // there too.
    connect(m_autoUpdates, &SwitchButton::toggledByUser, &model.updater(), &app::UpdaterService::setAutomaticallyChecksForUpdates);
    auto* updatesRow = new FormRow({}, nullptr, page);
    m_updatesLabel = new ThemedLabel(QStringLiteral("Updates"), pixelFont(13), ThemeColor::ink, updatesRow);
    m_updatesLabel->setObjectName(QStringLiteral("updatesLabel"));
    updatesRow->setLabel(m_updatesLabel);
    m_checkNow = new QPushButton(QStringLiteral("Check Now"), updatesRow);
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    updatesRow->addControl(m_checkNow);
    addRow(thisApp, updatesRow);
    connect(m_checkNow, &QPushButton::clicked, &model.updater(), &app::UpdaterService::checkForUpdates);
    auto* developerRow = new FormRow({}, nullptr, page);
    auto* tools = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Developer Tools\u2026"), 12, developerRow);
    tools->setObjectName(QStringLiteral("developerTools"));
    developerRow->line()->insertWidget(0, tools);
    // Kept so that refresh() can show or hide the whole row with debug mode.
    m_developerRow = developerRow;
    addRow(thisApp, developerRow);
    // The sheet is made anew for each click and deleted on closing. The pane is refreshed when it
    // ends, since the settings this page shows can be changed in there.
    connect(tools, &QAbstractButton::clicked, this, [this] {
        auto* sheet = new DeveloperToolsSheet(m_model, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, &AdvancedPane::refresh);
        sheet->open();
    });
    scroll->finish();

    // The loop over a braced list works only while all these signals have the same type; one with
    // other parameters needs a connect of its own.
    for (auto changed : {&core::AppSettings::detailedLoggingChanged, &core::AppSettings::stageTimingsInLogChanged,
                         &core::AppSettings::offerCrashReportsChanged, &core::AppSettings::debugModeChanged})
        connect(&settings, changed, this, &AdvancedPane::refresh);
    // The next two connections matter to more than the status line: a generation that starts or
    // ends also switches the check and reset buttons.
    connect(&model, &app::AppModel::runtimeHealthChanged, this, &AdvancedPane::refresh);
    connect(&model.coordinator(), &generation::GenerationCoordinator::phaseChanged, this, &AdvancedPane::refresh);
    for (auto changed : {&app::UpdaterService::canCheckForUpdatesChanged, &app::UpdaterService::lastCheckedAtChanged,
                         &app::UpdaterService::automaticallyChecksForUpdatesChanged})
        connect(&model.updater(), changed, this, &AdvancedPane::refresh);
    refresh();
}

// Stops the tracked engine, if there is one, and launches none itself. Health is read after the
// stop, since an earlier reading would describe the process that is about to go. With no tracked
// process only that reading remains.
void AdvancedPane::restartRuntime()
{
    engines::EngineProcessController& controller = engines::EngineProcessController::shared();
    if (const auto engine = controller.trackedProcess())
        controller.stopTree(*engine);
    m_model.refreshBackendHealth();
}

// Collects the installed packs and hands them to checkNext(), which works through them. The method
// is public, so the disabled button alone does not keep a second run out; the test on m_repair
// does, and without it two runs would mix their lines.
void AdvancedPane::runRepair()
{
    if (m_repair == Repair::checking)
        return;
    m_repair = Repair::checking;
    m_repairLines.clear();
    QList<std::pair<QString, engines::EngineInstaller*>> packs;
    // Several generators can share one installer, and a pack needs only one check. If two rows
    // lead to installer A and a third to B, the list gets two entries, A under the name of the
    // first row that led to it.
    QSet<engines::EngineInstaller*> seen;
    for (const storage::ModelManifest& row : generators(m_model)) {
        engines::EngineInstaller* installer = m_model.engineInstaller(row.engineKind);
        // Engines without an installer or without an installed pack are left out, so they get no
        // result line at all.
        if (!installer || !installer->installedPackPython() || seen.contains(installer))
            continue;
        seen.insert(installer);
        packs.append({shortName(row.name), installer});
    }
    // Called before the first check so that the button already reads as busy and the lines of the
    // previous run are gone.
    refresh();
    checkNext(packs);
}

// Checks the first pack and passes the shortened list on from its callback, so the packs are
// checked one after another. Two packs make three calls: one for each pack and a last one with an
// empty list, which finishes the run. With no packs, that last step already happens inside
// runRepair().
void AdvancedPane::checkNext(QList<std::pair<QString, engines::EngineInstaller*>> remaining)
{
    if (remaining.isEmpty()) {
        // No lines at this point means that there was no pack to check, as each finished check
        // adds one.
        if (m_repairLines.isEmpty())
            m_repairLines << QStringLiteral("No engines installed yet.");
        // The state has to be done before refresh(), which lists the lines only then. The signal
        // comes last so that its receivers find the state, the lines and the widgets complete.
        m_repair = Repair::done;
        m_model.refreshBackendHealth();
        refresh();
        emit repairFinished();
        return;
    }
    // Taken off before the lambda copies the list; otherwise the same pack would be checked again
    // without end.
    const auto [name, installer] = remaining.takeFirst();
    QPointer<AdvancedPane> self(this);
    // The pane may be closed during a check. The QPointer is then null, and the chain ends there
    // with the remaining packs unchecked.
    installer->checkInstalledPack([self, name, remaining](std::optional<QString> reason) {
        if (!self)
            return;
        // A reason means that the pack failed; an empty optional means that it passed.
        self->m_repairLines << (reason ? name + QStringLiteral(": needs reinstalling (") + *reason + u')'
                                       : name + QStringLiteral(": OK"));
        self->checkNext(remaining);
    });
}

// Asks for a destination, collects the contents and leaves the writing to a worker. Nothing
// happens when no file chooser is installed or the user cancels. A successful save is silent; only
// an error is shown.
void AdvancedPane::saveDiagnosticsReport()
{
    if (!paneServices().chooseSaveFile)
        return;
    const std::optional<QString> destination = paneServices().chooseSaveFile(
        this, QStringLiteral("Save a diagnostics report"),
        app::DiagnosticsReport::proposedFileName(QDateTime::currentDateTime()));
    if (!destination)
        return;
    // Everything that comes from the model is put into this value here, on the calling thread. The
    // worker gets a copy and does not touch the model.
    app::DiagnosticsReport::Contents contents;
    contents.summary = app::diagnosticsSummary(m_model);
    for (const storage::ModelManifest& row : generators(m_model)) {
        if (engines::EngineInstaller* installer = m_model.engineInstaller(row.engineKind); installer && installer->isInstalled())
            contents.engines << row.name + QStringLiteral(": pack ") + installer->packName();
    }
    for (const core::GenerationJob& job : m_model.history().jobs())
        contents.jobs.append({job.name, job.jobFolderPath});
    // Without a configured workspace both fields keep their defaults, and the report is still
    // written.
    if (const auto config = m_model.workspace().config()) {
        contents.workspaceLogs = config->workspacePath + QStringLiteral("/Logs");
        contents.workspace = config;
    }
    QPointer<AdvancedPane> self(this);
    const QString path = *destination;
    (void)QtConcurrent::run(core::longWorkPool(), [self, contents, path] {
        const core::Status written = app::DiagnosticsReport::write(contents, path);
        // Posted to the application object so that it runs on the main thread, where the pane
        // lives. Only there can the pointer be tested without the pane being destroyed between the
        // test and its use.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, written] {
            if (self && !written)
                showAppError(self, written.error(), &self->m_model);
        });
    });
}

// Asks first, then ties the reset to the application's quit and requests that quit. If the quit is
// refused, or no quit service is installed, the tie is undone and the preferences stay untouched.
void AdvancedPane::confirmReset()
{
    QAbstractButton* reset = nullptr;
    QMessageBox* box = confirmation(this, QStringLiteral("confirmReset"), QStringLiteral("Reset all settings?"),
                                    QStringLiteral("Every preference returns to its default and Sculptory restarts. Your "
                                                   "projects, engines and workspace stay as they are."),
                                    QStringLiteral("Reset and Restart"), true, &reset);
    connect(box, &QMessageBox::finished, this, [this, box, reset] {
        if (box->clickedButton() != reset)
            return;
        // The keys go only once quitting is certain, and the new instance starts after this
        // one has gone (it waits for the single-instance lock).
        core::UserDefaults* defaults = &m_model.defaults();
        // The receiver is the app model and the lambda holds only the defaults, because the pane
        // may already be gone when aboutToQuit arrives. The connection has to be in place before
        // the quit is requested.
        const QMetaObject::Connection pending = QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_model,
            [defaults] {
                // The keys are removed before the relaunch is asked for, so that the new instance
                // starts from the defaults and not from the old values.
                core::SettingsReset::removeResettableKeys(*defaults);
                if (paneServices().relaunch)
                    paneServices().relaunch();
            },
            Qt::SingleShotConnection);
        // The quit takes the application's own road, with its question while a job generates.
        // Kept generating, nothing is reset, also not at a later quit.
        if (!paneServices().quit || !paneServices().quit())
            QObject::disconnect(pending);
    });
    box->open();
}

// The one place that writes model state into the widgets. It can be called at any time and as
// often as needed, since it reads everything again and keeps nothing from the previous call.
void AdvancedPane::refresh()
{
    const core::AppSettings& settings = m_model.settings();
    const bool generating = m_model.coordinator().phase().isGenerating();
    const core::BackendHealth health = m_model.backendHealth();
    // A running generation takes precedence over the health message, in the text as well as in the
    // colour of the dot.
    const QString statusText = generating ? QStringLiteral("Generating") : health.message;
    static_cast<StatusDot*>(m_statusDot)->setColor(generating ? ThemeColor::accent : healthColor(health.state));
    static_cast<SearchText*>(m_statusText)->setPlainText(statusText);
    // The words follow the status text, so a search finds what the row says now; the section title
    // and the button's caption are always among them.
    m_statusRow->setTexts({statusText, QStringLiteral("Engine runtime"), QStringLiteral("Restart")});

    // Blocked during a check because only one may run, and during a generation, when the engine is
    // in use.
    m_check->setEnabled(m_repair != Repair::checking && !generating);
    m_check->setText(m_repair == Repair::checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check\u2026"));
    while (m_repairList->count() > 1) {
        QWidget* line = m_repairList->takeAt(1)->widget();
        // deleteLater() acts only once control is back in the event loop; hiding takes the old
        // line off the page right away.
        line->hide();
        line->deleteLater();
    }
    // Lines gathered during a check stay unseen until it is done, so no partial result appears
    // when another signal causes a refresh in between.
    if (m_repair == Repair::done) {
        for (const QString& text : m_repairLines) {
            auto* line = new ThemedLabel(text, pixelFont(10.5), ThemeColor::inkSecondary, m_repairList->parentWidget());
            line->setObjectName(QStringLiteral("repairLine"));
            m_repairList->addWidget(line);
            // A child added to a parent that is already visible stays hidden until it is shown.
            line->show();
        }
    }

    m_detailedLogging->setOn(settings.detailedLogging());
    m_stageTimings->setOn(settings.stageTimingsInLog());
    m_crashReports->setOn(settings.offerCrashReports());
    m_reset->setEnabled(!generating);
    m_reset->setToolTip(generating ? QStringLiteral("Available once the current generation finishes.") : QString());
    m_reset->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::color(ThemeColor::danger).name()));

    const app::UpdaterService& updater = m_model.updater();
    m_autoUpdates->setOn(updater.automaticallyChecksForUpdates());
    // Before the first check there is no date, and the row falls back to its plain title.
    m_updatesLabel->setText(updater.lastCheckedAt() ? relativeCheckDate(*updater.lastCheckedAt(), QDateTime::currentDateTime())
                                                    : QStringLiteral("Updates"));
    m_checkNow->setEnabled(updater.canCheckForUpdates());
    m_developerRow->setVisible(settings.debugMode());
}

} // namespace sculptory::ui::settings

#include "moc_AdvancedPane.cpp"
