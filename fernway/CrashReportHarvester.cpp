/*
 * Finds the newest readable crash report of this program in the host's reports folder and
 * remembers by name which one was handed out last. latestReport filters and sorts the folder,
 * readReport turns a file into bounded text, and peekUnsentReport compares the result with the
 * stored name. unsentReport marks at once, while a caller that must first see a submission succeed
 * uses peekUnsentReport and then markSent.
 */
#include "CrashReportHarvester.h"

#include "detail/FernwayDefaults.h"
#include "detail/HttpExchange.h"
#include "detail/Utf8Prefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace fernway::CrashReportHarvester {

namespace {

constexpr qsizetype kMaximumBytes = 30720;
constexpr qint64 kMaximumAgeSeconds = 604800; // seven days

std::optional<Report> readReport(const QFileInfo& entry)
{
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    // A file of exactly 30720 bytes is kept whole; the cut starts at one byte more.
    const bool truncated = bytes.size() > kMaximumBytes;
    std::optional<QString> text = detail::strictUtf8(truncated ? detail::wholeCharacterPrefix(bytes, kMaximumBytes) : bytes);
    if (!text || text->isEmpty())
        return std::nullopt;
    // The note comes on top of the limit, and its size is the original one in whole KB: 40960
    // bytes give 40, 31000 give 30.
    if (truncated) {
        *text += QStringLiteral("\n\n[truncated by Fernway \u2014 %1 KB total; binary-image list omitted]").arg(bytes.size() / 1024);
    }
    return Report{entry.fileName(), *text, truncated, entry.lastModified().toUTC()};
}

} // namespace

QString reportsFolder()
{
    // A relative XDG_STATE_HOME is treated like an unset one, as the folder would otherwise depend
    // on the working directory.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("/DiagnosticReports");
}

std::optional<Report> latestReport(const QString& folder, const QString& processName, const QDateTime& now)
{
    const QDir directory(folder);
    if (!directory.exists())
        return std::nullopt;
    // A report modified exactly at the cut-off still counts, since only earlier ones are skipped.
    const QDateTime cutOff = now.addSecs(-kMaximumAgeSeconds);
    QList<QFileInfo> kept;
    for (const QFileInfo& entry : directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString suffix = entry.suffix().toLower();
        if (suffix != QLatin1String("ips") && suffix != QLatin1String("crash"))
            continue;
        const QString name = entry.fileName();
        // The separator is part of the test, so for process "notes" the file "notes-1.crash"
        // matches and "notesapp-1.crash" does not.
        if (!name.startsWith(processName + QLatin1Char('-')) && !name.startsWith(processName + QLatin1Char('_')))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified < cutOff)
            continue;
        kept << entry;
    }
    // The listing arrives sorted by name and the sort is stable, so reports with equal times stay
    // in name order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    // A newest report that cannot be read must not hide an older one that can.
    for (const QFileInfo& entry : kept) {
        if (auto report = readReport(entry))
            return report;
    }
    return std::nullopt;
}

std::optional<Report> latestReport()
{
    const QString processName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return latestReport(reportsFolder(), processName.isEmpty() ? QCoreApplication::applicationName() : processName);
}

std::optional<Report> peekUnsentReport()
{
    std::optional<Report> report = latestReport();
    if (!report)
        return std::nullopt;
    // Only the newest report is compared: once it is marked, older ones are not offered in its
    // place.
    if (detail::FernwayDefaults::text(kLastHarvestedKey) == report->name)
        return std::nullopt;
    return report;
}

void markSent(const Report& report)
{
    // One key holds one name, so each call replaces the report remembered before.
    detail::FernwayDefaults::setText(kLastHarvestedKey, report.name);
}

std::optional<Report> unsentReport()
{
    std::optional<Report> report = peekUnsentReport();
    if (report)
        markSent(*report);
    return report;
}

} // namespace fernway::CrashReportHarvester
