// Engine moves that are cut short or cannot save their result.

#include "storage/DiskUsage.h"
#include "storage/EngineLocationMover.h"
#include "storage/EngineMoveSteps.h"
#include "storage/ExternalWorkspaceManager.h"

#include "core/UserDefaults.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace sculptory;
using namespace sculptory::storage;
using sculptory::testing::readFile;
using sculptory::testing::ScratchMount;
using sculptory::testing::TempDir;
using Phase = EngineLocationMover::Phase;
namespace Steps = EngineMoveSteps;

namespace {

core::WorkspacePathPolicy lenientPolicy()
{
    return core::WorkspacePathPolicy({QStringLiteral("/nonexistent-home"), {}, {}});
}

// Gives the three engine folders files of different sizes (3,000, 70,000 and 1,000 bytes), so a
// later size check also tells whether a file arrived whole.
void fillEngines(const TempDir& dir, const QString& root)
{
    dir.writeFile(root + "/Engines/trellis/3.11/bin/python3.11", QByteArray(3000, 'p'));
    dir.writeFile(root + "/Models/TRELLIS2/model.safetensors", QByteArray(70000, 'm'));
    dir.writeFile(root + "/HFCache/hub/blob", QByteArray(1000, 'h'));
}

// Makes the asynchronous move look synchronous: the wait keeps the event loop turning until the
// finish callback sets the flag, for up to 20 s. The apply callback receives the new root, and the
// success or error it returns decides whether the move stands.
Phase runMove(EngineLocationMover& mover, const QString& source, const QString& destination,
              EngineLocationMover::Apply apply)
{
    bool finished = false;
    mover.move(source, destination, [] { return std::nullopt; }, std::move(apply), [&finished] { finished = true; });
    EXPECT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 20000));
    return mover.phase();
}

// A same-volume move killed after its first rename: the journal and one folder are at the
// new place, the rest at the old one, and the saved location is still the old one.
void simulateKilledRename(const QString& source, const QString& destination)
{
    // The journal is written into the source before anything is renamed. Recovery is given the
    // source alone, so the destination has to come from this record.
    ASSERT_EQ(Steps::beginJournal(source, destination), std::nullopt);
    // A rename does not create missing parent folders, so the destination must exist first.
    QDir().mkpath(destination);
    ASSERT_TRUE(QDir().rename(source + "/Engines", destination + "/Engines"));
}

// The destination already holds Engines when the second move starts, and that leftover must not
// count as a place in use.
TEST(InterruptedMove, ARetryAfterAKilledMoveFinishesInsteadOfRefusing)
{
    TempDir dir;
    const QString source = dir.filePath("ws");
    fillEngines(dir, "ws");
    const QString destination = dir.filePath("fast/Sculptory Engines");
    simulateKilledRename(source, destination);

    EngineLocationMover mover({lenientPolicy(), {}});
    // Answers success without saving anything; this test is about the files and the journal.
    const Phase phase = runMove(mover, source, destination, [](const QString&) { return core::Done{}; });
    EXPECT_EQ(phase, Phase::done("Engines moved to " + destination + "."));
    EXPECT_EQ(readFile(destination + "/Models/TRELLIS2/model.safetensors").size(), 70000);
    EXPECT_TRUE(QFile::exists(destination + "/Engines/trellis/3.11/bin/python3.11"));
    EXPECT_FALSE(QFile::exists(source + "/" + Steps::kJournalFileName));
}

TEST(InterruptedMove, RecoveryPutsEverythingBackAndCountsNothingTwice)
{
    TempDir dir;
    const QString source = dir.filePath("ws");
    fillEngines(dir, "ws");
    const QString destination = dir.filePath("fast/Sculptory Engines");
    simulateKilledRename(source, destination);
    // A copy staged for another folder, and one already committed while its source stayed.
    dir.writeFile("fast/Sculptory Engines/.HFCache.moving/hub/blob", QByteArray(50000, 'h'));
    // Models now exists in full at both places, so recovery has to drop the new copy and keep the
    // old one.
    dir.writeFile("fast/Sculptory Engines/Models/TRELLIS2/model.safetensors", QByteArray(70000, 'm'));

    // Until the clean-up, the staged copy takes space and the figures show it.
    EXPECT_GE(DiskUsage::allocatedSize(destination), 50000 + 70000 + 3000);

    // Engines exists only at the destination and must be moved back, while the staged HFCache and
    // the second Models must be deleted there.
    ASSERT_TRUE(Steps::recoverInterrupted(source));
    for (const char* name : {"Engines", "Models", "HFCache"}) {
        EXPECT_TRUE(QFileInfo(source + "/" + name).isDir()) << name;
        EXPECT_FALSE(QFileInfo::exists(destination + "/" + name)) << name;
        EXPECT_FALSE(QFileInfo::exists(destination + "/." + name + ".moving")) << name;
    }
    EXPECT_EQ(readFile(source + "/Models/TRELLIS2/model.safetensors").size(), 70000);
    EXPECT_TRUE(QFile::exists(source + "/Engines/trellis/3.11/bin/python3.11"));
    EXPECT_FALSE(QFile::exists(source + "/" + Steps::kJournalFileName));
    // The first recovery removed the journal, so a second call finds nothing to do and says so.
    EXPECT_FALSE(Steps::recoverInterrupted(source));
}

TEST(InterruptedMove, TheNextStartCleansUpWhileTheOldPlaceIsStillSaved)
{
    TempDir dir;
    core::UserDefaults defaults(dir.filePath("defaults.json"));
    ExternalWorkspaceManager::Options options;
    options.defaults = &defaults;
    options.pathPolicy = lenientPolicy();
    options.watchMounts = false;
    const QString workspace = dir.filePath("work/ws");
    {
        // The first manager saves the adopted workspace in the data folder and is destroyed at the
        // end of this block, before the interrupted move is staged, as when the program has ended.
        ExternalWorkspaceManager first(dir.filePath("data"), options);
        ASSERT_TRUE(first.adoptWorkspace(workspace).ok());
    }
    fillEngines(dir, "work/ws");
    const QString destination = dir.filePath("fast/Sculptory Engines");
    simulateKilledRename(workspace, destination);

    // Same data folder and options as before, so it loads the old workspace and starts the
    // clean-up without being asked.
    ExternalWorkspaceManager restarted(dir.filePath("data"), options);
    // The checks below take the journal's absence to mean that the folders are back in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(workspace + "/" + Steps::kJournalFileName); }, 10000));
    EXPECT_TRUE(QFile::exists(workspace + "/Engines/trellis/3.11/bin/python3.11"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/Engines"));
}

// The configuration folder on a full disk: the new engine location cannot be saved, so the
// old copies must stay and the new ones go.
TEST(InterruptedMove, AnUnsavableNewLocationOnAFullDiskKeepsTheOldCopy)
{
    TempDir dir;
    QString whyNot;
    // A file system of 64 KiB holds just the configuration. Where the computer does not allow such
    // a mount, the test is skipped and whyNot gives the reason.
    const auto config = ScratchMount::mountTmpfs(dir.filePath("config"), 64 * 1024, &whyNot);
    if (!config)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    core::UserDefaults defaults(dir.filePath("defaults.json"));
    ExternalWorkspaceManager::Options options;
    options.defaults = &defaults;
    options.pathPolicy = lenientPolicy();
    options.watchMounts = false;
    ExternalWorkspaceManager manager(config->path(), options);
    const QString workspace = dir.filePath("work/ws");
    ASSERT_TRUE(manager.adoptWorkspace(workspace).ok());
    // Read after adoption and before the disk is filled, as the state the failed save must leave
    // untouched.
    const QByteArray saved = readFile(manager.configFilePath());
    fillEngines(dir, "work/ws");
    // Filled only now, because adopting the workspace had to save its configuration first.
    config->fill();

    EngineLocationMover::Options moverOptions{lenientPolicy(), {}};
    EngineLocationMover mover(moverOptions);
    const QString destination = dir.filePath("fast/Sculptory Engines");
    // The engine folders lie outside the small mount, so the files themselves can be moved and the
    // failure comes from setEngineRoot, whose error travels back through the apply callback.
    const Phase phase = runMove(mover, workspace, destination,
                                [&manager](const QString& root) { return manager.setEngineRoot(root); });
    ASSERT_EQ(phase.kind, Phase::Kind::failed);
    // The system's own wording for a full disk has to reach the user's message.
    EXPECT_TRUE(phase.message.contains("No space left")) << phase.message.toStdString();
    EXPECT_EQ(readFile(manager.configFilePath()), saved);
    // The location held in memory must not run ahead of the file on disk.
    EXPECT_EQ(manager.config()->engineRootPath, std::nullopt);
    EXPECT_EQ(readFile(workspace + "/Models/TRELLIS2/model.safetensors").size(), 70000);
    EXPECT_TRUE(QFile::exists(workspace + "/Engines/trellis/3.11/bin/python3.11"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/Models"));
}

} // namespace
