#pragma once

#include "app/system/CrashReporting.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QMessageBox;
class QWidget;

namespace sculptory::app {
class AppModel;
class CrashMail;
class CrashReportOffer;
class DesktopFileReveal;
} // namespace sculptory::app

namespace sculptory::ui {

// The offer, at a start after a crash, to report it: scans for the previous run's crash
// reports (off the GUI thread) and, when there are any, asks through an alert on `window`
// whether to send them through the feedback service, draft an e-mail, or not now. Nothing is
// sent without a click.
class CrashOfferAlert : public QObject {
    Q_OBJECT

public:
    // `submitter` sends reports; the feedback SDK's crash flow when null.
    CrashOfferAlert(app::AppModel& model, QWidget* window, std::unique_ptr<app::CrashReportSubmitting> submitter = {});
    ~CrashOfferAlert() override;

    void scan();
    QMessageBox* alert() const { return m_alert; }
    app::CrashReportOffer& offer() const { return *m_offer; }

private:
    void showAlert();

    QWidget* m_window;
    std::unique_ptr<app::CrashReportSubmitting> m_submitter;
    app::DesktopFileReveal* m_reveal;
    app::CrashMail* m_mail;
    app::CrashReportOffer* m_offer;
    QPointer<QMessageBox> m_alert;
};

} // namespace sculptory::ui
