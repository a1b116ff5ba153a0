/*
 * Reads the published crash form into a config, builds the JSON body of a submission, and links
 * both to the crash capture and the host's own crash reports. Fetching and sending go through
 * FormFlow with this flow's texts, and submitBody supplies the body once a KinloopConfig is at
 * hand. reportPendingCrash ties the parts together: it reads the pending crash and the newest
 * unsent report, submits them, and only after success clears the one and marks the other.
 */
#include "CrashReportFlow.h"

#include "CrashDeviceInfo.h"
#include "CrashMonitor.h"
#include "CrashReportHarvester.h"
#include "detail/HttpExchange.h"
#include "detail/RecordReader.h"
#include "detail/Utf8Prefix.h"

#include <QFile>

#include <cmath>

namespace fernway {

const FormFlowTexts CrashReportFlow::kTexts = {"api/public/crash", "Crash report request failed (",
                                               "Couldn't read the crash flow config: ",
                                               "This crash flow isn't published yet."};


// Each section has its own reader, all sharing `reason`, and a failed section ends the parse at
// once, so the caller gets a full config or nothing.
std::optional<CrashConfig> CrashConfig::fromJson(const nlohmann::json& json, QString* reason)
{
    detail::RecordReader config(json, reason);
    CrashConfig result;
    {
        detail::RecordReader intro(config.required("intro"), reason);
        // Values match Intro's members by position. The first four are plain strings, so swapping
        // two of them would still compile.
        result.intro = {intro.text("title"), intro.text("subtitle"), intro.text("messagePlaceholder"),
                        intro.text("submitLabel"), intro.optionalText("legal")};
        if (!intro.ok())
            return std::nullopt;
    }
    // A form without this key leaves logField empty, which is distinct from a log field that is
    // present with `enabled` false.
    if (const nlohmann::json* value = config.present("logField")) {
        detail::RecordReader log(*value, reason);
        result.logField = LogField{log.boolean("enabled"), log.optionalText("label"), log.optionalText("placeholder")};
        if (!log.ok())
            return std::nullopt;
    }
    // readToggle's outcome is not tested on its own: `ok` carries it into readSharedTail, whose
    // result decides for both.
    bool ok = true;
    result.emailField = detail::readToggle(config, "emailField", reason, ok);
    if (!detail::readSharedTail(config, result, reason, ok))
        return std::nullopt;
    return result;
}

CrashDiagnostics CrashDiagnostics::current()
{
    CrashDiagnostics diagnostics;
    diagnostics.platform = QString::fromLatin1(CrashDeviceInfo::kPlatform);
    diagnostics.osVersion = CrashDeviceInfo::osVersion();
    diagnostics.deviceModel = CrashDeviceInfo::deviceModel();
    diagnostics.appVersion = CrashDeviceInfo::appVersion();
    diagnostics.buildNumber = CrashDeviceInfo::buildNumber();
    return diagnostics;
}

std::optional<CrashAttachment> CrashAttachment::file(const QString& name, const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The limit applies to the bytes after reading. With `maxBytes` 4, the six bytes of "abc…"
    // become "abc", because "…" takes three bytes and only one of them fits.
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    // A cut inside a character drops that character rather than the whole text: logs are
    // full of "·", "…" and "—".
    const std::optional<QString> text = detail::strictUtf8(detail::wholeCharacterPrefix(bytes, qMax<qint64>(0, maxBytes)));
    // A limit of zero or less, or one smaller than the first character, leaves no text, which
    // counts as no attachment.
    if (!text || text->isEmpty())
        return std::nullopt;
    return CrashAttachment{name, *text};
}

nlohmann::json CrashReportFlow::submitBody(const KinloopConfig& config, const QString& message,
                                           const std::optional<QString>& email,
                                           const std::optional<CrashDiagnostics>& diagnostics,
                                           const QList<CrashAttachment>& attachments,
                                           const std::optional<QString>& flowSlug)
{
    // An exception name is what makes a report automatic, so the values of
    // CrashDiagnostics::current(), which sets none, go out as "sdk".
    const bool automatic = diagnostics && diagnostics->exceptionName.has_value();
    nlohmann::json body = FormFlow::bodyBase(config, automatic ? "sdk_auto" : "sdk", flowSlug);
    body["message"] = message.toStdString();
    if (email && !email->isEmpty())
        body["email"] = email->toStdString();
    if (diagnostics) {
        // The table holds pointers into `diagnostics`, so no string is copied before it is needed.
        // An absent field leaves its key out, while a present but empty one is still sent, unlike
        // an empty email.
        const std::pair<const char*, const std::optional<QString>*> fields[] = {
            {"exceptionName", &diagnostics->exceptionName}, {"exceptionReason", &diagnostics->exceptionReason},
            {"stackTrace", &diagnostics->stackTrace},       {"platform", &diagnostics->platform},
            {"osVersion", &diagnostics->osVersion},         {"deviceModel", &diagnostics->deviceModel},
            {"appVersion", &diagnostics->appVersion},       {"buildNumber", &diagnostics->buildNumber},
        };
        for (const auto& [key, value] : fields) {
            if (*value)
                body[key] = (*value)->toStdString();
        }
        if (diagnostics->crashedAt) {
            // Whole milliseconds, the fraction cut off toward zero.
            const double seconds = double(diagnostics->crashedAt->toMSecsSinceEpoch()) / 1000.0;
            body["crashedAt"] = std::int64_t(std::trunc(seconds * 1000.0));
        }
    }
    // Collected apart from the body, so that the "attachments" key appears only when at least one
    // attachment has text.
    nlohmann::json wire = nlohmann::json::array();
    for (const CrashAttachment& attachment : attachments) {
        if (!attachment.text.isEmpty())
            wire.push_back({{"name", attachment.name.toStdString()}, {"content", attachment.text.toStdString()}});
    }
    if (!wire.empty())
        body["attachments"] = std::move(wire);
    return body;
}

FlowResult<CrashForm> Kinloop::crashReportForm(const std::optional<QString>& flowSlug)
{
    return FormFlow::fetchForm<CrashForm, CrashConfig>(CrashReportFlow::kTexts, flowSlug);
}

std::optional<FlowError> Kinloop::submitCrashReport(const QString& message, const std::optional<QString>& email,
                                                    const std::optional<CrashDiagnostics>& diagnostics,
                                                    const QList<CrashAttachment>& attachments,
                                                    const std::optional<QString>& flowSlug)
{
    // The lambda captures the arguments by reference, which holds because the call blocks until
    // the answer is in.
    return FormFlow::submitWith(CrashReportFlow::kTexts, [&](const KinloopConfig& config) {
        return CrashReportFlow::submitBody(config, message, email, diagnostics, attachments, flowSlug);
    });
}

std::optional<CrashDiagnostics> Kinloop::pendingCrash()
{
    const std::optional<PendingCrash> crash = CrashMonitor::load();
    if (!crash)
        return std::nullopt;
    // Positional again: the order must follow CrashDiagnostics' declaration. Platform and version
    // values come from the record, not from this run, so a crash before an update keeps the
    // version it happened in.
    return CrashDiagnostics{crash->exceptionName, crash->exceptionReason, crash->stackTrace,
                            crash->platform,      crash->osVersion,       crash->deviceModel,
                            crash->appVersion,    crash->buildNumber,     crash->crashedAt};
}

void Kinloop::clearPendingCrash()
{
    CrashMonitor::clear();
}

void Kinloop::enableCrashDetection()
{
    CrashMonitor::install();
}

std::optional<CrashAttachment> Kinloop::latestSystemCrashReport()
{
    // unsentReport marks the report as it hands it out, so reportPendingCrash will not pick up the
    // same one afterwards.
    const std::optional<CrashReportHarvester::Report> report = CrashReportHarvester::unsentReport();
    if (!report)
        return std::nullopt;
    return CrashAttachment{report->name, report->text};
}

bool Kinloop::reportPendingCrash(const QString& message, bool includeSystemReport)
{
    const std::optional<CrashDiagnostics> pending = pendingCrash();
    // The report is marked only once the service has taken it: a failed submission offers
    // it again next time.
    const std::optional<CrashReportHarvester::Report> report =
        includeSystemReport ? CrashReportHarvester::peekUnsentReport() : std::nullopt;
    // Either source alone is enough to send. False here means there was nothing to report, and
    // callers cannot tell it from a failed submission.
    if (!pending && !report)
        return false;
    QList<CrashAttachment> attachments;
    if (report)
        attachments << CrashAttachment{report->name, report->text};
    // The result is an error, so a filled optional means failure. With only a host report to send,
    // the diagnostics describe the current run.
    if (submitCrashReport(message, std::nullopt, pending ? pending : CrashDiagnostics::current(), attachments,
                          std::nullopt))
        return false;
    if (pending)
        CrashMonitor::clear();
    if (report)
        CrashReportHarvester::markSent(*report);
    return true;
}

} // namespace fernway
