/*
 * Passes feedback settings to the SDK and moves each report submission off the calling thread. The
 * worker uses its own captured copies of the report, then queues the outcome to the application
 * object's thread.
 */
#include "app/system/FernwayCrashReporter.h"

#include "CrashReportFlow.h"
#include "Kinloop.h"
#include "core/LongWorkPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace sculptory::app {

void FernwayCrashReporter::configure(const FeedbackConfiguration& configuration)
{
    fernway::Kinloop::configure(fernway::KinloopConfig{configuration.appSlug, configuration.baseURL,
                                                       configuration.urlScheme, configuration.webBaseURL,
                                                       configuration.requestTimeout});
}

// `done` is called without a check, so it must hold a callable.
void FernwayCrashReporter::submitCrashReport(const QString& message, const std::optional<QString>& email,
                                             const QList<CrashAttachment>& attachments,
                                             const std::optional<QString>& flowSlug, std::function<void(bool)> done)
{
    QList<fernway::CrashAttachment> sent;
    for (const CrashAttachment& attachment : attachments)
        sent.append({attachment.name, attachment.text});
    // The SDK call's result tests true on failure, hence the negation. The queued call runs once
    // the application's event loop gets to it.
    core::longWorkPool()->start([message, email, sent, flowSlug, done = std::move(done)] {
        const bool accepted =
            !fernway::Kinloop::submitCrashReport(message, email, fernway::CrashDiagnostics::current(), sent, flowSlug);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, accepted] { done(accepted); }, Qt::QueuedConnection);
    });
}

} // namespace sculptory::app
