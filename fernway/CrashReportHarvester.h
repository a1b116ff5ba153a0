#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Crash reports of the host's own earlier runs, read as text and handed out once each.
// On this system the reports are the ones the host writes itself into its reports folder
// (see reportsFolder), named "<process>-<anything>.crash" or ".ips".
namespace fernway::CrashReportHarvester {

struct Report {
    QString name;   // the file name, with its extension
    QString text;   // the whole file, or its first 30,720 bytes and the truncation note
    bool truncated = false;
    QDateTime modifiedAt;
};

// The folder the host's crash reports are written to:
// $XDG_STATE_HOME (else ~/.local/state) / <application name> / "DiagnosticReports".
QString reportsFolder();

// The newest report of this process (by the application object's name) in reportsFolder().
std::optional<Report> latestReport();

// The newest report in `folder` whose name begins with `processName` and "-" or "_" and whose
// extension is "ips" or "crash" (any case), modified within the last seven days. When the
// newest cannot be read as text, the next newer one is tried. A report longer than 30,720
// bytes is cut there, on a whole UTF-8 character, with a note of its full size.
std::optional<Report> latestReport(const QString& folder, const QString& processName, const QDateTime& now = QDateTime::currentDateTimeUtc());

// latestReport(), unless that report was handed out before; what it returns is marked as
// handed out (see markSent for marking only what was sent).
std::optional<Report> unsentReport();

// The unsent report without marking it: mark it with markSent once the service took it.
std::optional<Report> peekUnsentReport();
void markSent(const Report& report);

// The user-defaults key that remembers the last report handed out.
inline constexpr auto kLastHarvestedKey = "com.fernway.crash.lastHarvestedReport";

} // namespace fernway::CrashReportHarvester
