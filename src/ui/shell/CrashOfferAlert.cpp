/*
 * Ties the crash report offer to a message box on one window. The constructor hands the offer its
 * submitter, mail and links, scan starts the search, and the offer's findingsChanged signal opens
 * the box. Each button leads to one call on the offer, and a box that finishes with the offer
 * still standing dismisses it.
 */
#include "ui/shell/CrashOfferAlert.h"

#include "app/AppModel.h"
#include "app/system/CrashMail.h"
#include "app/system/CrashReportOffer.h"
#include "app/system/CrashReportScanner.h"
#include "app/system/FernwayCrashReporter.h"
#include "app/system/FileReveal.h"
#include "app/system/SupportLinks.h"
#include "app/system/SystemInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QPushButton>

namespace sculptory::ui {

// The mail is built from the reveal object, so m_reveal must stay declared before m_mail: members
// are initialised in declaration order. The reveal, mail and offer objects get this object as
// parent, while the submitter belongs to the unique_ptr.
CrashOfferAlert::CrashOfferAlert(app::AppModel& model, QWidget* window,
                                 std::unique_ptr<app::CrashReportSubmitting> submitter)
    : QObject(window)
    , m_window(window)
    , m_submitter(submitter ? std::move(submitter) : std::make_unique<app::FernwayCrashReporter>())
    , m_reveal(new app::DesktopFileReveal(QDBusConnection::sessionBus(), {}, this))
    , m_mail(new app::CrashMail(*m_reveal, {}, QStringLiteral("xdg-email"), this))
{
    const auto& defaults = model.defaults();
    const app::CrashReportOffer::Links links{app::SupportLinks::feedbackAPI(defaults),
                                             app::SupportLinks::crashPage(defaults),
                                             app::SupportLinks::supportEmail(defaults)};
    m_offer = new app::CrashReportOffer(model.settings(),
                                        app::CrashReportScanner::folderIn(model.applicationSupportPath()),
                                        *m_submitter, *m_mail, links, QCoreApplication::applicationVersion(),
                                        app::SystemInfo::osVersionText(), {}, this);
    connect(m_offer, &app::CrashReportOffer::findingsChanged, this, [this] {
        // The signal can come again while the box is up, and the check on m_alert keeps a second
        // box from opening over the first.
        if (m_offer->isOffering() && !m_alert)
            showAlert();
    });
}

CrashOfferAlert::~CrashOfferAlert() = default;

void CrashOfferAlert::scan()
{
    m_offer->scanForCrashReports();
}

void CrashOfferAlert::showAlert()
{
    auto* box = new QMessageBox(m_window);
    m_alert = box;
    box->setObjectName(QStringLiteral("crashOfferAlert"));
    // The box deletes itself on closing, which also clears the QPointer in m_alert, so later
    // findings can open a new box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(app::CrashReportOffer::title());
    box->setInformativeText(m_offer->message());
    QPushButton* report = box->addButton(QStringLiteral("Report It"), QMessageBox::AcceptRole);
    QPushButton* email = box->addButton(QStringLiteral("Email Instead…"), QMessageBox::ActionRole);
    QPushButton* notNow = box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    // Pressing Escape clicks this button, so the key ends in dismiss as well.
    box->setEscapeButton(notNow);
    connect(box, &QMessageBox::buttonClicked, this, [this, report, email](QAbstractButton* clicked) {
        if (clicked == report)
            m_offer->reportIt();
        else if (clicked == email)
            m_offer->emailInstead();
        else
            m_offer->dismiss();
    });
    // Closed any other way: the findings are let go all the same.
    connect(box, &QMessageBox::finished, this, [this] {
        // Checked so that an offer already ended by a button is not dismissed a second time.
        if (m_offer->isOffering())
            m_offer->dismiss();
    });
    // Returns at once, and the answer arrives later through the two connections above.
    box->open();
}

} // namespace sculptory::ui

#include "moc_CrashOfferAlert.cpp"
