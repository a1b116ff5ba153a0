/*
 * Checks the lenient readings of a stored value, which turn other kinds into a boolean or a text
 * where that makes sense. Each value is stored through UserDefaults and read back from the same
 * object, so these tests are about conversion, not about the file.
 */
#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using sculptory::core::UserDefaults;
using sculptory::testing::TempDir;

namespace {

TEST(UserDefaultsReading, BooleanReadingOfEveryKind)
{
    struct Case {
        const char* name;
        QVariant stored;
        bool expected;
    };
    // Text counts as true for YES, true or a number other than zero, with leading spaces, sign and
    // zeros passed over: "-007" comes down to 7, while "000" leaves nothing but zero. Lists and
    // bytes are false whatever they hold.
    const Case cases[] = {
        {"absent", QVariant(), false},
        {"true", true, true},
        {"false", false, false},
        {"non-zero integer", 2, true},
        {"zero", 0, false},
        {"fraction", 0.25, true},
        {"YES", "YES", true},
        {"true text", " true", true},
        {"digit", "7", true},
        {"signed, padded number", "-007", true},
        {"zero text", "000", false},
        {"no", "no", false},
        {"false text", "false", false},
        {"empty text", "", false},
        {"list", QVariantList{true}, false},
        {"data", QByteArray("1"), false},
    };
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The invalid QVariant of the first case stands for a key with no value.
        defaults.setValue("key", c.stored);
        EXPECT_EQ(defaults.boolReading("key"), c.expected);
    }
}

TEST(UserDefaultsReading, StringReadingTakesTextAndNumbers)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    defaults.setValue("text", "Glass");
    defaults.setValue("integer", 42);
    defaults.setValue("double", 0.5);
    // Written without a fraction, so 3.0 reads as "3".
    defaults.setValue("whole double", 3.0);
    defaults.setValue("flag", true);
    defaults.setValue("map", QVariantMap{{"a", "b"}});
    EXPECT_EQ(defaults.stringReading("text"), "Glass");
    EXPECT_EQ(defaults.stringReading("integer"), "42");
    EXPECT_EQ(defaults.stringReading("double"), "0.5");
    EXPECT_EQ(defaults.stringReading("whole double"), "3");
    // A boolean gives nothing, not "true" or "1", although numbers are turned into text.
    EXPECT_EQ(defaults.stringReading("flag"), std::nullopt);
    EXPECT_EQ(defaults.stringReading("map"), std::nullopt);
    EXPECT_EQ(defaults.stringReading("absent"), std::nullopt);
}

} // namespace
