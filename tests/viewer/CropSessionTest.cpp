/*
 * Exercises cropping from the request to the undo, along with the loading of triangle centroids.
 * Work runs on the pool for long work and its results come back to the test's thread, so the tests
 * either wait for a state or settle all background work before they check. A cut reports to its
 * screen through the two callbacks of a target, one for the displayed version and one for the box.
 * Each job has its own undo stack, and showJob() decides which of them the shared undo group acts
 * on.
 */
#include "ViewerFixtures.h"

#include "viewer/CropSession.h"

#include "core/GenerationJob.h"
#include "core/LongWorkPool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <QUndoGroup>
#include <QUndoStack>

using namespace sculptory;
using namespace sculptory::viewer;
namespace helpers = sculptory::testing;

namespace {

// Holds back the pool for long work (crops and their centroids) while it lives, then lets it
// run one task at a time in the order asked for, so that an order of results holds however
// fast the machine.
class PoolHold {
public:
    // Waits until the pool is idle, narrows it to one thread and occupies that thread with a task
    // that blocks on the semaphore. Whatever is started afterwards has to queue.
    PoolHold() : m_threads(pool().maxThreadCount())
    {
        pool().waitForDone();
        pool().setMaxThreadCount(1);
        pool().start([this] { m_go.acquire(); });
    }
    // The release must come first, or waitForDone() would wait forever for the blocked task. The
    // old thread count returns only once the queue is empty, since more threads would let the
    // queued tasks overtake each other. Waiting also keeps the semaphore alive for as long as the
    // task uses it.
    ~PoolHold()
    {
        m_go.release();
        pool().waitForDone();
        pool().setMaxThreadCount(m_threads);
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    static QThreadPool& pool() { return *core::longWorkPool(); }
    int m_threads;
    QSemaphore m_go;
};

// Background work asked for so far has finished, and its results have reached their
// receivers on this thread.
void settleBackgroundWork()
{
    core::longWorkPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// What a result screen keeps per job: the displayed version and the crop box.
struct Screen {
    QString shownJob;
    // Two kinds of nothing: a job without an entry was never reported on, while an entry holding
    // nullopt means that the job shows its own model.
    QHash<QString, std::optional<QString>> displayed;
    QHash<QString, mesh::CropBox> boxes;

    // The callbacks hold a pointer to this screen, so it must outlive any cut that was given them.
    CropSession::Target target()
    {
        return {[this](const QString& job, std::optional<QString> version) { displayed[job] = std::move(version); },
                [this](const QString& job, mesh::CropBox box) { boxes[job] = box; }};
    }
};

core::GenerationJob makeJob(const helpers::TempDir& dir, const QString& id)
{
    core::GenerationJob job;
    job.id = id;
    job.jobFolderPath = dir.makeDir(id);
    job.glbPath = helpers::writeTexturedModel(dir, id + QStringLiteral("/model.glb"));
    return job;
}

// Keeps y from 0.5 to 1 and the full range of x and z.
const mesh::CropBox kTopHalf{{0, 0.5f, 0}, {1, 1, 1}};

} // namespace

TEST(CropSession, StartsWithBoxModeBottomSideAndNoCentroids)
{
    CropSession session;
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(session.flatCut());
    EXPECT_EQ(session.flatSide(), 2);
    EXPECT_TRUE(session.centroids().empty());
}

// Three rules in one run: only the latest request counts, a file already loaded is not read again,
// and a file that cannot be loaded clears the centroids.
TEST(CropSession, LoadsCentroidsOncePerFileAndDropsAStaleLoad)
{
    helpers::TempDir dir;
    const QString a = helpers::writeTexturedModel(dir, QStringLiteral("a.glb"), 8, 16);
    const QString b = helpers::writeTexturedModel(dir, QStringLiteral("b.glb"), 16, 32);
    CropSession session;
    int changes = 0;
    QObject::connect(&session, &CropSession::centroidsChanged, [&] { ++changes; });
    session.loadCentroids(std::nullopt);
    {
        // Both loads are asked for before either runs; a's result arrives first, and stale.
        PoolHold hold;
        session.loadCentroids(a);
        session.loadCentroids(b);
    }
    ASSERT_TRUE(helpers::waitFor([&] { return !session.centroids().empty(); }));
    settleBackgroundWork();
    const std::size_t bTriangles = session.centroids().size();
    EXPECT_GT(bTriangles, 1000u) << "b's centroids, not a's";
    // A single change shows that neither the empty request nor a's outdated result was announced.
    EXPECT_EQ(changes, 1);
    session.loadCentroids(b);
    settleBackgroundWork();
    EXPECT_EQ(changes, 1) << "the same file is not loaded again";

    session.loadCentroids(dir.filePath(QStringLiteral("missing.glb")));
    settleBackgroundWork();
    EXPECT_TRUE(session.centroids().empty());
}

TEST(CropSession, CutMakesAVersionWhoseUndoBelongsToItsJob)
{
    helpers::TempDir dir;
    const auto jobA = makeJob(dir, QStringLiteral("job-a"));
    const auto jobB = makeJob(dir, QStringLiteral("job-b"));
    CropSession session;
    Screen screen;
    session.showJob(jobA.id);

    session.run(jobA, jobA.displayModelURL(), mesh::CropBox::full(), screen.target());
    EXPECT_FALSE(session.isCropping()) << "a full box cuts nothing";
    session.run(jobA, std::nullopt, kTopHalf, screen.target());
    EXPECT_FALSE(session.isCropping()) << "no source, no cut";

    session.run(jobA, jobA.displayModelURL(), kTopHalf, screen.target());
    EXPECT_TRUE(session.isCropping());
    // This second request comes before the first has finished. The checks below see a single
    // version, edit_1, and a single undo step.
    session.run(jobA, jobA.displayModelURL(), kTopHalf, screen.target()); // ignored while cutting
    ASSERT_TRUE(helpers::waitFor([&] { return !session.isCropping(); }));
    ASSERT_FALSE(session.error()) << session.error()->toStdString();
    ASSERT_TRUE(session.lastKept());
    EXPECT_GT(*session.lastKept(), 0);
    ASSERT_TRUE(screen.displayed.value(jobA.id));
    const QString version = *screen.displayed.value(jobA.id);
    EXPECT_TRUE(QFileInfo::exists(version));
    EXPECT_TRUE(version.contains(QStringLiteral("/optimized/edit_1/model.usdz")));
    EXPECT_TRUE(screen.boxes.value(jobA.id).isFull());
    EXPECT_EQ(session.undoStack(jobA.id)->undoText(), QStringLiteral("Crop"));

    // Another job on screen: its undo offers nothing, so job A's crop cannot be undone under
    // job B's name.
    session.showJob(jobB.id);
    EXPECT_FALSE(session.undoGroup()->canUndo());
    session.undoGroup()->undo();
    EXPECT_TRUE(QFileInfo::exists(version));
    // Asks for the key itself, because value() would return nullopt for a missing entry as well as
    // for one that was set to nullopt.
    EXPECT_FALSE(screen.displayed.contains(jobB.id));

    // Back on job A, undo deletes the version and shows the job's own model again.
    session.showJob(jobA.id);
    ASSERT_TRUE(session.undoGroup()->canUndo());
    session.undoGroup()->undo();
    // The whole folder of the version has to go, not just the model inside it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(version).absolutePath()));
    EXPECT_EQ(screen.displayed.value(jobA.id), std::nullopt);
    EXPECT_FALSE(session.lastKept());
    EXPECT_FALSE(session.undoGroup()->canRedo()) << "a crop cannot be redone";
    EXPECT_FALSE(session.undoGroup()->canUndo());
}

TEST(CropSession, CutOfAVersionUndoesBackToThatVersion)
{
    helpers::TempDir dir;
    const auto job = makeJob(dir, QStringLiteral("job-c"));
    CropSession session;
    Screen screen;
    session.showJob(job.id);
    const QString shown = helpers::writeTexturedModel(dir, QStringLiteral("job-c/other.glb"));
    // The cut starts from another file than the job's own model, so undo has to return to that
    // file and not to nullopt as in the test before.
    session.run(job, shown, kTopHalf, screen.target());
    ASSERT_TRUE(helpers::waitFor([&] { return !session.isCropping(); }));
    session.undoGroup()->undo();
    EXPECT_EQ(screen.displayed.value(job.id), std::optional<QString>(shown));
}

TEST(CropSession, CutThatRemovesEverythingSaysSoAndKeepsTheBox)
{
    helpers::TempDir dir;
    const auto job = makeJob(dir, QStringLiteral("job-d"));
    CropSession session;
    Screen screen;
    // Both corners are the same point, so the box has no volume and no part of the model can
    // survive.
    const mesh::CropBox nothing{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    session.run(job, job.displayModelURL(), nothing, screen.target());
    ASSERT_TRUE(helpers::waitFor([&] { return !session.isCropping(); }));
    ASSERT_TRUE(session.error());
    EXPECT_EQ(*session.error(), QStringLiteral("The crop removed everything. Widen the box and try again."));
    // Neither callback ran: the screen keeps the user's box, ready to be widened, and goes on
    // showing the same model.
    EXPECT_TRUE(screen.boxes.isEmpty());
    EXPECT_TRUE(screen.displayed.isEmpty());
}
