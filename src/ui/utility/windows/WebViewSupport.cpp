/*
 * Decides whether Qt WebEngine can start before anything tries to start it. currentFacts() reads
 * the process and the file system, while obstacle() and sandboxDisabled() work only on what they
 * are passed, so they can be tried with made-up values. available() joins the two and keeps the
 * first answer for the rest of the run.
 */
#include "ui/utility/windows/WebViewSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdio>

#include <unistd.h>

namespace sculptory::ui::windows::WebViewSupport {

namespace {

// The first of `candidates` that exists (as an executable, when `executable`).
bool anyExists(const QStringList& candidates, bool executable)
{
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && (!executable || info.isExecutable()))
            return true;
    }
    return false;
}

// Qt WebEngine's own order: the variable when set, then Qt's installed folders, then the
// program's folder.
QStringList candidates(const char* variable, const QString& installed, const QString& name)
{
    // A variable that is set replaces the installed places rather than adding to them. Set to the
    // folder /opt/qt, it gives /opt/qt/QtWebEngineProcess alone; any other value is taken as the
    // file itself, so an empty one finds nothing.
    if (qEnvironmentVariableIsSet(variable)) {
        const QString value = qEnvironmentVariable(variable);
        return {QFileInfo(value).isDir() ? value + u'/' + name : value};
    }
    return {installed + u'/' + name, QCoreApplication::applicationDirPath() + u'/' + name};
}

} // namespace

std::optional<QString> obstacle(const Facts& facts)
{
    if (!facts.helperFound)
        return QStringLiteral("Qt WebEngine's helper program QtWebEngineProcess is missing");
    if (!facts.resourcesFound)
        return QStringLiteral("Qt WebEngine's resources (qtwebengine_resources.pak) are missing");
    // Root alone is no obstacle: it counts only while the sandbox is on.
    if (facts.runningAsRoot && !facts.sandboxDisabled)
        return QStringLiteral("Qt WebEngine does not run as root with its sandbox on");
    return std::nullopt;
}

bool sandboxDisabled(const std::optional<QString>& environmentValue, const QString& chromiumFlags,
                     const QStringList& arguments)
{
    // Unset, empty and "0" leave the sandbox on; any other value, such as "1", turns it off.
    if (environmentValue && !environmentValue->isEmpty() && *environmentValue != QLatin1String("0"))
        return true;
    const QString flag = QStringLiteral("--no-sandbox");
    // The flag must be a whole word: "--no-sandbox --mute-audio" matches, "--no-sandbox=1" does
    // not.
    return chromiumFlags.split(u' ', Qt::SkipEmptyParts).contains(flag) || arguments.contains(flag);
}

Facts currentFacts()
{
    Facts facts;
    facts.runningAsRoot = geteuid() == 0;
    const char* disable = "QTWEBENGINE_DISABLE_SANDBOX";
    facts.sandboxDisabled =
        sandboxDisabled(qEnvironmentVariableIsSet(disable) ? std::optional(qEnvironmentVariable(disable)) : std::nullopt,
                        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), QCoreApplication::arguments());
    facts.helperFound =
        anyExists(candidates("QTWEBENGINEPROCESS_PATH", QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                             QStringLiteral("QtWebEngineProcess")),
                  true);
    facts.resourcesFound =
        anyExists(candidates("QTWEBENGINE_RESOURCES_PATH", QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources",
                             QStringLiteral("qtwebengine_resources.pak")),
                  false);
    return facts;
}

bool available()
{
    // The first call has to come after the QCoreApplication is made, because the arguments and the
    // program's folder are read from it. Later changes to the environment have no effect.
    static const bool canStart = [] {
        const std::optional<QString> reason = obstacle(currentFacts());
        if (reason)
            std::fprintf(stderr, "sculptory: %s; web pages open in the desktop's browser\n", qPrintable(*reason));
        return !reason;
    }();
    return canStart;
}

} // namespace sculptory::ui::windows::WebViewSupport
