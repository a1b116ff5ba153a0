/*
 * Runs the crash report offer from a report file on disk to the submitted message. A scan finds
 * the file and raises an alert over a plain window, a click on its button hands the report to a
 * recording submitter, and a second scan must stay silent. The alert comes and goes some time
 * after the calls, so the test polls for it.
 */
#include "app/system/CrashReportOffer.h"
#include "app/system/CrashReporting.h"
#include "ui/shell/CrashOfferAlert.h"

#include "ShellFixture.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>
#include <QWidget>

namespace sculptory::testing {
namespace {

// Takes the place of the real submitter: it keeps the message and reports success at once, before
// the call returns.
struct RecordingSubmitter : app::CrashReportSubmitting {
    // Not owned. The list must outlive the submitter, and has to be set before the first
    // submission.
    QStringList* messages = nullptr;
    void configure(const app::FeedbackConfiguration&) override {}
    void submitCrashReport(const QString& message, const std::optional<QString>&,
                           const QList<app::CrashAttachment>&, const std::optional<QString>&,
                           std::function<void(bool)> done) override
    {
        messages->append(message);
        done(true);
    }
};

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

using CrashOfferAlertTest = ShellFixture;

// A report the previous run left is offered once, in the alert's own words; "Report It"
// sends it and closes the alert, and the next start does not offer it again.
TEST_F(CrashOfferAlertTest, OffersThePreviousRunsReportOnceAndSendsItOnReportIt)
{
    app::AppModel& appModel = makeModel();
    // The cutoff lies a minute back, so the file written next is newer than it.
    appModel.settings().setCrashScanCutoff(double(QDateTime::currentDateTime().addSecs(-60).toSecsSinceEpoch()));
    temp.writeFile("support/Crash Reports/Sculptory-2026-12-16-101500.ips", "Sculptory crashed");

    QWidget window;
    window.resize(600, 400);
    window.show();
    QStringList sent;
    auto submitter = std::make_unique<RecordingSubmitter>();
    // Set before the move, since the offer owns the submitter afterwards.
    submitter->messages = &sent;
    ui::CrashOfferAlert offer(appModel, &window, std::move(submitter));
    offer.scan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer.alert() != nullptr; }, 5000));
    QMessageBox* alert = offer.alert();
    EXPECT_EQ(alert->text(), "Sculptory had a problem last time");
    EXPECT_TRUE(alert->informativeText().startsWith("A crash report from a previous session was found (Sculptory)."));
    for (const char* label : {"Report It", "Email Instead…", "Not Now"})
        EXPECT_TRUE(buttonNamed(alert, label)) << label;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    saveShellScreenshot(*alert, "14-crash-offer");

    buttonNamed(alert, "Report It")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offer.alert() == nullptr; }, 2000));
    EXPECT_FALSE(offer.offer().isOffering());

    // The next scan finds nothing new: no alert.
    offer.scan();
    // An alert that never comes cannot be polled for, so the test allows a fixed time for one to
    // appear.
    QTest::qWait(300);
    EXPECT_EQ(offer.alert(), nullptr);
    EXPECT_EQ(sent.size(), 1);
}

} // namespace
} // namespace sculptory::testing
