#pragma once

#include "app/system/CrashReporting.h"

namespace sculptory::app {

// Sends crash reports through the feedback SDK's crash-report flow, with this machine's and
// the application's diagnostics. The request runs on a worker thread; `done` comes back on
// the GUI thread.
class FernwayCrashReporter : public CrashReportSubmitting {
public:
    void configure(const FeedbackConfiguration& configuration) override;
    void submitCrashReport(const QString& message, const std::optional<QString>& email,
                           const QList<CrashAttachment>& attachments, const std::optional<QString>& flowSlug,
                           std::function<void(bool accepted)> done) override;
};

} // namespace sculptory::app
