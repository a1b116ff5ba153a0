#include "core/LineAccumulator.h"

#include <gtest/gtest.h>

using sculptory::core::LineAccumulator;

namespace {

TEST(LineAccumulator, ReturnsALineOnlyOnceItsLineFeedHasArrived)
{
    LineAccumulator lines;
    EXPECT_EQ(lines.consume("{\"type\":\"job_st"), QStringList());
    EXPECT_EQ(lines.consume("arted\"}\nsecond"), QStringList{"{\"type\":\"job_started\"}"});
    EXPECT_EQ(lines.consume(" half\n\nthird\r\n"), (QStringList{"second half", "", "third\r"}));
    EXPECT_EQ(lines.flush(), QStringList());
}

TEST(LineAccumulator, DecodesACharacterSplitAcrossReadsWhole)
{
    const QByteArray check = QStringLiteral("✓").toUtf8(); // three bytes
    LineAccumulator lines;
    EXPECT_EQ(lines.consume("ok " + check.left(1)), QStringList());
    EXPECT_EQ(lines.consume(check.mid(1) + "\n"), QStringList{QStringLiteral("ok ✓")});
}

TEST(LineAccumulator, TurnsALineThatIsNotUtf8IntoAnEmptyOne)
{
    LineAccumulator lines;
    EXPECT_EQ(lines.consume("bad \xff\xfe\ngood\n"), (QStringList{"", "good"}));
    lines.consume("tail \xc3");
    EXPECT_EQ(lines.flush(), QStringList());
}

TEST(LineAccumulator, FlushGivesTheRestAsOneLastLine)
{
    LineAccumulator lines;
    lines.consume("first\n{\"type\":\"job_finished\"}");
    EXPECT_EQ(lines.flush(), QStringList{"{\"type\":\"job_finished\"}"});
    EXPECT_EQ(lines.flush(), QStringList());
}

} // namespace
