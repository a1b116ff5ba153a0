#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace sculptory::app {

// A crash report found in the crash folder.
struct CrashFinding {
    QString path;
    QString processName; // "Sculptory", or "Engine (Python)" for an engine's
    QDateTime date;      // the file's modification time

    friend bool operator==(const CrashFinding&, const CrashFinding&) = default;
};

// Finds the crash reports written after a moment. The folder is our own: the application's
// fatal-signal handler and the engine crash recorder write into it. Reports are only
// read, never moved or removed.
namespace CrashReportScanner {

// Names end in this; the application's start with "Sculptory", an engine's with "Python".
inline const QString kReportSuffix = QStringLiteral(".ips");
// What ties an engine's report to this application; looked for in its first 8192 bytes.
inline const QString kApplicationMarker = QStringLiteral("app.sculptory.mac");
inline constexpr qint64 kMarkerWindow = 8192;

// The crash folder inside the application's data folder: "<data folder>/Crash Reports".
// The fatal-signal handler, the engine crash recorder and the scan all use this one.
QString folderIn(const QString& applicationSupportPath);

// The folder's reports (one level) whose modification time is strictly later than
// `since`, newest first (equal times keep the listing order). An engine's report counts
// only when its first 8192 bytes are UTF-8 holding the marker. A folder that cannot be
// listed, and files that cannot be read, give nothing. Safe on any thread.
QList<CrashFinding> findReports(const QDateTime& since, const QString& folder);

} // namespace CrashReportScanner

} // namespace sculptory::app
