/*
 * Moves engine roots between temporary folders and compares the files before and after. The
 * MoverTest cases drive EngineLocationMover through its callbacks and signals, while the
 * EngineMoveSteps cases call the steps themselves. The order matters: preflight, staging of the
 * Engines, Models and HFCache folders by rename or by copy, commit to the final names, then
 * removal of the old copies, so that a stop before the commit can still be undone. Cases that need
 * two file systems use /dev/shm and are skipped when it shares one with the temporary folder.
 */
#include "storage/EngineLocationMover.h"
#include "storage/EngineLocationPlan.h"
#include "storage/EngineMoveSteps.h"
#include "storage/VolumeQueries.h"

#include "core/Formatting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace sculptory;
using namespace sculptory::storage;
using sculptory::testing::TempDir;
using sculptory::testing::readFile;
using Phase = EngineLocationMover::Phase;
namespace Steps = EngineMoveSteps;

namespace {

core::WorkspacePathPolicy lenientPolicy()
{
    // The home folder named here does not exist, so the real home of the account running the tests
    // plays no part. Top-level places such as "/opt" are still refused, as the preflight cases
    // show.
    return core::WorkspacePathPolicy({QStringLiteral("/nonexistent-home"), {}, {}});
}

Steps::PreflightEnvironment environmentWithFree(std::optional<std::int64_t> free)
{
    // The lambda keeps its own copy of free, because the environment is used after this function
    // has returned. An empty optional means the free space is unknown, and that lets a move
    // through.
    return {lenientPolicy(), [free](const QString&) { return free; }, {}};
}

// An engine root with a pack, weights, a hub cache, a link, an executable and a "._" file.
void fillEngineRoot(const QString& root)
{
    const QDir dir(root);
    const auto write = [&dir](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).absolutePath());
        QFile file(dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("Engines/trellis/3.11/bin/python3.11", QByteArray(3000, 'p'));
    QFile::setPermissions(dir.filePath("Engines/trellis/3.11/bin/python3.11"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("Engines/trellis/pack.json", "{\"version\":\"3.11\"}");
    // Shows how a folder travelled: a rename brings this file along, a copy leaves it behind.
    write("Engines/._pack.json", "apple double");
    write("Models/TRELLIS2/model.safetensors", QByteArray(70000, 'm'));
    write("Models/TRELLIS2/.cache/lock", "");
    write("HFCache/hub/models--x/blobs/abc", QByteArray(1000, 'h'));
    // Holds no file, so contents() cannot list it; the cross-volume test looks for it by name.
    QDir().mkpath(dir.filePath("HFCache/hub/empty"));
    // The target is relative and leads to "hub/blobs/abc", where nothing is written. Code that
    // followed the link would find no file, so a move passes only by carrying over the link's own
    // text.
    ASSERT_TRUE(QFile::link("../blobs/abc", dir.filePath("HFCache/hub/models--x/snapshot")));
}

QByteArray linkText(const QString& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink() adds no terminating zero, so the length it returns sets the size of the array. It
    // gives -1 on failure, which becomes an empty array.
    return length < 0 ? QByteArray() : QByteArray(buffer, length);
}

// Every file below `root` with its bytes (a link with its target text).
std::map<QString, QByteArray> contents(const QString& root)
{
    std::map<QString, QByteArray> files;
    for (const auto& [relative, size] : Steps::inventory(root)) {
        const QString path = root + "/" + relative;
        // inventory() gives a link the size -1. Reading it like a file would follow it and lose
        // the target text that has to be compared.
        files[relative] = size < 0 ? linkText(path) : readFile(path);
    }
    return files;
}

struct MoveOutcome {
    Phase phase;
    int finishedCalls = 0;
    QStringList applied;
};

// Runs one move to its end.
MoveOutcome runMove(EngineLocationMover& mover, const QString& source, const QString& destination,
                    EngineLocationMover::BusyCheck busy = [] { return std::nullopt; },
                    EngineLocationMover::Apply apply = [](const QString&) { return core::Done{}; })
{
    MoveOutcome outcome;
    mover.move(source, destination, std::move(busy),
               [&outcome, apply](const QString& destination) {
                   outcome.applied << destination;
                   return apply(destination);
               },
               [&outcome] { ++outcome.finishedCalls; });
    // qWaitFor() keeps the Qt event loop running, so results posted to this thread can arrive. A
    // plain sleep would hold them up until the 30000 ms were over.
    EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.finishedCalls > 0; }, 30000));
    outcome.phase = mover.phase();
    return outcome;
}

class MoverTest : public ::testing::Test {
protected:
    EngineLocationMover::Options options() const { return {lenientPolicy(), {}}; }
    TempDir dir;
};

TEST_F(MoverTest, SameVolumeMoveRenamesEachFolder)
{
    const QString source = dir.filePath("ws");
    fillEngineRoot(source);
    const auto before = contents(source);
    struct stat pack {};
    // The inode number is taken before the move, since the path is gone afterwards. A rename
    // within a file system keeps it, while a copy gets a new one.
    ASSERT_EQ(::stat(QFile::encodeName(source + "/Models/TRELLIS2/model.safetensors").constData(), &pack), 0);
    const QString destination = dir.filePath("fast/Sculptory Engines");

    EngineLocationMover mover(options());
    QList<Phase::Kind> kinds;
    QObject::connect(&mover, &EngineLocationMover::phaseChanged, [&] { kinds << mover.phase().kind; });
    const auto outcome = runMove(mover, source, destination);

    EXPECT_EQ(outcome.phase, Phase::done("Engines moved to " + destination + "."));
    EXPECT_EQ(outcome.finishedCalls, 1);
    EXPECT_EQ(outcome.applied, QStringList{destination});
    // Only the start is fixed by position. How many copying reports follow is left open, though
    // one is expected even when folders are just renamed.
    EXPECT_EQ(kinds.first(), Phase::Kind::measuring);
    EXPECT_TRUE(kinds.contains(Phase::Kind::copying));
    EXPECT_TRUE(kinds.contains(Phase::Kind::finishing));
    for (const QString& name : QStringList{"Engines", "Models", "HFCache"}) {
        EXPECT_FALSE(QFileInfo::exists(source + "/" + name)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination + "/." + name + ".moving"));
    }
    // A rename keeps the very same file, "._" files included.
    struct stat moved {};
    ASSERT_EQ(::stat(QFile::encodeName(destination + "/Models/TRELLIS2/model.safetensors").constData(), &moved), 0);
    EXPECT_EQ(moved.st_ino, pack.st_ino);
    EXPECT_TRUE(QFile::exists(destination + "/Engines/._pack.json"));
    EXPECT_EQ(contents(destination), before);
}

TEST_F(MoverTest, CrossVolumeMoveCopiesVerifiesAndRemovesTheOldCopies)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/sculptory-test-XXXXXX"));
    // On one file system the mover would rename the folders, and the copying would go untested.
    if (!shared.isValid() || VolumeQueries::volumeID(shared.path()) == VolumeQueries::volumeID(dir.path()))
        GTEST_SKIP() << "needs /dev/shm and the temporary folder on two file systems";
    const QString source = shared.path() + "/ws";
    fillEngineRoot(source);
    const auto before = contents(source);
    const QString destination = dir.filePath("drive/Sculptory Engines");

    EngineLocationMover mover(options());
    const auto outcome = runMove(mover, source, destination);
    ASSERT_EQ(outcome.phase, Phase::done("Engines moved to " + destination + "."));

    // File by file: the same paths, sizes, bytes and link targets; no "._" copies.
    std::map<QString, QByteArray> after;
    for (const QString& name : QStringList{"Engines", "Models", "HFCache"})
        for (const auto& [relative, bytes] : contents(destination + "/" + name))
            after[name + "/" + relative] = bytes;
    // The "._" file is taken out of the expected side by hand, because copying leaves it out. The
    // map comparison then fails on a missing, extra or changed file alike.
    std::map<QString, QByteArray> originals;
    for (const auto& [relative, bytes] : before)
        if (!QFileInfo(relative).fileName().startsWith("._"))
            originals[relative] = bytes;
    EXPECT_EQ(after, originals);
    EXPECT_EQ(linkText(destination + "/HFCache/hub/models--x/snapshot"), "../blobs/abc");
    // contents() sees bytes only, so the execute bit needs a check of its own; without it the
    // copied Python could not be started.
    EXPECT_TRUE(QFileInfo(destination + "/Engines/trellis/3.11/bin/python3.11").isExecutable());
    EXPECT_TRUE(QFileInfo(destination + "/HFCache/hub/empty").isDir());
    for (const QString& name : QStringList{"Engines", "Models", "HFCache"}) {
        EXPECT_FALSE(QFileInfo::exists(source + "/" + name)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination + "/." + name + ".moving"));
    }
}

TEST_F(MoverTest, RenameAcrossFileSystemsFallsBackToCopying)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/sculptory-test-XXXXXX"));
    if (!shared.isValid() || VolumeQueries::volumeID(shared.path()) == VolumeQueries::volumeID(dir.path()))
        GTEST_SKIP() << "needs /dev/shm and the temporary folder on two file systems";
    const QString source = shared.path() + "/ws";
    fillEngineRoot(source);
    const QString destination = dir.makeDir("dest");

    // Told the places share a volume, staging meets EXDEV and copies instead.
    Steps::StagedFolders staged;
    std::atomic<bool> cancelled{false};
    ASSERT_EQ(Steps::stage(source, destination, true, [](std::int64_t) {}, cancelled, staged), std::nullopt);
    EXPECT_TRUE(staged.renamed.isEmpty());
    // The record states what was done, not what was asked for: the call said the volume was
    // shared, yet the folders count as copied. removeOld() is handed this record along with the
    // source.
    EXPECT_EQ(staged.copied, (QStringList{"Engines", "Models", "HFCache"}));
    ASSERT_EQ(Steps::commit(destination), std::nullopt);
    // Comes after commit(), so the old folders go only once the new ones stand under their final
    // names.
    EXPECT_EQ(Steps::removeOld(source, staged), std::nullopt);
    EXPECT_TRUE(QFile::exists(destination + "/Models/TRELLIS2/model.safetensors"));
    EXPECT_FALSE(QFile::exists(source + "/Models"));
}

TEST_F(MoverTest, BusyAtTheStartRefusesWithoutTouchingAnything)
{
    const QString source = dir.filePath("ws");
    fillEngineRoot(source);
    EngineLocationMover mover(options());
    const auto outcome = runMove(mover, source, dir.filePath("new/Sculptory Engines"),
                                 [] { return std::optional<QString>("A generation is running."); });
    EXPECT_EQ(outcome.phase, Phase::failed("A generation is running."));
    EXPECT_EQ(outcome.finishedCalls, 1);
    EXPECT_TRUE(outcome.applied.isEmpty());
    // Not even the parent folder has been made, so the busy question is asked before any work at
    // the destination.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new")));
}

TEST_F(MoverTest, SecondMoveWhileOneRunsIsIgnored)
{
    const QString source = dir.filePath("ws");
    fillEngineRoot(source);
    EngineLocationMover mover(options());
    int ignoredCalls = 0;
    MoveOutcome first;
    // Called directly because runMove() would wait for the end, and the second call has to come
    // while this one is running.
    mover.move(source, dir.filePath("a/Sculptory Engines"), [] { return std::nullopt; },
               [](const QString&) { return core::Done{}; }, [&first] { ++first.finishedCalls; });
    ASSERT_TRUE(mover.phase().isRunning());
    mover.move(source, dir.filePath("b/Sculptory Engines"), [&] { ++ignoredCalls; return std::nullopt; },
               [&](const QString&) { ++ignoredCalls; return core::Done{}; }, [&] { ++ignoredCalls; });
    ASSERT_TRUE(QTest::qWaitFor([&first] { return first.finishedCalls > 0; }, 30000));
    // The ignored call gets none of its three callbacks, not even the finish, so a caller must not
    // wait for one.
    EXPECT_EQ(ignoredCalls, 0);
    EXPECT_EQ(mover.phase().kind, Phase::Kind::done);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b")));
}

TEST_F(MoverTest, BusyAfterStagingPutsEverythingBack)
{
    const QString source = dir.filePath("ws");
    fillEngineRoot(source);
    const auto before = contents(source);
    int asked = 0;
    EngineLocationMover mover(options());
    const auto outcome = runMove(mover, source, dir.filePath("fast/Sculptory Engines"), [&asked] {
        // The check is asked twice: the first answer lets the move start, the second comes when
        // the folders are already staged and turns it back.
        return ++asked == 2 ? std::optional<QString>("An engine download started.") : std::nullopt;
    });
    EXPECT_EQ(outcome.phase, Phase::failed("An engine download started."));
    EXPECT_TRUE(outcome.applied.isEmpty());
    // Source and destination share a volume, so staging had renamed the folders away; matching
    // contents mean they were put back.
    EXPECT_EQ(contents(source), before);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("fast/Sculptory Engines/Models")));
}

TEST_F(MoverTest, UnsavedNewLocationLeavesTheEnginesAtTheSource)
{
    const QString source = dir.filePath("ws");
    fillEngineRoot(source);
    const auto before = contents(source);
    const QString destination = dir.filePath("fast/Sculptory Engines");
    EngineLocationMover mover(options());
    const auto outcome = runMove(mover, source, destination, [] { return std::nullopt; }, [](const QString&) {
        return core::Status(core::AppError("Couldn\u2019t save", "The disk is full.", "Free some space."));
    });
    EXPECT_EQ(outcome.phase, Phase::failed("The move failed and the engines stay where they were. The disk is full."));
    EXPECT_EQ(contents(source), before);
    EXPECT_FALSE(QFileInfo::exists(destination + "/Models"));
}

// Cancel stops a move at any point before the commit and leaves no trace at the destination;
// once the move is finishing it goes on to the end.
TEST_F(MoverTest, CancelBeforeTheCommitLeavesTheEnginesWhereTheyWere)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/sculptory-test-XXXXXX"));
    const bool twoFileSystems =
        shared.isValid() && VolumeQueries::volumeID(shared.path()) != VolumeQueries::volumeID(dir.path());
    struct Case {
        const char* when;
        bool acrossFileSystems;
        std::function<bool(const Phase&)> cancelAt;
        bool cancelled;
    };
    // The first two cancel before the commit, one with no folder moved yet and one with files
    // already copied to the destination. The third comes too late, and the move has to end as
    // done.
    const QList<Case> cases{
        {"before the first folder", false, [](const Phase& p) { return p == Phase::copying(0); }, true},
        {"after the last file is copied", true,
         [](const Phase& p) { return p.kind == Phase::Kind::copying && p.fraction > 0; }, true},
        {"while finishing", false, [](const Phase& p) { return p.kind == Phase::Kind::finishing; }, false},
    };
    int run = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.when);
        if (test.acrossFileSystems && !twoFileSystems)
            continue; // needs /dev/shm and the temporary folder on two file systems
        const QString base = test.acrossFileSystems ? shared.path() : dir.path();
        const QString source = base + QStringLiteral("/ws%1").arg(run);
        // The number goes up here, after the source has used it, so both folders of a case share
        // it: ws0 goes with fast0, ws1 with fast1.
        const QString destination = dir.filePath(QStringLiteral("fast%1/Sculptory Engines").arg(run++));
        fillEngineRoot(source);
        const auto before = contents(source);

        EngineLocationMover mover(options());
        bool askedToCancel = false;
        QObject::connect(&mover, &EngineLocationMover::phaseChanged, [&] {
            // The flag makes cancel() run once, even if the phase matches again or cancelling
            // itself reports a new phase.
            if (!askedToCancel && test.cancelAt(mover.phase())) {
                askedToCancel = true;
                mover.cancel();
            }
        });
        const auto outcome = runMove(mover, source, destination);
        // Had the phase never come up, cancel() would not have been called and the checks below
        // would say nothing about it.
        ASSERT_TRUE(askedToCancel);
        EXPECT_EQ(outcome.finishedCalls, 1);
        if (!test.cancelled) {
            EXPECT_EQ(outcome.phase.kind, Phase::Kind::done) << outcome.phase.message.toStdString();
            continue;
        }
        EXPECT_EQ(outcome.phase, Phase::failed("Move cancelled. The engines stay where they were."));
        EXPECT_TRUE(outcome.applied.isEmpty());
        EXPECT_EQ(contents(source), before);
        EXPECT_FALSE(QFileInfo::exists(destination)) << "no half-copied folder stays behind";
        EXPECT_FALSE(QFileInfo::exists(source + "/" + Steps::kJournalFileName));
    }
    // Without a move there is nothing to cancel.
    {
        EngineLocationMover idle(options());
        idle.cancel();
        EXPECT_EQ(idle.phase(), Phase::idle());
    }
}

TEST(EngineMoveSteps, PreflightRefusals)
{
    TempDir dir;
    fillEngineRoot(dir.filePath("ws"));
    const QString source = dir.filePath("ws");
    dir.writeFile("taken/Models/weights.bin", "w");
    dir.writeFile("junk/Engines/.DS_Store", "x");
    dir.writeFile("junk/Engines/._x", "x");
    dir.makeDir("junk/Engines/empty/deeper");
    std::atomic<bool> cancelled{false};
    // The unknown free space lets this first run through, and its result is the byte count to be
    // moved. The model file alone has 70000 bytes. std::get throws if a Failure came back.
    const std::int64_t needed = std::get<std::int64_t>(
        Steps::preflight(source, dir.filePath("probe-dest"), true, environmentWithFree(std::nullopt), cancelled));
    EXPECT_GT(needed, 70000);
    // Limit for the cases below: exactly this many free bytes are accepted, one byte less is
    // refused. The margin comes on top of what the folders hold.
    const std::int64_t required = needed + Steps::kFreeSpaceMarginBytes;

    struct Case {
        const char* name;
        QString destination;
        bool sameVolume;
        std::optional<std::int64_t> free;
        std::optional<QString> message; // none: allowed
    };
    // "/." has to be cleaned away before the paths are compared. Folders holding only "._" files,
    // ".DS_Store" and empty folders count as free. Room matters only between volumes: with 0 bytes
    // free a move on the same volume passes. The unwritable case puts a plain file where a folder
    // is needed, which fails whatever rights the test runs with.
    const Case cases[] = {
        {"same folder", source + "/.", false, std::nullopt, "The engines are already in that folder."},
        {"inside Models", source + "/Models/deeper", true, std::nullopt, "Pick a folder outside the current engine folders."},
        {"occupied", dir.filePath("taken"), true, std::nullopt,
         QStringLiteral("\u201C") + dir.filePath("taken/Models")
             + QStringLiteral("\u201D already holds engine files. Pick an empty folder, or remove them first.")},
        {"only junk", dir.filePath("junk"), false, required, std::nullopt},
        {"exactly enough", dir.filePath("a"), false, required, std::nullopt},
        {"one byte short", dir.filePath("b"), false, required - 1,
         "That drive has " + core::formatByteCount(required - 1) + " free and the engines need "
             + core::formatByteCount(required) + ". Free up space or pick another drive."},
        {"same volume needs no room", dir.filePath("c"), true, 0, std::nullopt},
        {"unknown free space", dir.filePath("d"), false, std::nullopt, std::nullopt},
        {"policy", "/opt", false, std::nullopt, "The workspace must be a dedicated folder, not a top-level location."},
        {"unwritable", dir.writeFile("file", "x") + "/inside", true, std::nullopt,
         QStringLiteral("Sculptory can't write to \u201C") + dir.filePath("file/inside") + QStringLiteral("\u201D.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Steps::preflight(source, c.destination, c.sameVolume, environmentWithFree(c.free), cancelled);
        if (c.message) {
            ASSERT_TRUE(std::holds_alternative<Steps::Failure>(result));
            EXPECT_EQ(std::get<Steps::Failure>(result).moveFailedMessage(), *c.message);
        } else {
            EXPECT_TRUE(std::holds_alternative<std::int64_t>(result));
        }
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("taken/Models/weights.bin")));

    // A source that lies inside the destination's "Engines" folder.
    const auto nested = Steps::preflight(dir.filePath("outer/Engines/root"), dir.filePath("outer"), true,
                                         environmentWithFree(std::nullopt), cancelled);
    // The source was never created, so the paths alone decide. The move would put an "Engines"
    // folder where the source's own parent stands.
    ASSERT_TRUE(std::holds_alternative<Steps::Failure>(nested));
    EXPECT_EQ(std::get<Steps::Failure>(nested).moveFailedMessage(), "Pick a folder outside the current engine folders.");

    EXPECT_TRUE(Steps::containsFiles(dir.filePath("taken")));
    EXPECT_FALSE(Steps::containsFiles(dir.filePath("junk")));
    EXPECT_FALSE(Steps::containsFiles(dir.filePath("missing")));
}

TEST(EngineMoveSteps, VerificationComparesPathsAndSizes)
{
    TempDir dir;
    dir.writeFile("src/a.bin", "12345");
    dir.writeFile("src/._meta", "x");
    ASSERT_TRUE(QFile::link("a.bin", dir.filePath("src/link")));
    std::atomic<bool> cancelled{false};
    ASSERT_EQ(Steps::copyTree(dir.filePath("src"), dir.filePath("copy"), [](std::int64_t) {}, cancelled), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.filePath("copy/._meta")));
    EXPECT_EQ(Steps::inventory(dir.filePath("copy")), (std::map<QString, std::int64_t>{{"a.bin", 5}, {"link", -1}}));
    // The source still has its "._" file and the copy does not, and that is no mismatch.
    EXPECT_EQ(Steps::verify(dir.filePath("src"), dir.filePath("copy")), std::nullopt);

    dir.writeFile("copy/a.bin", "1234");
    const auto mismatch = Steps::verify(dir.filePath("src"), dir.filePath("copy"));
    ASSERT_TRUE(mismatch.has_value());
    EXPECT_EQ(mismatch->moveFailedMessage(),
              QStringLiteral("The copy of \u201Csrc\u201D didn't match the original, so nothing was changed."));

    // The flag is set before the copy starts, which shows that copyTree() reads it and reports the
    // stop as a failure with a message of its own.
    cancelled = true;
    const auto stopped = Steps::copyTree(dir.filePath("src"), dir.filePath("copy2"), [](std::int64_t) {}, cancelled);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->moveFailedMessage(), "Move cancelled. The engines stay where they were.");
}

TEST(EngineMoveSteps, MissingFoldersAreSkippedAndProgressEndsOnce)
{
    TempDir dir;
    dir.writeFile("src/Models/m.bin", QByteArray(100, 'm'));
    Steps::StagedFolders staged;
    std::atomic<bool> cancelled{false};
    QList<std::int64_t> reports;
    ASSERT_EQ(Steps::stage(dir.filePath("src"), dir.makeDir("dst"), false,
                           [&reports](std::int64_t copied) { reports << copied; }, cancelled, staged),
              std::nullopt);
    // Only Models exists at the source; Engines and HFCache are missing, which is no error.
    EXPECT_EQ(staged.copied, QStringList{"Models"});
    // One file of 100 bytes gives one report of 100, with no report of 0 before it and no repeat
    // at the end.
    EXPECT_EQ(reports, QList<std::int64_t>{100});
    EXPECT_TRUE(QFile::exists(dir.filePath("dst/.Models.moving/m.bin")));
    Steps::discardStaged(dir.filePath("src"), dir.filePath("dst"), staged);
    EXPECT_FALSE(QFile::exists(dir.filePath("dst/.Models.moving")));
    EXPECT_TRUE(QFile::exists(dir.filePath("src/Models/m.bin")));
}

TEST(EngineLocationPlan, ResolvesThePickedFolder)
{
    using EngineLocationPlan::resolvedRoot;
    // The current root is recognised despite the trailing slash and comes back without a
    // subfolder.
    EXPECT_EQ(resolvedRoot("/srv/ws/", "/srv/ws"), "/srv/ws");
    EXPECT_EQ(resolvedRoot("/media/me/Fast", "/srv/ws"), "/media/me/Fast/Sculptory Engines");
    // The folder name is not added a second time, and in the next line "x/.." is resolved before
    // it is added.
    EXPECT_EQ(resolvedRoot("/media/me/Fast/Sculptory Engines", "/srv/ws"), "/media/me/Fast/Sculptory Engines");
    EXPECT_EQ(resolvedRoot("/media/me/Fast/x/..", "/srv/ws"), "/media/me/Fast/Sculptory Engines");
}

} // namespace
