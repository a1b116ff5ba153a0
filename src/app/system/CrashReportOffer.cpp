/*
 * Carries crash findings from a background scan to one of three answers by the user. The scan runs
 * on a pool thread and posts its result back to the GUI thread, where it becomes m_findings, the
 * state the alert depends on. Reporting, emailing and dismissing all end with that list empty.
 * Sending is left to CrashReportSubmission and CrashMail.
 */
#include "app/system/CrashReportOffer.h"

#include "app/system/CrashMail.h"
#include "app/system/CrashReportSubmission.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QPointer>
#include <QThreadPool>

namespace sculptory::app {

CrashReportOffer::CrashReportOffer(core::AppSettings& settings, QString crashFolder, CrashReportSubmitting& submitter,
                                   CrashMail& mail, Links links, QString version, QString osVersion,
                                   std::function<bool(const QUrl&)> openUrl, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_crashFolder(std::move(crashFolder)),
      m_submitter(submitter),
      m_mail(mail),
      m_links(std::move(links)),
      m_version(std::move(version)),
      m_osVersion(std::move(osVersion)),
      m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

QString CrashReportOffer::title()
{
    return QStringLiteral("Sculptory had a problem last time");
}

QString CrashReportOffer::message() const
{
    // An empty list has no first element to read, hence the fixed name. Otherwise the first
    // finding is the newest, because the scan sorts that way.
    const QString process = m_findings.isEmpty() ? QStringLiteral("Sculptory") : m_findings.first().processName;
    return QStringLiteral("A crash report from a previous session was found (") + process
           + QStringLiteral("). Report It sends that report so we can fix the crash; Email Instead opens a draft you "
                            "send yourself. Nothing is sent automatically, and your models and photos are never "
                            "included. Disable these offers in Settings \u203A Advanced.");
}

void CrashReportOffer::scanForCrashReports()
{
    if (!m_settings.offerCrashReports())
        return;
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(qint64(m_settings.crashScanCutoff() * 1000.0));
    // The setting holds seconds and Qt counts milliseconds, hence the factor 1000. The old cutoff
    // must be read before this line, or the scan would start from now and miss the reports already
    // there.
    m_settings.setCrashScanCutoff(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);

    // The offer may be destroyed while the scan runs. The worker therefore uses only copies, and
    // the pointer is tested back on the GUI thread.
    QPointer<CrashReportOffer> self(this);
    core::longWorkPool()->start([self, since, folder = m_crashFolder] {
        QList<CrashFinding> found = CrashReportScanner::findReports(since, folder);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, found = std::move(found)] {
                if (!self)
                    return;
                if (!found.isEmpty())
                    self->setFindings(found);
                emit self->scanFinished();
            },
            Qt::QueuedConnection);
    });
}

void CrashReportOffer::reportIt()
{
    // Copied first because the next line empties m_findings, and the submission still needs the
    // list.
    const QList<CrashFinding> findings = m_findings;
    setFindings({});
    QPointer<CrashReportOffer> self(this);
    CrashReportSubmission::submit(findings, m_version, m_links.feedbackAPI, m_submitter, [self](bool accepted) {
        if (!self)
            return;
        if (!accepted)
            self->m_openUrl(self->m_links.crashPage);
        emit self->reportFinished(accepted);
    });
}

void CrashReportOffer::emailInstead()
{
    // The draft is composed before clearing; the other order would hand over an empty list.
    m_mail.compose(m_findings, m_version, m_osVersion, m_links.supportEmail);
    setFindings({});
}

void CrashReportOffer::dismiss()
{
    setFindings({});
}

void CrashReportOffer::setFindings(QList<CrashFinding> findings)
{
    // Dismissing when nothing is offered changes nothing and so emits no signal.
    if (m_findings == findings)
        return;
    m_findings = std::move(findings);
    emit findingsChanged();
}

} // namespace sculptory::app

#include "moc_CrashReportOffer.cpp"
