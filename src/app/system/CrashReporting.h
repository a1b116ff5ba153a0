#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the crash offer needs of the feedback SDK. The SDK implements CrashReportSubmitting;
// until it is built in, the application model hands the offer a stand-in that declines
// every report, so "Report It" opens the crash page instead.
namespace sculptory::app {

// One file sent with a report, as text.
struct CrashAttachment {
    QString name;
    QString text;

    friend bool operator==(const CrashAttachment&, const CrashAttachment&) = default;

    // The file's first `maxBytes` bytes as UTF-8 text (a character cut at the limit is
    // dropped); none when the file cannot be read, is empty or is not UTF-8.
    static std::optional<CrashAttachment> file(const QString& name, const QString& path, qint64 maxBytes);
};

// The SDK's process-wide configuration.
struct FeedbackConfiguration {
    QString appSlug;
    QUrl baseURL; // the feedback service's API
    QString urlScheme;
    std::optional<QUrl> webBaseURL;
    double requestTimeout = 10.0; // seconds

    friend bool operator==(const FeedbackConfiguration&, const FeedbackConfiguration&) = default;
};

class CrashReportSubmitting {
public:
    virtual ~CrashReportSubmitting() = default;
    // Replaces any earlier configuration.
    virtual void configure(const FeedbackConfiguration& configuration) = 0;
    // Sends one crash report with this device's and application's diagnostics. `done`
    // runs once on the GUI thread: true when the service accepted it (HTTP 2xx).
    virtual void submitCrashReport(const QString& message, const std::optional<QString>& email,
                                   const QList<CrashAttachment>& attachments, const std::optional<QString>& flowSlug,
                                   std::function<void(bool accepted)> done) = 0;
};

// The stand-in while no SDK is built in: nothing is sent, every report is declined.
class DecliningCrashReporter : public CrashReportSubmitting {
public:
    void configure(const FeedbackConfiguration&) override {}
    void submitCrashReport(const QString&, const std::optional<QString>&, const QList<CrashAttachment>&,
                           const std::optional<QString>&, std::function<void(bool)> done) override
    {
        done(false);
    }
};

} // namespace sculptory::app
