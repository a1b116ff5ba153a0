// Photo Scan with the real COLMAP: 24 pictures of a known box, rendered here by the
// offscreen renderer, go through the generation coordinator to a model in the history.

#include "ScanViews.h"

#include "app/PhotoScanBackend.h"
#include "core/GenerationJob.h"
#include "core/ProcessTable.h"
#include "generation/GenerationTestSupport.h"
#include "scene/GltfReader.h"
#include "scene/Node.h"
#include "storage/PhotogrammetrySupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

using namespace sculptory;
using gentest::GenerationRig;
using gentest::waitUntil;
using sculptory::testing::TempDir;
using Event = core::GenerationProgressEvent;

namespace {

// Width, height and depth of the box the pictures show.
const QVector3D kBoxSize(1.6f, 1.0f, 0.7f);
// Small pictures keep the run well inside the test's time on two cores.
const QSize kPictureSize(480, 360);
constexpr float kCameraDistance = 3.3f;
constexpr int kViews = 24;

const QList<QImage>& ringViews()
{
    static const QList<QImage> views =
        sculptory::testing::renderRingViews(sculptory::testing::makeBlotchedBox(kBoxSize), kViews, kPictureSize,
                                            kCameraDistance);
    return views;
}

class PhotoScanEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!storage::PhotogrammetrySupport::isAvailable())
            GTEST_SKIP() << "COLMAP is not installed (scripts/setup installs it)";
        ASSERT_EQ(ringViews().size(), kViews) << "the offscreen renderer could not draw the views";
    }

    // Writes `pictures` as the photos of a request: the first as the input, the rest as views.
    core::GenerationRequest requestFor(const QList<QImage>& pictures, const QString& jobID)
    {
        core::GenerationRequest request;
        request.jobID = jobID;
        request.jobFolder = root.path() + "/jobs/" + jobID;
        request.tempDir = root.path() + "/temp";
        request.preset = core::GenerationPreset::fast;
        request.engineKind = core::EngineKind::objectCapture;
        QDir().mkpath(request.jobFolder);
        QDir().mkpath(request.tempDir);
        for (int i = 0; i < pictures.size(); ++i) {
            const QString path = i == 0 ? request.jobFolder + "/input.png"
                                        : request.jobFolder + QStringLiteral("/view_%1.png").arg(i - 1, 2, 10, QLatin1Char('0'));
            EXPECT_TRUE(pictures[i].save(path));
            if (i == 0)
                request.inputImage = path;
            else
                request.viewImages << path;
        }
        return request;
    }

    TempDir root;
};

// The colmap processes whose parent is this test process.
QList<pid_t> colmapChildren()
{
    QList<pid_t> found;
    const core::ProcessTable table = core::ProcessTable::read();
    for (const core::ProcessInfo& process : table.processes()) {
        if (process.parentPid == getpid() && !process.hasExited()
            && core::processExecutable(process.pid).endsWith(QLatin1String("/colmap")))
            found << process.pid;
    }
    return found;
}

} // namespace

// Tolerance: after scaling both boxes so that their longest side is 1, each side of the
// model's bounding box is within 0.12 of the source's (the sparse points cover the sides
// well; the unseen bottom is closed by the surface fit and trimmed to the points' bounds).
TEST_F(PhotoScanEndToEndTest, TwentyFourViewsOfABoxGiveAModelOfItsShapeInTheHistory)
{
    GenerationRig rig(root);
    rig.extraBackends.push_back(std::make_shared<app::PhotoScanBackend>(&storage::PhotogrammetrySupport::isAvailable));
    rig.makeCoordinator(gentest::quickPostProcessing());

    generation::QueuedRequest request = rig.request("box scan");
    request.sourceImage = generation::makeSharedImage(ringViews().front());
    for (qsizetype i = 1; i < ringViews().size(); ++i)
        request.extraViews << generation::makeSharedImage(ringViews()[i]);
    request.preset = core::GenerationPreset::fast;
    request.engine = generation::EngineChoice{"apple-object-capture", core::EngineKind::objectCapture, {}};
    ASSERT_TRUE(rig.coordinator->enqueue(request).ok());
    ASSERT_TRUE(waitUntil([&] { return !rig.coordinator->phase().isGenerating(); }, 240));
    rig.coordinator->waitForFileWork();

    ASSERT_TRUE(rig.coordinator->currentJob());
    const QString jobID = rig.coordinator->currentJob()->id;
    const std::optional<core::GenerationJob> job = rig.history->job(jobID);
    ASSERT_TRUE(job);
    ASSERT_EQ(job->status, core::JobStatus::completed) << job->errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(job->backendID, "object-capture");
    ASSERT_TRUE(job->glbPath && QFileInfo(*job->glbPath).isFile());
    ASSERT_TRUE(job->usdzPath && QFileInfo(*job->usdzPath).isFile());

    const core::Result<scene::Scene> model = scene::GltfReader::read(*job->glbPath);
    ASSERT_TRUE(model) << model.error().message().toStdString();
    std::optional<scene::Geometry::Bounds> bounds;
    bool coloured = false;
    model->rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        coloured = coloured || !node.geometry->sourcesWith(scene::GeometrySource::Semantic::color).empty();
        if (const auto own = node.geometry->boundingBox()) {
            scene::Geometry::Bounds::extend(bounds, node.worldTransform().map(own->min));
            scene::Geometry::Bounds::extend(bounds, node.worldTransform().map(own->max));
        }
    });
    ASSERT_TRUE(bounds);
    EXPECT_TRUE(coloured) << "the surface carries the points' colours";

    // The model stands upright and faces like the first photo, so its sides match the
    // box's axis by axis.
    const QVector3D extent = bounds->max - bounds->min;
    const float longest = std::max({extent.x(), extent.y(), extent.z()});
    const float sourceLongest = std::max({kBoxSize.x(), kBoxSize.y(), kBoxSize.z()});
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_NEAR(extent[axis] / longest, kBoxSize[axis] / sourceLongest, 0.12);
    }
}

TEST_F(PhotoScanEndToEndTest, TwentyFourCopiesOfOneFlatPictureCannotBeReconstructed)
{
    // One flat picture: a face of the box seen head-on, without its neighbours.
    const QImage flat = ringViews().front().copy(QRect(QPoint(140, 100), QSize(200, 150))).scaled(320, 240);
    const QList<QImage> copies(kViews, flat);
    app::PhotoScanBackend backend(&storage::PhotogrammetrySupport::isAvailable);
    const core::GenerationRequest request = requestFor(copies, "flat");
    std::unique_ptr<engines::GenerationEventStream> stream = backend.generate(request, {});
    QList<Event> events;
    QObject::connect(stream.get(), &engines::GenerationEventStream::eventReceived,
                     [&](const Event& event) { events << event; });
    ASSERT_TRUE(waitUntil([&] { return stream->hasEnded(); }, 240));

    const auto error = std::find_if(events.cbegin(), events.cend(), [](const Event& e) { return e.as<Event::Error>(); });
    ASSERT_NE(error, events.cend());
    EXPECT_EQ(error->as<Event::Error>()->message,
              "COLMAP could not reconstruct a model from these photos. Photo Scan needs lots of overlapping photos "
              "taken while moving around the object, ten or more, and struggles with thin, plain or shiny things. Add "
              "more angles with plenty of overlap, or try one of the AI models, which can build a shape from a single "
              "photo.");
    EXPECT_FALSE(error->as<Event::Error>()->recoverable);
    EXPECT_FALSE(QFileInfo::exists(request.jobFolder + "/output.glb"));
    EXPECT_FALSE(QFileInfo::exists(request.tempDir + "/objectcapture-flat"));
}

TEST_F(PhotoScanEndToEndTest, CancellingMidRunLeavesNoColmapProcess)
{
    app::PhotoScanBackend backend(&storage::PhotogrammetrySupport::isAvailable);
    const core::GenerationRequest request = requestFor(ringViews(), "cancelled");
    std::unique_ptr<engines::GenerationEventStream> stream = backend.generate(request, {});
    QList<Event> events;
    QObject::connect(stream.get(), &engines::GenerationEventStream::eventReceived,
                     [&](const Event& event) { events << event; });
    bool ended = false;
    QObject::connect(stream.get(), &engines::GenerationEventStream::ended, [&] { ended = true; });

    QList<pid_t> seen;
    ASSERT_TRUE(waitUntil([&] { return !(seen = colmapChildren()).isEmpty(); }, 60));
    // Let it get into its work.
    waitUntil([] { return false; }, 2);
    stream->cancel();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 30));
    // The run ends only once every process of its step has gone.
    ASSERT_TRUE(waitUntil([] { return colmapChildren().isEmpty(); }, 10));
    for (pid_t pid : std::as_const(seen))
        EXPECT_TRUE(gentest::processGone(pid)) << pid;
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(request.tempDir + "/objectcapture-cancelled"); }, 10));
}
