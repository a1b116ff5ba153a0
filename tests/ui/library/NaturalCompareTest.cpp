#include "ui/library/NaturalCompare.h"

#include <gtest/gtest.h>

using sculptory::ui::library::naturalCompare;

TEST(NaturalCompare, OrdersLikeAFileManager)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"model 2", "Model 10", -1},   // digits by value, case ignored
        {"Model 10", "model 2", 1},
        {"same", "Same", 0},           // case alone makes no difference
        {"file007", "file7", 0},       // leading zeros do not count
        {"file7", "file08", -1},
        {"a", "a1", -1},               // a prefix sorts first
        {"Apple", "banana", -1},
        {"Zebra", "apple", 1},         // case-insensitive: z after a
        {"x99999999999999999999999", "x100000000000000000000000", -1}, // longer than any integer
        {"", "a", -1},
        {"ÉCOLE", "école", 0},         // letters beyond ASCII fold too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}
