// Sculptory's entry: one instance per user. A second start hands its files and links to the
// running instance and exits; the first builds the application model and the main window.

#include "StartupProbe.h"

#include "app/AppModel.h"
#include "app/entry/AppDelegate.h"
#include "app/entry/OpenedUrls.h"
#include "app/entry/QuitDeadline.h"
#include "app/entry/SingleInstanceChannel.h"
#include "app/entry/TerminationSignals.h"
#include "app/system/CrashReportScanner.h"
#include "app/system/FatalSignalHandler.h"
#include "core/AppSettings.h"
#include "core/DoubledFolders.h"
#include "core/ErrorCatalog.h"
#include "core/SettingsReset.h"
#include "core/SingleInstanceLock.h"
#include "generation/GenerationHistoryStore.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/FirstFrame.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/AppIcon.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/PortalAppearance.h"
#include "ui/theme/Theme.h"
#include "BuildNumber.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Either this process becomes the running instance (true) or it handed its arguments to the
// one that runs (false, with `forwarded` set).
bool becomeTheInstance(sculptory::core::SingleInstanceLock& lock, const sculptory::app::SingleInstanceChannel& channel,
                       const QStringList& arguments, bool& forwarded)
{
    forwarded = false;
    // Started again after a settings reset: the instance that started us is quitting and
    // may still answer the channel, so wait for it to be gone instead of handing over.
    if (arguments.contains(QString::fromLatin1(sculptory::core::SettingsReset::kRelaunchArgument)))
        return lock.acquire(std::chrono::seconds(30));
    QElapsedTimer clock;
    clock.start();
    // The running instance may still be starting and not listen yet: keep trying for a while.
    while (clock.elapsed() < 10'000) {
        if (lock.acquire())
            return true;
        if (channel.forward(arguments, QDir::currentPath(), std::chrono::milliseconds(2000))) {
            forwarded = true;
            return false;
        }
        QThread::msleep(150);
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    sculptory::program::StartupProbe::mark("main entered");
    QApplication application(argc, argv);
    sculptory::program::StartupProbe::mark("application built");
    // No organisation name: with one, every standard folder would gain a second "Sculptory"
    // level (~/.local/share/Sculptory/Sculptory).
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setApplicationVersion(QStringLiteral(SCULPTORY_VERSION));
    // About and crash reports read the build number from here.
    application.setProperty("buildNumber", QStringLiteral(SCULPTORY_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("sculptory"));

    using namespace sculptory;
    const QStringList arguments = application.arguments().mid(1);
    core::SingleInstanceLock lock;
    app::SingleInstanceChannel channel;
    bool forwarded = false;
    if (!becomeTheInstance(lock, channel, arguments, forwarded)) {
        if (forwarded)
            return 0;
        std::fprintf(stderr, "sculptory: another instance is running but does not answer\n");
        return 1;
    }
    if (!channel.listen())
        std::fprintf(stderr, "sculptory: files opened by a second start cannot reach this instance\n");
    program::StartupProbe::mark("instance claimed");

    // What an earlier version left in the doubled folders comes up one level before anything
    // reads them; only the running instance moves files.
    core::DoubledFolders::mergeStandardFolders(QApplication::applicationName());

    // A crash leaves a report in the crash folder, which the next start offers to send.
    const QString appSupport = app::AppModel::defaultApplicationSupportPath();
    if (!app::FatalSignalHandler::install(app::CrashReportScanner::folderIn(appSupport), QApplication::applicationVersion()))
        std::fprintf(stderr, "sculptory: the crash folder cannot be written; crashes will leave no report\n");

    ui::Theme& theme = ui::Theme::instance();
    theme.applyTo(application, /*withIcon=*/false);
    ui::PortalAppearance portal;
    QObject::connect(&portal, &ui::PortalAppearance::prefersDarkChanged, &theme, &ui::Theme::setSystemPrefersDark);
    portal.start();
    // Scrolling lines and the editor's backdrop keep still when the desktop asks for less motion.
    ui::MotionPreference::instance().start(QDBusConnection::sessionBus());
    program::StartupProbe::mark("theme applied");

    // The start-up jobs (the Photo Scan check starts COLMAP, the health and pack checks, the
    // clean-ups, the update check) wait for the window's first frame: see below.
    app::AppModel::Options modelOptions;
    modelOptions.startUpJobsWaitForCall = true;
    app::AppModel model(std::move(modelOptions));
    program::StartupProbe::mark("application model built");
    // From here a crash is recorded; the next start must look for reports from this launch on,
    // even when this one ends before its own scan.
    model.settings().keepCrashScanCutoff();
    theme.setPreferenceRaw(model.settings().appearanceRaw());
    QObject::connect(&model.settings(), &core::AppSettings::appearanceRawChanged, &theme,
                     [&] { theme.setPreferenceRaw(model.settings().appearanceRaw()); });

    // A preference that could not be written is said at once, while the person who changed
    // it is there; one alert at a time.
    QPointer<QMessageBox> settingsAlert;
    QObject::connect(&model.settings(), &core::AppSettings::saveFailed, &application, [&](const core::AppError& error) {
        if (!settingsAlert)
            settingsAlert = ui::showAppError(QApplication::activeWindow(), error, &model);
    });
    // So is a library that could not be saved: what it lists now would be gone at the next start.
    QPointer<QMessageBox> libraryAlert;
    QObject::connect(&model.history(), &generation::GenerationHistoryStore::saveFailed, &application,
                     [&](const QString& reason) {
                         if (!libraryAlert)
                             libraryAlert = ui::showAppError(QApplication::activeWindow(),
                                                             core::ErrorCatalog::libraryNotSaved(reason), &model);
                     });

    app::AppDelegate delegate;
    delegate.open(app::urlsFromArguments(arguments, QDir::currentPath()));

    ui::installAllViews();
    ui::MainWindow window(model, delegate);
    program::StartupProbe::mark("window built");
    QObject::connect(&channel, &app::SingleInstanceChannel::received, &window, [&](const QList<QUrl>& urls) {
        std::fprintf(stderr, "sculptory: another start handed over %lld item(s)\n", static_cast<long long>(urls.size()));
        for (const QUrl& url : urls)
            std::fprintf(stderr, "sculptory: opening %s\n", qPrintable(url.toString()));
        std::fflush(stderr);
        window.bringToFront();
        delegate.open(urls);
    });

    // The session asks us to end: save what there is and stop the engine, without a question.
    app::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &app::TerminationSignals::terminationRequested, &application, [&](const QString& name) {
        std::fprintf(stderr, "sculptory: %s, quitting\n", qPrintable(name));
        delegate.terminateWithoutAsking();
        QApplication::exit(0);
    });

    std::unique_ptr<program::StartupProbe> probe;
    if (qEnvironmentVariableIsSet("SCULPTORY_STARTUP_PROBE"))
        probe = std::make_unique<program::StartupProbe>(window.rootView()->projectWindow()->sidebar()->projectList(), model,
                                               qgetenv("SCULPTORY_STARTUP_PROBE") == "quit");

    // The library is read on workers while the window is built, and is mostly in by now: taken
    // in before the window is shown, the library page and the first screen are set before they
    // are laid out, not after (the project window follows on the event loop's first turn).
    model.takeInFinishedLibraryReads();
    window.show();
    program::StartupProbe::mark("window shown");
    // The window's contents are on screen: then the icon its title bar and the task bar show,
    // and the jobs every start runs.
    ui::FirstFrame::then(&window, [&model] {
        QApplication::setWindowIcon(ui::applicationIcon());
        model.runStartUpJobs();
    });
    const int status = QApplication::exec();
    app::FatalSignalHandler::uninstall();
    // Destructors below wait for background work; a dead drive must not keep us here.
    app::armQuitDeadline(status);
    return status;
}
