/*
 * Leaves one JSON record of a crash on disk for a later run to pick up with load() and remove with
 * clear(). Crashes arrive by two paths. For signals, install() prepares the path and one finished
 * payload per signal, so the handler only has to write bytes. For uncaught exceptions, the
 * terminate handler builds its record on the spot, with name, reason and stack, and sets a flag
 * that keeps the following SIGABRT from overwriting it. Both paths then pass control to whatever
 * was installed before.
 */
#include "CrashMonitor.h"

#include "CrashDeviceInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace fernway::CrashMonitor {

namespace {

// Signals by name: their numbers differ between systems (SIGBUS is 7 here, and 10 is SIGUSR1,
// which is no crash).
constexpr std::array<int, 6> kCapturedSignals = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP};

bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;

// Read by the signal handler; set before the first handler is installed, never changed after.
std::vector<char> g_pathBytes;                                 // NUL-terminated
// Same index as kCapturedSignals, as is g_previousActions: slot 2 holds the SIGSEGV record and the
// action to restore for it.
std::array<std::vector<char>, kCapturedSignals.size()> g_payloads;
std::array<struct sigaction, kCapturedSignals.size()> g_previousActions{};
// Set once an exception record is written: the abort that follows it must not replace it.
volatile sig_atomic_t g_exceptionRecorded = 0;

constexpr std::size_t kAlternateStackSize = 64 * 1024;
// Static because the kernel keeps using this memory after install() returns.
alignas(16) char g_alternateStack[kAlternateStackSize];

// Runs in signal context, possibly with the heap or a lock in a broken state, so it must keep to
// async-signal-safe calls such as open, write, close, sigaction and raise. No allocation, Qt or
// JSON work belongs here; install() does that beforehand.
extern "C" void fernwaySignalHandler(int signal)
{
    std::size_t index = 0;
    while (index < kCapturedSignals.size() && kCapturedSignals[index] != signal)
        ++index;
    if (index < kCapturedSignals.size()) {
        if (!g_exceptionRecorded && !g_pathBytes.empty()) {
            const int fd = open(g_pathBytes.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const std::vector<char>& payload = g_payloads[index];
                if (!payload.empty()) {
                    const ssize_t written = write(fd, payload.data(), payload.size());
                    (void)written; // a short write is not continued: the process is dying
                }
                close(fd);
            }
        }
        // Hand the signal on to whoever had it before us (by default: end the process). It is
        // blocked while this handler runs, so it arrives as soon as the handler returns.
        sigaction(signal, &g_previousActions[index], nullptr);
    } else {
        ::signal(signal, SIG_DFL);
    }
    raise(signal);
}

// The values common to both kinds of record. Signal payloads take them at install(), so the
// application version and "buildNumber" have to be set before that call to appear there; the
// terminate handler reads them afresh.
PendingCrash deviceRecord()
{
    PendingCrash crash;
    crash.platform = QString::fromLatin1(CrashDeviceInfo::kPlatform);
    crash.osVersion = CrashDeviceInfo::osVersion();
    crash.deviceModel = CrashDeviceInfo::deviceModel();
    crash.appVersion = CrashDeviceInfo::appVersion();
    crash.buildNumber = CrashDeviceInfo::buildNumber();
    return crash;
}

QString currentExceptionName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    // No type means std::terminate was reached without an exception in flight, for example by a
    // direct call.
    if (!type)
        return QStringLiteral("std::terminate");
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
    // __cxa_demangle allocates with malloc, so the result is freed here, after QString has copied
    // it. After a failure this is free(nullptr), which does nothing.
    std::free(demangled);
    return name;
}

// An exception_ptr can't be inspected directly, so the exception is thrown again and caught by
// type. Anything not derived from std::exception has no what() and gives nullopt.
std::optional<QString> currentExceptionReason()
{
    try {
        if (const std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
    }
    return std::nullopt;
}

QString stackSymbols()
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i)
        lines << QString::fromUtf8(symbols[i]);
    // backtrace_symbols returns a single malloc block holding both the array and its strings, so
    // one free covers it all. If it returned null, the trace is empty.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

// Replaces any earlier record, so only the latest crash is kept. Failures go unreported, as the
// process is about to end.
void writeFile(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(filePath()).path());
    QFile file(filePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

[[noreturn]] void terminateHandler()
{
    PendingCrash crash = deviceRecord();
    crash.exceptionName = currentExceptionName();
    crash.exceptionReason = currentExceptionReason();
    crash.stackTrace = stackSymbols();
    crash.crashedAt = QDateTime::currentDateTimeUtc();
    writeFile(QByteArray::fromStdString(crash.toJson().dump()));
    // Set only after the write: a captured signal raised while the record is still being built can
    // then leave its own payload instead.
    g_exceptionRecorded = 1;
    if (g_previousTerminate)
        g_previousTerminate();
    // Reached when there was no previous handler or it returned. It raises SIGABRT, which goes
    // through fernwaySignalHandler with the flag already set.
    std::abort();
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Fernway/pending-crash.json");
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    default: return QStringLiteral("SIG%1").arg(signal);
    }
}

void install()
{
    // A second pass would save our own handlers as the previous ones, and handing a crash on would
    // then lead back here instead of ending the process.
    if (g_installed)
        return;
    g_installed = true;

    QDir().mkpath(QFileInfo(filePath()).path());
    g_previousTerminate = std::set_terminate(terminateHandler);

    const QByteArray path = QFile::encodeName(filePath());
    // The extra byte copies QByteArray's terminating NUL, which open() relies on.
    g_pathBytes.assign(path.constData(), path.constData() + path.size() + 1);
    const PendingCrash device = deviceRecord();
    for (std::size_t i = 0; i < kCapturedSignals.size(); ++i) {
        // crashedAt stays unset because the time isn't known yet; load() fills it in.
        PendingCrash crash = device;
        const QString name = signalName(kCapturedSignals[i]);
        crash.exceptionName = name;
        crash.exceptionReason = QStringLiteral("The app was terminated by signal %1.").arg(name);
        const std::string bytes = crash.toJson().dump();
        g_payloads[i].assign(bytes.begin(), bytes.end());
    }

    // A stack overflow leaves no room for a handler on the normal stack. This one belongs to the
    // thread calling install(), and SA_ONSTACK below makes the handler use it.
    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = kAlternateStackSize;
    sigaltstack(&alternate, nullptr);

    struct sigaction action{};
    action.sa_handler = fernwaySignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < kCapturedSignals.size(); ++i)
        sigaction(kCapturedSignals[i], &action, &g_previousActions[i]);
}

// Leaves a good record in place, so it is returned again until the caller uses clear().
std::optional<PendingCrash> load()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    // With exceptions turned off, malformed text gives a discarded value rather than a throw, and
    // fromJson decides. A rejected file is deleted so that later runs don't meet it again.
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    std::optional<PendingCrash> crash = PendingCrash::fromJson(json);
    if (!crash) {
        clear();
        return std::nullopt;
    }
    // Signal records carry no time. Their file is written at the moment of the crash, so its
    // modification time stands in.
    if (!crash->crashedAt) {
        const QDateTime modified = QFileInfo(filePath()).lastModified();
        if (modified.isValid())
            crash->crashedAt = modified.toUTC();
    }
    return crash;
}

void clear()
{
    QFile::remove(filePath());
}

} // namespace fernway::CrashMonitor
