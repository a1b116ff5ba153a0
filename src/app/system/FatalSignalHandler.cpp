/*
 * Readies a report file ahead of time and completes it from inside a signal handler. install()
 * fills g_state and then registers the handler, onFatalSignal() uses up that state, and
 * uninstall() releases it. The descriptor in g_state doubles as the installed flag: it is 0 or
 * more from install() until a crash or uninstall() sets it back to -1. Paths are kept as plain
 * char arrays because building a QString in the handler would allocate.
 */
#include "app/system/FatalSignalHandler.h"

#include "app/system/CrashReportScanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace sculptory::app::FatalSignalHandler {

namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kAlternateStackSize = 256 * 1024;

// All of the handler's state, fixed before any signal can arrive.
struct State {
    int fd = -1;
    char pendingPath[kPathCapacity] = {};
    char finalPath[kPathCapacity] = {};
    struct sigaction previous[kSignals.size()] = {};
    // Set once a report has begun, so a different fatal signal raised while writing it goes
    // straight to raise() instead of starting a second report.
    volatile sig_atomic_t handling = 0;
};
State g_state;
alignas(16) char g_alternateStack[kAlternateStackSize];
QString g_pendingPath;

// write() may take fewer bytes than asked: with 4 of 10 taken, the next round starts 4 bytes
// further on with 6 left. An interrupted call is tried again; another error, or nothing written,
// ends the attempt silently.
void writeText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "unknown";
}

// The signal being handled stays blocked until this function returns, so the closing raise()
// leaves it pending and the default action follows on return.
void onFatalSignal(int signalNumber, siginfo_t*, void*)
{
    if (g_state.handling == 0 && g_state.fd >= 0) {
        g_state.handling = 1;
        writeText(g_state.fd, "Signal: ");
        writeText(g_state.fd, signalName(signalNumber));
        writeText(g_state.fd, "\n\nBacktrace:\n");
        void* frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, g_state.fd);
        ::fsync(g_state.fd);
        ::close(g_state.fd);
        g_state.fd = -1;
        ::rename(g_state.pendingPath, g_state.finalPath);
    }
    // SA_RESETHAND has put the default action back: raising again ends the process the way
    // the signal would have.
    ::raise(signalNumber);
}

// The terminating null is copied too, so the longest encoded path that fits has 4095 bytes; a
// longer one is refused with `target` unchanged.
bool copyPath(char (&target)[kPathCapacity], const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() + 1 > qsizetype(kPathCapacity))
        return false;
    std::memcpy(target, encoded.constData(), std::size_t(encoded.size()) + 1);
    return true;
}

// Unfinished files whose process is gone were left by runs that were killed outright.
void removeAbandonedFiles(QDir folder)
{
    const QStringList names = folder.entryList({QStringLiteral(".Sculptory-*.pending")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        bool ok = false;
        // ".Sculptory-4242.pending" gives "4242.pending" after the hyphen, then 4242 before the
        // dot.
        const pid_t pid = name.section(QLatin1Char('-'), 1, 1).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        // Signal 0 only asks whether the process exists. ESRCH means it is gone; another error,
        // such as EPERM, does not, so that file stays. A name without a positive number is removed
        // as well.
        if (!ok || pid <= 0 || (pid != getpid() && ::kill(pid, 0) != 0 && errno == ESRCH))
            folder.remove(name);
    }
}

} // namespace

bool install(const QString& crashFolder, const QString& version)
{
    if (g_state.fd >= 0)
        return true;
    QDir folder(crashFolder);
    if (!folder.mkpath(QStringLiteral(".")))
        return false;
    removeAbandonedFiles(folder);

    const QDateTime launched = QDateTime::currentDateTime();
    const QString pending = folder.filePath(QStringLiteral(".Sculptory-%1.pending").arg(getpid()));
    const QString final = folder.filePath(QStringLiteral("Sculptory-%1-%2%3")
                                              .arg(launched.toString(QStringLiteral("yyyy-MM-dd-HHmmss")))
                                              .arg(getpid())
                                              .arg(CrashReportScanner::kReportSuffix));
    if (!copyPath(g_state.pendingPath, pending) || !copyPath(g_state.finalPath, final))
        return false;
    // O_TRUNC matters because a leftover file bearing this process's own id is not removed above.
    // O_NOFOLLOW makes the open fail when that name is a symbolic link.
    const int fd = ::open(g_state.pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;

    const QByteArray header = QStringLiteral("Process: Sculptory\nIdentifier: %1\nVersion: %2\nPID: %3\nLaunched: %4\n")
                                  .arg(CrashReportScanner::kApplicationMarker, version)
                                  .arg(getpid())
                                  .arg(launched.toString(Qt::ISODate))
                                  .toUtf8();
    writeText(fd, header.constData());

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = kAlternateStackSize;
    ::sigaltstack(&alternate, nullptr);

    // Set before the handlers are registered, because the handler writes nothing unless it finds
    // an open descriptor.
    g_state.fd = fd;
    g_state.handling = 0;
    g_pendingPath = pending;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t index = 0; index < kSignals.size(); ++index)
        ::sigaction(kSignals[index], &action, &g_state.previous[index]);
    return true;
}

void uninstall()
{
    if (g_state.fd < 0)
        return;
    // The saved actions go back first, so a signal arriving afterwards cannot reach the handler
    // with a closed descriptor.
    for (std::size_t index = 0; index < kSignals.size(); ++index)
        ::sigaction(kSignals[index], &g_state.previous[index], nullptr);
    ::close(g_state.fd);
    g_state.fd = -1;
    ::unlink(g_state.pendingPath);
    g_pendingPath.clear();
}

QString pendingPath()
{
    return g_pendingPath;
}

} // namespace sculptory::app::FatalSignalHandler
