#include "ui/shell/ViewSlots.h"
#include "ui/shell/WhatsNewOffer.h"

#include "ShellFixture.h"

#include <QDialog>
#include <QWidget>

namespace sculptory::testing {
namespace {

// Stands in for the utility area's sheet: notes exist for every version but "2.0.0".
class WhatsNewOfferTest : public ShellFixture {
protected:
    WhatsNewOfferTest()
        : m_saved(ui::viewSlots().whatsNewSheet)
    {
        ui::viewSlots().whatsNewSheet = [this](app::AppModel&, const QString& lastSeen, QWidget* window) -> QDialog* {
            asked.append(lastSeen);
            return lastSeen == "2.0.0" ? nullptr : new QDialog(window);
        };
    }
    ~WhatsNewOfferTest() override { ui::viewSlots().whatsNewSheet = m_saved; }

    QStringList asked;

private:
    decltype(ui::ViewSlots::whatsNewSheet) m_saved;
};

// What the start-up does for each version last seen, and what is recorded after the sheet.
TEST_F(WhatsNewOfferTest, ShowsTheSheetOncePerNewVersionAndRecordsItOnlyOnContinue)
{
    app::AppModel& appModel = makeModel();
    QWidget window;
    window.show();

    struct Case {
        const char* lastSeen;
        bool sheetShown;
        const char* seenAfterwards; // before the sheet is answered
    };
    for (const Case& c : {Case{"2.1.0", false, "2.1.0"}, Case{"2.0.0", false, "2.1.0"}, Case{"", true, ""},
                          Case{"1.9.0", true, "1.9.0"}}) {
        SCOPED_TRACE(c.lastSeen);
        appModel.settings().setLastSeenVersion(c.lastSeen);
        ui::WhatsNewOffer offer(appModel, "2.1.0", &window);
        int continued = 0;
        EXPECT_EQ(offer.present([&] { ++continued; }), c.sheetShown);
        EXPECT_EQ(offer.sheet() != nullptr, c.sheetShown);
        EXPECT_EQ(appModel.settings().lastSeenVersion(), c.seenAfterwards);
        EXPECT_EQ(continued, 0);
        if (offer.sheet())
            offer.sheet()->reject();
    }
    // The running version is not even looked up.
    EXPECT_EQ(asked, (QStringList{"2.0.0", "", "1.9.0"}));
}

TEST_F(WhatsNewOfferTest, ContinueRecordsTheVersionAndRunsWhatWaitedWhileAnyOtherCloseDoesNeither)
{
    app::AppModel& appModel = makeModel();
    QWidget window;
    window.show();
    appModel.settings().setLastSeenVersion("1.9.0");
    ui::WhatsNewOffer offer(appModel, "2.1.0", &window);

    int continued = 0;
    ASSERT_TRUE(offer.present([&] { ++continued; }));
    QDialog* first = offer.sheet();
    // Asked again while it shows (another screen change): the same sheet, no second one.
    EXPECT_TRUE(offer.present([&] { continued += 100; }));
    EXPECT_EQ(offer.sheet(), first);
    first->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer.sheet() == nullptr; }, 2000));
    EXPECT_EQ(appModel.settings().lastSeenVersion(), "1.9.0");
    EXPECT_EQ(continued, 0);

    // The next start shows it again; Continue records the version and runs the crash scan's turn.
    ASSERT_TRUE(offer.present([&] { ++continued; }));
    offer.sheet()->accept();
    EXPECT_EQ(appModel.settings().lastSeenVersion(), "2.1.0");
    EXPECT_EQ(continued, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer.sheet() == nullptr; }, 2000));
    EXPECT_FALSE(offer.present([&] { ++continued; }));
    EXPECT_EQ(continued, 1);
}

} // namespace
} // namespace sculptory::testing
