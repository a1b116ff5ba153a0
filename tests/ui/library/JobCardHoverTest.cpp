// The card's hover look eases in on the card entered and out on the card left; with less
// motion it switches at once.

#include "ui/library/JobCardDelegate.h"
#include "ui/theme/MotionPreference.h"

#include <QTest>

#include <gtest/gtest.h>

namespace sculptory::ui::library {
namespace {

TEST(JobCardHover, EasesBetweenCardsUnlessMotionIsReduced)
{
    JobCardDelegate cards;
    for (const bool reduce : {true, false}) {
        SCOPED_TRACE(reduce ? "less motion" : "motion");
        MotionPreference::instance().setReduceMotion(reduce);
        cards.setHover(3);
        cards.setHover(5);
        if (reduce) {
            EXPECT_FALSE(cards.isHoverMoving());
            EXPECT_EQ(cards.hoverAmount(5), 1.0);
            EXPECT_EQ(cards.hoverAmount(3), 0.0);
        }
        for (int row : {3, 5, 7}) {
            EXPECT_GE(cards.hoverAmount(row), 0.0);
            EXPECT_LE(cards.hoverAmount(row), 1.0);
        }
        EXPECT_EQ(cards.hoverAmount(7), 0.0) << "a card never hovered shows nothing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cards.isHoverMoving(); }, 5000));
        EXPECT_EQ(cards.hoverAmount(5), 1.0);
        EXPECT_EQ(cards.hoverAmount(3), 0.0);
        cards.setHover(-1);
    }
    MotionPreference::instance().setReduceMotion(false);
}

} // namespace
} // namespace sculptory::ui::library
