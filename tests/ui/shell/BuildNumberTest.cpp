// The build number About shows: the commit count of the source's own git history, a
// packager's number when one is given, and 0 for sources outside git.

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs cmake/BuildNumber.cmake for `source` and returns the number the header it writes defines.
QString buildNumberFor(const QString& source, const QString& header, const QString& override = {})
{
    QProcess cmake;
    cmake.start("cmake", {"-DSOURCE_DIR=" + source, "-DOUTPUT=" + header, "-DOVERRIDE=" + override, "-P",
                          sculptory::testing::sourcePath("cmake/BuildNumber.cmake")});
    if (!cmake.waitForFinished(60000) || cmake.exitCode() != 0)
        return "failed: " + QString::fromUtf8(cmake.readAllStandardError());
    QFile file(header);
    if (!file.open(QIODevice::ReadOnly))
        return "no header";
    const QString text = QString::fromUtf8(file.readAll());
    const QString marker = "#define SCULPTORY_BUILD_NUMBER \"";
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? "no definition" : text.mid(at + marker.size()).section('"', 0, 0);
}

} // namespace

TEST(BuildNumber, CountsTheCommitsOfTheSourcesOwnHistory)
{
    sculptory::testing::TempDir temp;
    QProcess git;
    git.start("git", {"-C", sculptory::testing::sourcePath(), "rev-list", "--count", "HEAD"});
    ASSERT_TRUE(git.waitForFinished(60000));
    const QString count = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
    if (git.exitCode() != 0 || count.isEmpty())
        GTEST_SKIP() << "the sources are not a git checkout";
    EXPECT_EQ(buildNumberFor(sculptory::testing::sourcePath(), temp.filePath("a.h")), count);
    EXPECT_EQ(buildNumberFor(sculptory::testing::sourcePath(), temp.filePath("b.h"), "512"), "512") << "a packager's number wins";
    EXPECT_EQ(buildNumberFor(sculptory::testing::sourcePath(), temp.filePath("c.h"), "soon"), count) << "only a number is taken";
    EXPECT_EQ(buildNumberFor(temp.makeDir("tarball"), temp.filePath("d.h")), "0") << "sources outside git";
}
