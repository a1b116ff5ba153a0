// A failed run whose message runs over three lines, in the Activity window and in the
// toolbar's popover: every text whole (the message two lines at most, then an ellipsis) and
// every "&" shown as written, in both appearances.

#include "ActivityFixture.h"

#include "support/ClippedText.h"
#include "support/MnemonicText.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/utility/activity/ActivityOverview.h"
#include "ui/utility/activity/ActivityToolbarButton.h"

#include <gmock/gmock.h>

namespace sculptory::testing {
namespace {

using ::testing::IsEmpty;

class ActivityClipping : public ActivityFixture {};

TEST_F(ActivityClipping, AFailedRunsLongMessageFitsTheWindowAndThePopover)
{
    configureWorkspace();
    const QString failure = QStringLiteral(
        "The texture pass stopped: the atlas for this mesh would need 16,384 pixels a side.\n"
        "Lower the detail in the editor, or pick Fast, and try again.\n"
        "The shape was kept in the job folder.");
    start({{"STAGE_TICKS", "2"}, {"STAGE_TICK", "0.02"}, {"STAGE_FAIL", failure}});
    enqueue("Vase");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().sessionFinished().size() == 1; }, 20000));
    ASSERT_EQ(model->coordinator().sessionFinished().front().status, core::JobStatus::failed);
    settle(300);

    ui::ActivityOverview window(*model, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    inBothAppearances([&](bool dark) {
        settle();
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_THAT(clippedTexts(window), IsEmpty());
        EXPECT_THAT(eatenAmpersands(window), IsEmpty());
        saveViewScreenshot(window, "utility", "activity-failed-long");
    });
    // What is cut with the ellipsis is the tooltip's to show whole.
    auto* message = child<ui::ClampedLabel>(child(&window, "finishedRow"), "subtitle");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->fullText(), failure);

    QWidget toolbar;
    auto* button = new ui::ActivityToolbarButton(*model, &toolbar);
    toolbar.resize(200, 40);
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    inBothAppearances([&](bool dark) {
        button->click();
        ASSERT_TRUE(button->popover());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
        settle();
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_THAT(clippedTexts(*button->popover()), IsEmpty());
        EXPECT_THAT(eatenAmpersands(*button->popover()), IsEmpty());
        saveViewScreenshot(*button->popover(), "utility", "activity-popover-failed-long");
        button->popover()->close();
        settle();
    });
}

} // namespace
} // namespace sculptory::testing
