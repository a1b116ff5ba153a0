#pragma once

#include "FormFlow.h"
#include "FormRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The crash-report flow: the published crash-report form, the submission of a report with
// the crash's diagnostics and text attachments, and the links to the crash capture and to
// the host's own crash reports.
namespace fernway {

struct CrashConfig {
    struct Intro {
        QString title, subtitle, messagePlaceholder, submitLabel;
        std::optional<QString> legal;
    };
    struct LogField {
        bool enabled = false;
        std::optional<QString> label, placeholder;
    };
    using EmailField = FormToggle;
    using Success = FormSuccess;
    using Hero = FormHero;

    Intro intro;
    std::optional<LogField> logField;
    std::optional<EmailField> emailField;
    Success success;
    std::optional<QString> colorScheme;
    std::optional<Hero> hero;

    // Nothing when a required key is missing or a key has the wrong kind (`reason` says which).
    static std::optional<CrashConfig> fromJson(const nlohmann::json& json, QString* reason = nullptr);
};

struct CrashForm {
    QString flowSlug;
    FeedbackBrand app;
    CrashConfig config;
};

// The diagnostic values sent with a report; every field may be absent.
struct CrashDiagnostics {
    std::optional<QString> exceptionName, exceptionReason, stackTrace, platform, osVersion, deviceModel, appVersion,
        buildNumber;
    std::optional<QDateTime> crashedAt;

    // This machine's and application's values now, with no crash in them.
    static CrashDiagnostics current();
};

// A text attachment of a report.
struct CrashAttachment {
    QString name;
    QString text;

    friend bool operator==(const CrashAttachment&, const CrashAttachment&) = default;

    // The file's first `maxBytes` bytes as text, a UTF-8 character the limit would split left
    // out; nothing when the file cannot be read, is empty or is not UTF-8.
    static std::optional<CrashAttachment> file(const QString& name, const QString& path, qint64 maxBytes);
};

namespace CrashReportFlow {

extern const FormFlowTexts kTexts;

// The submission body: appSlug, flowSlug when given, message, email when not empty, source
// ("sdk_auto" when the diagnostics name an exception), the diagnostics' fields, crashedAt as
// whole milliseconds since 1970, and the attachments whose text is not empty.
nlohmann::json submitBody(const KinloopConfig& config, const QString& message, const std::optional<QString>& email,
                          const std::optional<CrashDiagnostics>& diagnostics, const QList<CrashAttachment>& attachments,
                          const std::optional<QString>& flowSlug);

} // namespace CrashReportFlow

namespace Kinloop {

// Both block their thread until the answer is in: call them off the GUI thread.
FlowResult<CrashForm> crashReportForm(const std::optional<QString>& flowSlug);
std::optional<FlowError> submitCrashReport(const QString& message, const std::optional<QString>& email,
                                           const std::optional<CrashDiagnostics>& diagnostics,
                                           const QList<CrashAttachment>& attachments,
                                           const std::optional<QString>& flowSlug);

// The crash the capture recorded in an earlier run, or nothing; reading keeps it.
std::optional<CrashDiagnostics> pendingCrash();
void clearPendingCrash();
void enableCrashDetection();

// The newest of the host's crash reports not handed out before, as an attachment; handing
// it out marks it.
std::optional<CrashAttachment> latestSystemCrashReport();

// Sends the pending crash (and, when asked, the newest unsent crash report) with `message`.
// True when the service accepted it; the pending crash is then cleared and the report marked
// as sent. Nothing is marked or cleared when sending fails, so it is offered again.
bool reportPendingCrash(const QString& message, bool includeSystemReport);

} // namespace Kinloop

} // namespace fernway
