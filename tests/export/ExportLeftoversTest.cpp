// What exports cut short leave behind, and the sweep at the next start: partial copies are
// recognised by their exact name, print previews only once they are stale, lighter-copy work
// folders only in a job's versions area, and nothing else is touched.

#include "export/ExportLeftovers.h"

#include "support/FolderListing.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <utime.h>

namespace sculptory::exporting {
namespace {

using testing::TempDir;

// Sets the modification time of a file or a folder.
void setModified(const QString& path, const QDateTime& when)
{
    // utime takes the access time first and the modification time second, in whole seconds; both
    // get the same value. A failed ASSERT leaves only this helper, so the calling test still runs
    // on.
    const struct utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// The name is checked by its rules, not letter by letter: same folder as the target, recognised by
// isPartialFileName, and different on each of two calls. The last point keeps two exports to one
// target from writing into the same partial copy.
TEST(ExportLeftovers, PartialCopiesAreNamedBesideTheirTargetAndRecognised)
{
    const QString path = ExportLeftovers::partialPathFor(QStringLiteral("/exports/Vase turntable 2026-03-14.mp4"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QStringLiteral("/exports"));
    EXPECT_TRUE(ExportLeftovers::isPartialFileName(QFileInfo(path).fileName())) << path.toStdString();
    EXPECT_NE(path, ExportLeftovers::partialPathFor(QStringLiteral("/exports/Vase turntable 2026-03-14.mp4")));

    // A match needs a leading dot, at least one character of name, a dot, eight lower-case
    // hexadecimal digits and the ending ".part". The name may be as short as the "a" of
    // ".a.0123abcd.part".
    const std::pair<const char*, bool> names[] = {
        {".Vase.mp4.0123abcd.part", true},
        {".a.0123abcd.part", true},
        {"Vase.mp4.0123abcd.part", false},   // not hidden: someone else's file
        {".Vase.mp4.0123abc.part", false},   // seven digits
        {".Vase.mp4.0123ABCD.part", false},  // our digits are lower case
        {".Vase.mp4.0123abcd.partial", false},
        {".0123abcd.part", false},           // no name before the digits
        {"Vase.mp4", false},
    };
    for (const auto& [name, partial] : names)
        EXPECT_EQ(ExportLeftovers::isPartialFileName(QString::fromLatin1(name)), partial) << name;
}

// One tree holds leftovers of each kind next to near misses that break a single rule, so a check
// that is dropped or loosened shows up as a wrong count or a missing file. The instant is passed
// to the sweep, which ties the ages set here to the ages it works out.
TEST(ExportLeftovers, TheSweepRemovesOnlyWhatExportsLeftBehind)
{
    TempDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString exports = dir.makeDir(QStringLiteral("exports"));
    const QString asked = dir.makeDir(QStringLiteral("asked"));
    const QString partial = dir.writeFile(QStringLiteral("exports/.Vase turntable.mp4.1a2b3c4d.part"), "half a movie");
    const QString askedPartial = dir.writeFile(QStringLiteral("asked/.Vase.stl.99aa00ff.part"), "half a solid");
    const QString finished = dir.writeFile(QStringLiteral("exports/Vase turntable.mp4"), "a movie");
    const QString lookalike = dir.writeFile(QStringLiteral("exports/.notes.part"), "not ours");
    // An exactly matching name, but one folder down: export folders are not searched recursively.
    const QString nested = dir.writeFile(QStringLiteral("exports/older/.Vase.glb.0000aaaa.part"), "only the folder itself");

    const QString temporary = dir.makeDir(QStringLiteral("tmp"));
    const QString stalePreview = dir.writeFile(QStringLiteral("tmp/printpreview-1234abcd.ply"), "ply");
    const QString freshPreview = dir.writeFile(QStringLiteral("tmp/printpreview-5678abcd.ply"), "ply");
    // Here the folder carries the preview name and the file only lies inside it, so the path kept
    // is the file's while the age is set on its parent.
    const QString staleFolder = dir.writeFile(QStringLiteral("tmp/printpreview-dir/inside.ply"), "ply");
    const QString otherTemporary = dir.writeFile(QStringLiteral("tmp/someone-else.ply"), "ply");
    // Eleven minutes counts as stale and nine does not, so the limit lies between them. The
    // three-day-old file stays because age without the right name is not enough.
    setModified(stalePreview, now.addSecs(-11 * 60));
    // This has to follow the writing of inside.ply, since adding an entry to a folder renews the
    // folder's own modification time.
    setModified(QFileInfo(staleFolder).absolutePath(), now.addSecs(-60 * 60));
    setModified(freshPreview, now.addSecs(-9 * 60));
    setModified(otherTemporary, now.addDays(-3));

    // The first and the last path share the work folder's name; only the one inside "optimized"
    // may go. The middle one is a finished version in the same area and has to stay.
    const QString work = dir.writeFile(QStringLiteral("Jobs/job-a/optimized/.export-simplify-0A1B2C3D/model.usdz"), "usdz");
    const QString version = dir.writeFile(QStringLiteral("Jobs/job-a/optimized/web_app/model.usdz"), "usdz");
    const QString elsewhere = dir.writeFile(QStringLiteral("Jobs/job-b/.export-simplify-0A1B2C3D/model.usdz"), "usdz");

    // The export folder is named twice, the second time with a trailing slash, and "gone" was
    // never created. Neither may disturb the count of two partial copies.
    const ExportLeftovers::Swept swept =
        ExportLeftovers::sweep({exports, asked, exports + QStringLiteral("/"), dir.filePath(QStringLiteral("gone"))},
                               temporary, core::WorkspaceConfig(dir.path()), now);
    EXPECT_EQ(swept.partialFiles, 2);
    // One stale file and one stale folder: a folder counts once and goes with its contents.
    EXPECT_EQ(swept.printPreviews, 2);
    EXPECT_EQ(swept.workFolders, 1);
    for (const QString& gone : {partial, askedPartial, stalePreview, staleFolder, work})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    // The work folder itself has to go, not just the model in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(work).absolutePath()));
    for (const QString& kept : {finished, lookalike, nested, freshPreview, otherTemporary, version, elsewhere})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // Empty arguments and missing folders are passed over.
    const ExportLeftovers::Swept nothing = ExportLeftovers::sweep({}, QString(), std::nullopt, now);
    EXPECT_EQ(nothing.partialFiles + nothing.printPreviews + nothing.workFolders, 0);
}

// Folders from settings that are empty, relative, missing or dangling never stand for the
// working folder, whose own files look like what the sweep removes.
TEST(ExportLeftovers, FoldersThatAreNotThereNeverMeanTheWorkingFolder)
{
    TempDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString home = dir.makeDir(QStringLiteral("home"));
    // One decoy for each kind of leftover. With home as the working folder, any empty or relative
    // path that reached QDir would resolve to it and find these.
    const QString kept[] = {
        dir.writeFile(QStringLiteral("home/.letter.pdf.1a2b3c4d.part"), "a browser download"),
        dir.writeFile(QStringLiteral("home/printpreview-1234abcd.ply"), "ply"),
        dir.writeFile(QStringLiteral("home/job/optimized/.export-simplify-0A1B2C3D/model.usdz"), "usdz"),
    };
    // Made a day old, so that being fresh is not what saves it.
    setModified(kept[1], now.addDays(-1));
    // The link's target is never created, which leaves the link dangling.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("unplugged")), dir.filePath(QStringLiteral("dangling"))));

    // The working folder belongs to the whole process, so it is put back at the end. The loop uses
    // EXPECT only, because an ASSERT there would return before that line.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home));
    for (const QString& folder : {QString(), QStringLiteral("."), dir.filePath(QStringLiteral("unplugged")),
                                  dir.filePath(QStringLiteral("dangling"))}) {
        // The same bad path plays all three parts: export folder, temporary folder and jobs
        // folder.
        core::WorkspaceConfig layout(dir.path());
        layout.jobsPath = folder;
        const ExportLeftovers::Swept swept = ExportLeftovers::sweep({folder}, folder, layout, now);
        EXPECT_EQ(swept.partialFiles + swept.printPreviews + swept.workFolders, 0) << folder.toStdString();
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << folder.toStdString() << " removed " << path.toStdString();
    }
    QDir::setCurrent(previous);
}

// An optimised copy's OBJ, MTL and textures are written as partial copies in its version
// folder; a crash leaves them there, beside the version's finished files.
TEST(ExportLeftovers, PartialCopiesInVersionFoldersGoToo)
{
    TempDir dir;
    // No export or temporary folder is passed below, so these are found through the workspace
    // layout alone. They were written a moment ago and still go: unlike previews, partial copies
    // need no age.
    const QString partials[] = {
        dir.writeFile(QStringLiteral("Jobs/job-a/optimized/web_app/.model.obj.0123abcd.part"), "half"),
        dir.writeFile(QStringLiteral("Jobs/job-a/optimized/simplified_2/.model_0.png.89abcdef.part"), "half"),
    };
    // Only files directly in a version folder qualify, so a matching name one level deeper or in
    // the job folder itself stays.
    const QString kept[] = {
        dir.writeFile(QStringLiteral("Jobs/job-a/optimized/web_app/model.obj"), "whole"),
        dir.writeFile(QStringLiteral("Jobs/job-a/optimized/web_app/deeper/.model.obj.0123abcd.part"), "not a version's own"),
        dir.writeFile(QStringLiteral("Jobs/job-a/.output.glb.0123abcd.part"), "not in a version"),
    };
    const ExportLeftovers::Swept swept = ExportLeftovers::sweep({}, QString(), core::WorkspaceConfig(dir.path()));
    EXPECT_EQ(swept.partialFiles, 2);
    for (const QString& path : partials)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// The jobs folder, or a job's versions area, may lead out of the workspace through a link or
// the layout file: what lies there is never taken for an export's leftover, whatever its name.
TEST(ExportLeftovers, NothingOutsideTheWorkspaceIsTouched)
{
    // The names and depths are chosen so that "Documents" can stand in for a jobs folder and
    // "versions" for a job's versions area. Every file would then match by name, and only its
    // place outside the workspace keeps it.
    TempDir user;
    user.writeFile(QStringLiteral("Documents/job-a/optimized/.export-simplify-0A1B2C3D/model.usdz"), "the user's");
    user.writeFile(QStringLiteral("Documents/job-a/optimized/web_app/.model.obj.0123abcd.part"), "the user's");
    user.writeFile(QStringLiteral("versions/.export-simplify-0A1B2C3D/model.usdz"), "the user's");
    user.writeFile(QStringLiteral("versions/web_app/.model.obj.0123abcd.part"), "the user's");
    const QStringList before = testing::treeListing(user.path());

    // Each case changes one thing, either a link in the workspace or a path in the layout, before
    // the sweep runs.
    const struct {
        const char* label;
        std::function<void(const TempDir& workspace, core::WorkspaceConfig& layout)> lead;
    } cases[] = {
        {"Jobs a link to a folder of the user's",
         [&](const TempDir& workspace, core::WorkspaceConfig&) {
             EXPECT_TRUE(QFile::link(user.filePath(QStringLiteral("Documents")), workspace.filePath(QStringLiteral("Jobs"))));
         }},
        {"jobsPath naming a folder of the user's",
         [&](const TempDir&, core::WorkspaceConfig& layout) { layout.jobsPath = user.filePath(QStringLiteral("Documents")); }},
        {"a job's versions area a link to a folder of the user's",
         [&](const TempDir& workspace, core::WorkspaceConfig&) {
             // Only the job folder is made; its "optimized" entry has to be free for the link.
             workspace.makeDir(QStringLiteral("Jobs/job-b"));
             EXPECT_TRUE(QFile::link(user.filePath(QStringLiteral("versions")),
                                     workspace.filePath(QStringLiteral("Jobs/job-b/optimized"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new workspace for each case, so that a link made by one does not lead the next one out
        // as well.
        TempDir workspace;
        core::WorkspaceConfig layout(workspace.path());
        c.lead(workspace, layout);
        (void)ExportLeftovers::sweep({}, QString(), layout);
        // The listing was taken once, before the first case, so a file lost in one case also fails
        // those after it.
        EXPECT_EQ(testing::treeListing(user.path()), before);
    }
}

} // namespace
} // namespace sculptory::exporting

