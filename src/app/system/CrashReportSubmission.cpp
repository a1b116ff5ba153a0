#include "app/system/CrashReportSubmission.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace sculptory::app {

std::optional<CrashAttachment> CrashAttachment::file(const QString& name, const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(maxBytes);
    if (head.isEmpty())
        return std::nullopt;
    // A character whose bytes run past the limit stays in the decoder unfinished and is
    // left out; only bytes that are not UTF-8 at all count as a failure.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(head);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return CrashAttachment{name, text};
}

namespace CrashReportSubmission {

namespace {
// The SDK is configured at most once per process; touched on the GUI thread only.
bool g_configured = false;
} // namespace

QString message(const QList<CrashFinding>& findings, const QString& version)
{
    QStringList names;
    for (const CrashFinding& finding : findings.mid(0, kMaxReports))
        names.append(finding.processName);
    return QStringLiteral("Crash report from a previous session (") + names.join(QStringLiteral(", "))
           + QStringLiteral("), sent from Sculptory ") + version + QLatin1Char('.');
}

QList<CrashAttachment> attachments(const QList<CrashFinding>& findings)
{
    QList<CrashAttachment> attachments;
    for (const CrashFinding& finding : findings.mid(0, kMaxReports)) {
        if (auto attachment = CrashAttachment::file(QFileInfo(finding.path).fileName(), finding.path, kMaxAttachmentBytes))
            attachments.append(std::move(*attachment));
    }
    return attachments;
}

void submit(const QList<CrashFinding>& findings, const QString& version, const QUrl& apiBaseURL,
            CrashReportSubmitting& submitter, std::function<void(bool accepted)> done)
{
    if (findings.isEmpty()) {
        done(false);
        return;
    }
    if (!g_configured) {
        submitter.configure({QStringLiteral("sculptory"), apiBaseURL, QStringLiteral("sculptory"), std::nullopt, 10.0});
        g_configured = true;
    }
    const QList<CrashAttachment> files = attachments(findings);
    if (files.isEmpty()) {
        done(false);
        return;
    }
    submitter.submitCrashReport(message(findings, version), std::nullopt, files, std::nullopt, std::move(done));
}

} // namespace CrashReportSubmission

} // namespace sculptory::app
