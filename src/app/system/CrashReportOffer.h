#pragma once

#include "app/system/CrashReportScanner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace sculptory::core {
class AppSettings;
}

namespace sculptory::app {

class CrashMail;
class CrashReportSubmitting;

// The offer, at a launch after a crash, to report it. The main window's root view calls
// scanForCrashReports() when it is shown (after onboarding, and only when no What's New is
// due) and shows its alert while `findings` is not empty, with title(), message() and the
// buttons "Report It", "Email Instead…" and "Not Now". Every button, and any other
// dismissal, empties the findings; nothing is sent without a click.
//
// Each report is offered at most once: every scan moves the stored cutoff to the moment of
// the scan, before reading anything. Lives on the GUI thread.
class CrashReportOffer : public QObject {
    Q_OBJECT

public:
    struct Links {
        QUrl feedbackAPI;     // the SDK's base URL
        QUrl crashPage;       // opened when a report cannot be sent
        QString supportEmail; // receives "Email Instead" drafts
    };

    CrashReportOffer(core::AppSettings& settings, QString crashFolder, CrashReportSubmitting& submitter, CrashMail& mail,
                     Links links, QString version, QString osVersion, std::function<bool(const QUrl&)> openUrl = {},
                     QObject* parent = nullptr);

    const QList<CrashFinding>& findings() const { return m_findings; }
    bool isOffering() const { return !m_findings.isEmpty(); }

    static QString title();
    // Names the newest report's process.
    QString message() const;

    // Nothing when the user turned the offers off (the cutoff then stays, so turning them
    // on later covers everything written since the last scan). Otherwise stores now as the
    // cutoff and scans off the GUI thread for reports written after the old one.
    void scanForCrashReports();

    // "Report It": sends the three newest through the SDK; opens the crash page when that
    // fails or nothing could be attached.
    void reportIt();
    // "Email Instead…": a draft about every finding.
    void emailInstead();
    // "Not Now", or the alert dismissed in any other way.
    void dismiss();

signals:
    void findingsChanged();
    // A scan has come back (with or without findings).
    void scanFinished();
    // A submission has come back; `accepted` false means the crash page was opened.
    void reportFinished(bool accepted);

private:
    void setFindings(QList<CrashFinding> findings);

    core::AppSettings& m_settings;
    QString m_crashFolder;
    CrashReportSubmitting& m_submitter;
    CrashMail& m_mail;
    Links m_links;
    QString m_version;
    QString m_osVersion;
    std::function<bool(const QUrl&)> m_openUrl;
    QList<CrashFinding> m_findings;
};

} // namespace sculptory::app
