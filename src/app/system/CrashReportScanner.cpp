/*
 * Selects crash reports by name, then by modification time, and for names starting with "Python"
 * by content as well. The tests run in that order, so a file is opened only when its name and time
 * already fit. The survivors are sorted at the end.
 */
#include "app/system/CrashReportScanner.h"

#include "core/ExistingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace sculptory::app::CrashReportScanner {

namespace {

bool carriesMarker(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The marker has to lie wholly inside the window: its 17 bytes must start at offset 8175 or
    // earlier to be found.
    const QByteArray head = file.read(kMarkerWindow);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(head);
    // A multi-byte character cut at the window's end is not a decoding failure.
    if (decoder.hasError())
        return false;
    return text.contains(kApplicationMarker);
}

} // namespace

QString folderIn(const QString& applicationSupportPath)
{
    return QDir(applicationSupportPath).filePath(QStringLiteral("Crash Reports"));
}

QList<CrashFinding> findReports(const QDateTime& since, const QString& folder)
{
    QList<CrashFinding> findings;
    const std::optional<QString> existing = core::ExistingFolder::canonical(folder);
    if (!existing)
        return findings; // "" would be the working folder
    const QDir directory(*existing);
    const QStringList names = directory.entryList(QDir::Files | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        if (!name.endsWith(kReportSuffix))
            continue;
        const bool application = name.startsWith(QLatin1String("Sculptory"));
        if (!application && !name.startsWith(QLatin1String("Python")))
            continue;
        const QString path = directory.filePath(name);
        const QDateTime modified = QFileInfo(path).lastModified();
        // A file stamped exactly at the cutoff is left out, as is one without a readable time.
        if (!modified.isValid() || modified <= since)
            continue;
        if (!application && !carriesMarker(path))
            continue;
        findings.append({path, application ? QStringLiteral("Sculptory") : QStringLiteral("Engine (Python)"), modified});
    }
    // Newest first is relied on elsewhere: the offer names the first finding and a submission
    // takes the first three. Times 10:00, 12:00, 11:00 come out as 12:00, 11:00, 10:00.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CrashFinding& a, const CrashFinding& b) { return a.date > b.date; });
    return findings;
}

} // namespace sculptory::app::CrashReportScanner
