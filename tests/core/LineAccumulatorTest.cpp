/*
 * Feeds byte chunks to a line splitter and checks which lines come out. Bytes wait inside it until
 * a line feed completes their line, consume returns the lines finished by that chunk, and flush
 * hands over what is left at the end of the stream.
 */
#include "core/LineAccumulator.h"

#include <gtest/gtest.h>

using sculptory::core::LineAccumulator;

namespace {

TEST(LineAccumulator, ReturnsALineOnlyOnceItsLineFeedHasArrived)
{
    LineAccumulator lines;
    EXPECT_EQ(lines.consume("{\"type\":\"job_st"), QStringList());
    EXPECT_EQ(lines.consume("arted\"}\nsecond"), QStringList{"{\"type\":\"job_started\"}"});
    // An empty line is still a line, and a carriage return stays in the text, since only the line
    // feed is removed.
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

TEST(LineAccumulator, DecodesBytesThatAreNotUtf8LossilyAndKeepsTheirLine)
{
    LineAccumulator lines;
    // A Latin-1 "é" in an error message: the line and its words are kept.
    EXPECT_EQ(lines.consume("RuntimeError: out of memory on caf\xe9\ngood\n"),
              (QStringList{QStringLiteral("RuntimeError: out of memory on caf\uFFFD"), "good"}));
    // 0xC3 opens a two-byte character whose second byte never comes, so only flush can settle it.
    lines.consume("tail \xc3");
    EXPECT_EQ(lines.flush(), QStringList{QStringLiteral("tail \uFFFD")});
}

TEST(LineAccumulator, AnEndlessLineKeepsItsEndWithinTheCap)
{
    LineAccumulator lines;
    // A hundred of these make about 12.5 times the cap, so the oldest bytes must go.
    const QByteArray filler(LineAccumulator::kMaxLineBytes / 8, 'x');
    // Many reads without a line feed, then the cause at the end.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(lines.consume(filler).isEmpty());
    const QStringList done = lines.consume("RuntimeError: out of memory\nnext\n");
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].size(), LineAccumulator::kMaxLineBytes);
    EXPECT_TRUE(done[0].endsWith("xxxRuntimeError: out of memory"));
    EXPECT_EQ(done[1], "next");
}

TEST(LineAccumulator, FlushGivesTheRestAsOneLastLine)
{
    LineAccumulator lines;
    lines.consume("first\n{\"type\":\"job_finished\"}");
    EXPECT_EQ(lines.flush(), QStringList{"{\"type\":\"job_finished\"}"});
    // The first flush emptied the buffer.
    EXPECT_EQ(lines.flush(), QStringList());
}

} // namespace
