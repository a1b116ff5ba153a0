// Sculptory's entry: one instance per user. A second start hands its files and links to the
// running instance and exits; the first builds the application model and the main window.

#include "app/AppModel.h"
#include "app/entry/AppDelegate.h"
#include "app/entry/OpenedUrls.h"
#include "app/entry/QuitDeadline.h"
#include "app/entry/SingleInstanceChannel.h"
#include "app/entry/TerminationSignals.h"
#include "app/system/CrashReportScanner.h"
#include "app/system/FatalSignalHandler.h"
#include "core/AppSettings.h"
#include "core/SettingsReset.h"
#include "core/SingleInstanceLock.h"
#include "generation/GenerationHistoryStore.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/theme/PortalAppearance.h"
#include "ui/shell/theme/Theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <unistd.h>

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

// Milliseconds since this process started, from the kernel's record of its start.
long long millisecondsSinceProcessStart()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char text[1024] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The start time is field 22, counted after the command name's closing parenthesis.
    const char* at = std::strrchr(text, ')');
    unsigned long long startTicks = 0;
    if (!read || !at || std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                                    &startTicks) != 1)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return static_cast<long long>((double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(startTicks) / ticks) * 1000.0);
}

// With SCULPTORY_STARTUP_PROBE set, reports on standard error the first frame of the window
// (the first time the project list was painted and the painted window handed to the screen)
// and the first frame that shows the library's projects, each in milliseconds since the
// process started (the start-up benchmarks read both); when the value is "quit", the
// program ends after the second, or after the first when the library is empty.
class StartupProbe : public QObject {
public:
    StartupProbe(QListView* list, const sculptory::app::AppModel& model, bool quit)
        : m_list(list)
        , m_model(model)
        , m_quit(quit)
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_list->viewport() || event->type() != QEvent::Paint || !m_list->viewport()->isVisible())
            return false;
        // The window's painting goes on after this widget's and is then flushed to the
        // screen, all before the event loop runs again: the report waits for that.
        const bool libraryIn = m_model.isLibraryLoaded();
        const int rows = m_list->model() ? m_list->model()->rowCount() : 0;
        const bool last = libraryIn && (rows > 0 || m_model.history().jobs().isEmpty());
        const bool first = !m_firstFrameSeen;
        m_firstFrameSeen = true;
        if (last)
            m_list->viewport()->removeEventFilter(this);
        if (!first && !last)
            return false;
        QTimer::singleShot(0, this, [this, first, last, rows] {
            const long long elapsed = millisecondsSinceProcessStart();
            if (first)
                std::fprintf(stderr, "sculptory: first frame after %lld ms\n", elapsed);
            if (last && rows > 0)
                std::fprintf(stderr, "sculptory: first frame with %d project rows after %lld ms\n", rows, elapsed);
            std::fflush(stderr);
            if (last && m_quit)
                QApplication::exit(0);
        });
        return false;
    }

private:
    QListView* m_list;
    const sculptory::app::AppModel& m_model;
    bool m_quit;
    bool m_firstFrameSeen = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setOrganizationName(QStringLiteral("Sculptory"));
    QApplication::setApplicationVersion(QStringLiteral(SCULPTORY_VERSION));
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

    // A crash leaves a report in the crash folder, which the next start offers to send.
    const QString appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!app::FatalSignalHandler::install(app::CrashReportScanner::folderIn(appSupport), QApplication::applicationVersion()))
        std::fprintf(stderr, "sculptory: the crash folder cannot be written; crashes will leave no report\n");

    ui::Theme& theme = ui::Theme::instance();
    theme.applyTo(application);
    ui::PortalAppearance portal;
    QObject::connect(&portal, &ui::PortalAppearance::prefersDarkChanged, &theme, &ui::Theme::setSystemPrefersDark);
    portal.start();

    app::AppModel model;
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

    app::AppDelegate delegate;
    delegate.open(app::urlsFromArguments(arguments, QDir::currentPath()));

    ui::installAllViews();
    ui::MainWindow window(model, delegate);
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

    std::unique_ptr<StartupProbe> probe;
    if (qEnvironmentVariableIsSet("SCULPTORY_STARTUP_PROBE"))
        probe = std::make_unique<StartupProbe>(window.rootView()->projectWindow()->sidebar()->projectList(), model,
                                               qgetenv("SCULPTORY_STARTUP_PROBE") == "quit");

    window.show();
    const int status = QApplication::exec();
    app::FatalSignalHandler::uninstall();
    // Destructors below wait for background work; a dead drive must not keep us here.
    app::armQuitDeadline(status);
    return status;
}
