/*
 * Checks that stored preferences survive in their file with their kinds intact, and that changes
 * are announced only when something has changed. Several tests open a second UserDefaults on the
 * same path, because only a fresh object shows what was really written. The rest cover a damaged
 * file and the removal of all but some named keys.
 */
#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using sculptory::core::UserDefaults;
using sculptory::testing::TempDir;

namespace {

TEST(UserDefaults, ValuesKeepTheirKindAcrossAReload)
{
    TempDir dir;
    const QString path = dir.filePath("config/defaults.json");
    {
        // The writer is gone at the end of this block, so the values below can come only from the
        // file.
        UserDefaults defaults(path);
        defaults.setValue("flag", true);
        defaults.setValue("count", 3);
        defaults.setValue("ratio", 0.5);
        defaults.setValue("name", QStringLiteral("caf\u00E9"));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        defaults.setValue("blob", QByteArray("\x00\x01{}", 4));
        defaults.setValue("list", QVariantList{"a", 2});
        defaults.setValue("map", QVariantMap{{"k", false}});
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.boolValue("flag"), true);
    EXPECT_EQ(reread.integerValue("count"), 3);
    EXPECT_EQ(reread.doubleValue("ratio"), 0.5);
    EXPECT_EQ(reread.stringValue("name"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(reread.dataValue("blob"), QByteArray("\x00\x01{}", 4));
    // The integer was stored as an int and is expected back as a 64-bit number.
    EXPECT_EQ(reread.listValue("list"), (QVariantList{"a", 2LL}));
    EXPECT_EQ(reread.mapValue("map"), (QVariantMap{{"k", false}}));

    // A key read as another kind gives nothing rather than a conversion.
    EXPECT_EQ(reread.boolValue("count"), std::nullopt);
    EXPECT_EQ(reread.stringValue("count"), std::nullopt);
    EXPECT_EQ(reread.integerValue("ratio"), std::nullopt);
    // The one widening allowed: a whole number can be read as a double, 3 as 3.0, while 0.5 above
    // is not read as an integer.
    EXPECT_EQ(reread.doubleValue("count"), 3.0);
    EXPECT_FALSE(reread.value("absent").isValid());
}

TEST(UserDefaults, NotifiesOnlyOnRealChange)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    defaults.setValue("count", 1);
    defaults.setValue("count", 1);
    defaults.setValue("count", 2);
    defaults.remove("count");
    defaults.remove("count");
    // One signal each for setting 1, changing it to 2 and removing it; the repeated set and the
    // second remove are silent.
    EXPECT_EQ(spy.count(), 3);
}

TEST(UserDefaults, AnUnreadableFileStartsEmpty)
{
    TempDir dir;
    // Content that cannot be parsed is treated as no preferences at all, and the next write puts a
    // valid file in its place.
    const QString path = dir.writeFile("defaults.json", "{ not json");
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_TRUE(defaults.setValue("k", "v"));
    // The first object is still alive here, so setValue() itself must have written the file.
    EXPECT_EQ(UserDefaults(path).stringValue("k"), "v");
}

TEST(UserDefaults, RemoveAllExceptKeepsTheNamedKeys)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    defaults.setValue("a", 1);
    defaults.setValue("b", 2);
    defaults.setValue("keep", 3);
    defaults.removeAllExcept({"keep"});
    EXPECT_EQ(UserDefaults(defaults.filePath()).keys(), QStringList{"keep"});
}

} // namespace
