/*
 * Turns a model into a movie, an animated GIF or a list of images by drawing it once per camera
 * pose. Each entry point that takes a model path first has `prepare` load and dress a private
 * scene, then passes a function from frame index to camera transform down to `renderFrames`. That
 * loop renders one frame ahead while the calling thread adds overlays and encodes, so the prepared
 * scene must outlive it and stay unchanged. For files, `ClipSteps` sits between encoder and
 * caller: it carries progress out and a stop request back in. An encoder is opened, fed its frames
 * in order and then finished, and completion is reported only after that.
 */
#include "export/TurntableVideoExporter.h"

#include "export/ExportCaption.h"
#include "export/ExportError.h"
#include "export/ModelSnapshotRenderer.h"
#include "export/StudioEnvironment.h"
#include "export/VideoEncoder.h"
#include "export/Watermark.h"

#include "render/RenderThread.h"
#include "render/SceneBounds.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "scene/ModelIOSerializer.h"

#include <QPainter>
#include <QQuaternion>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

namespace sculptory::exporting::TurntableVideoExporter {

namespace {

// Sets how many frames a path segment gets: 2 seconds between keyframes make 60 frames.
constexpr int kPathFps = 30;
constexpr int kGifMinFrames = 8;
constexpr int kGifMaxFrames = 90;
constexpr int kGifMaxSide = 640;
// Seconds per frame. GIF stores delays in hundredths of a second, so this is two of its units.
constexpr double kGifMinDelay = 0.02;

// Puts the shared prefix before the message, so the path and GIF failures that use it read alike.
core::AppError writerFailed(const QString& message)
{
    return exportFailed(QStringLiteral("Video encoding failed: %1").arg(message));
}

// A model loaded and dressed for a clip: its scene, the frame settings and its bounding
// sphere. The file is parsed before the scene lock is taken and only the dressing holds it;
// the frames read this private copy on the render thread afterwards.
struct PreparedScene {
    scene::Scene scene;
    // Holds everything but the camera's position, which `renderFrame` fills in on its own copy.
    render::RenderFrame frame;
    // Centre and radius that `motionCamera` aims at and takes its distance from.
    render::BoundingSphere sphere;
};

// Returns nothing when the model cannot be loaded; each caller turns that into its own error or an
// empty list. The camera gets its lens here but no pose, since the pose changes from frame to
// frame.
std::optional<PreparedScene> prepare(const QString& modelPath, const Options& options, QSize size)
{
    auto loaded = ModelSnapshotRenderer::loadScene(modelPath);
    if (!loaded)
        return std::nullopt;
    // Held until the function returns, so it covers the materials, the lighting and the bounding
    // sphere.
    std::lock_guard lock(scene::ModelIOSerializer::lock());
    PreparedScene prepared{std::move(*loaded), {}, {}};
    prepared.frame.width = size.width();
    prepared.frame.height = size.height();
    // A nearly clear colour becomes fully clear black, so its red, green and blue cannot tint the
    // picture.
    const scene::Color background = options.background.a < 0.01f ? scene::Color{0, 0, 0, 0} : options.background;
    if (!options.isTransparent())
        prepared.frame.environment.background = background;
    ModelSnapshotRenderer::prepareMaterials(prepared.scene, false);
    if (options.look)
        options.look->apply(prepared.scene, prepared.frame.environment, options.lightingIntensity, options.background);
    else
        StudioEnvironment::apply(prepared.scene, prepared.frame.environment, options.lightingIntensity);
    prepared.sphere = render::boundingSphere(prepared.scene);
    prepared.frame.camera.camera.fieldOfView = ModelSnapshotRenderer::kFieldOfView;
    // Lets the near and far planes follow the scene, because models come in different sizes and
    // the camera distance grows with the radius.
    prepared.frame.camera.camera.automaticallyAdjustsZRange = true;
    return prepared;
}

// The unit quaternion of a transform's upper-left 3 × 3 rotation.
QQuaternion rotationOf(const QMatrix4x4& transform)
{
    // The 3 × 3 part should hold rotation without scale: normalising corrects the quaternion's
    // length, not an orientation read from a scaled matrix.
    QMatrix3x3 rotation;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation(row, column) = transform(row, column);
    return QQuaternion::fromRotationMatrix(rotation).normalized();
}

using CameraOf = std::function<QMatrix4x4(int index)>;

// Renders one pose and returns when the render thread has produced the image, so it is run from a
// helper thread to leave the exporting thread free.
QImage renderFrame(const PreparedScene& prepared, const QMatrix4x4& camera)
{
    // Works on a copy, so the shared `prepared` stays constant while frames are in flight.
    render::RenderFrame frame = prepared.frame;
    frame.camera.worldTransform = camera;
    return render::RenderThread::shared().run(
        [&](render::SceneRenderer& renderer) { return renderer.render(prepared.scene, frame); });
}

// Draws the frames one after the other on the render thread, one frame ahead of `consume`,
// which runs on the calling thread (overlays and encoding overlap the next render). A frame
// that cannot be drawn is skipped. Stops at the first failure of `consume`.
core::Status renderFrames(const PreparedScene& prepared, int count, const CameraOf& cameraOf,
                          const std::function<core::Status(QImage)>& consume)
{
    // Without this check frame 0 would be launched even when no frames are wanted.
    if (count <= 0)
        return core::Done{};
    // The camera is computed in the capture, on the calling thread, so `cameraOf` need not be
    // thread-safe. `prepared` is captured by reference and has to live until the task ends.
    auto launch = [&](int index) {
        return std::async(std::launch::async, [&prepared, camera = cameraOf(index)] { return renderFrame(prepared, camera); });
    };
    std::future<QImage> next = launch(0);
    for (int i = 0; i < count; ++i) {
        QImage image = next.get();
        // Launched before `consume` runs, which is what makes the two overlap. At most one
        // finished or running frame waits here, so memory does not grow with the clip.
        if (i + 1 < count)
            next = launch(i + 1);
        if (image.isNull())
            continue;
        if (auto status = consume(std::move(image)); !status) {
            // The frame in flight still reads `prepared`, so it must end before the caller can
            // destroy the scene. After the last frame `get()` has emptied the future, and waiting
            // on an empty one is undefined, hence the `valid()` test.
            if (next.valid())
                next.wait();
            return status;
        }
    }
    return core::Done{};
}

// The drawn frames in order, each passed through `finish`.
QList<QImage> collectFrames(const PreparedScene& prepared, int count, const CameraOf& cameraOf,
                            const std::function<QImage(QImage)>& finish)
{
    // May end up shorter than `count`, as undrawable frames are skipped; a position in the list is
    // then not the frame index. The status can be dropped because this consumer has no failing
    // path.
    QList<QImage> frames;
    (void)renderFrames(prepared, count, cameraOf, [&](QImage image) -> core::Status {
        frames.append(finish(std::move(image)));
        return core::Done{};
    });
    return frames;
}

QMatrix4x4 motionCamera(const PreparedScene& prepared, const Options& options, float t, bool clockwise)
{
    // The camera stands 2.4 radii from the centre: a radius of 0.5 gives 1.2. The floor of 0.001
    // keeps an empty or point-like model from putting the camera on its own target, where no
    // viewing direction exists.
    const float distance = float(2.4 * double(std::max(prepared.sphere.radius, 0.001f)));
    const QVector3D position = cameraPosition(options.motion, t, prepared.sphere.centre, distance, clockwise,
                                              float(options.turns), options.startAngle);
    return render::lookAtTransform(position, prepared.sphere.centre, QVector3D(0, 1, 0));
}

// The frame as it goes into a movie: over the background colour, or kept with its alpha.
QImage flattened(const QImage& image, const Options& options)
{
    if (options.isTransparent())
        return image;
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(QColor::fromRgbF(options.background.r, options.background.g, options.background.b, 1.0f));
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    // Finishes painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return result;
}

// How far a clip is, told to the caller's Progress in frames: a frame counts half once drawn
// and whole once its picture is in the file. So the count moves with the encoder's own work
// too (the frames it holds back to look ahead, its closing flush, a GIF's pass over its
// palette), and it reaches the clip's length only once the file is complete in its place.
class ClipSteps {
public:
    ClipSteps(int total, const Progress& progress) : m_total(total), m_progress(progress) {}

    // A frame was drawn and handed to the encoder, which has `written` frames in the file.
    bool drew(const QImage& frame, int written)
    {
        ++m_drawn;
        return tell(written, frame);
    }
    // Drawing is over (a frame that could not be drawn counts as done with); the encoder has
    // `written` frames in the file.
    bool wrote(int written)
    {
        // Skipped frames never passed through `drew`, so the count is raised to the total here;
        // otherwise the progress would lag behind by the frames that were skipped.
        m_drawn = m_total;
        return tell(written, QImage());
    }
    // The answer is ignored: the file is already in place, so there is nothing left to stop.
    void complete()
    {
        if (m_progress)
            (void)m_progress(m_total, m_total, QImage());
    }
    bool stopped() const { return m_stopped; }

private:
    bool tell(int written, const QImage& frame)
    {
        // With 10 frames, 4 drawn and 2 written give (4 + 2) / 2 = 3. All 10 drawn and written
        // would give 10, but the cap holds it at 9 so that only `complete` reports the total. Once
        // the caller has answered false it is not asked again, and each later step returns false
        // too.
        if (m_progress && !m_stopped)
            m_stopped = !m_progress(std::min((m_drawn + written) / 2, std::max(m_total - 1, 0)), m_total, frame);
        return !m_stopped;
    }

    int m_total;
    // A reference, not a copy: the caller's function must outlive this object.
    const Progress& m_progress;
    int m_drawn = 0;
    bool m_stopped = false;
};

// Draws the frames, dresses each with `dress` and hands it to `encoder`.
core::Status drawClip(const PreparedScene& prepared, int count, const CameraOf& cameraOf,
                      const std::function<QImage(const QImage&)>& dress, VideoEncoder& encoder, ClipSteps& steps)
{
    return renderFrames(prepared, count, cameraOf, [&](QImage image) -> core::Status {
        // The dressed frame goes both to the encoder and to the progress callback, so the caller
        // sees the picture as it is encoded.
        const QImage frame = dress(image);
        if (auto status = encoder.addFrame(frame); !status)
            return status;
        if (!steps.drew(frame, encoder.writtenFrames()))
            return exportFailed(stoppedText()); // the encoder removes its unfinished file
        return core::Done{};
    });
}

// Finishes the file; a stop asked for meanwhile fails with `stoppedText()`.
core::Status finishClip(VideoEncoder& encoder, ClipSteps& steps)
{
    auto finished = encoder.finish([&](int written) { return steps.wrote(written); });
    // Tested before `finished`, so a stop gives its own text whatever result the encoder returned.
    if (steps.stopped())
        return exportFailed(stoppedText());
    if (finished)
        steps.complete();
    return finished;
}

core::Status renderMovie(const QString& modelPath, const QString& path, const Options& options, int frameCount,
                         const std::function<QMatrix4x4(const PreparedScene&, int)>& cameraOf,
                         const Progress& progress)
{
    // Odd sides lose a pixel and the minimum is 2: 1081 becomes 1080, and 1 becomes 2. H.264 with
    // the usual halved chroma needs even sides.
    const QSize size(std::max(2, options.width - options.width % 2), std::max(2, options.height - options.height % 2));
    // Loaded before the encoder is opened, so an unreadable model never gets as far as the output
    // path.
    const auto prepared = prepare(modelPath, options, size);
    if (!prepared)
        return exportFailed(modelUnreadableText());

    VideoEncoder::Settings settings;
    // Transparency is tested first and wins over the choice of container, as the H.264 formats
    // here carry no alpha.
    settings.format = options.isTransparent() ? VideoEncoder::Format::movProRes4444
        : options.isQuickTime()                 ? VideoEncoder::Format::movH264
                                                : VideoEncoder::Format::mp4H264;
    settings.width = size.width();
    settings.height = size.height();
    settings.fps = std::max(1, options.fps);
    auto encoder = VideoEncoder::open(path, settings);
    if (!encoder)
        return encoder.error();

    ClipSteps steps(frameCount, progress);
    // Overlays are drawn before flattening, so their soft edges blend with the model first and the
    // background goes beneath both.
    auto drawn = drawClip(
        *prepared, frameCount, [&](int index) { return cameraOf(*prepared, index); },
        [&](const QImage& image) { return flattened(applyOverlays(image, options), options); }, *encoder.value(), steps);
    if (!drawn)
        return drawn;
    return finishClip(*encoder.value(), steps);
}

} // namespace

QString modelUnreadableText() { return QStringLiteral("The model couldn't be loaded for video rendering."); }

QString stoppedText() { return QStringLiteral("The video render was stopped."); }

int motionFrameCount(const Options& options) { return int(double(options.fps) * options.seconds); }

int gifFrameCount(const Options& options)
{
    // The rate is capped at 15 before multiplying: 30 fps for 4 seconds gives 60 frames. Ten
    // seconds would give 150 and is cut to 90; 0.2 seconds gives 3 and is raised to 8.
    const int n = int(double(std::min(options.fps, 15)) * options.seconds);
    return std::clamp(n, kGifMinFrames, kGifMaxFrames);
}

// The limit applies to the longer side and never enlarges: 1280 × 720 becomes 640 × 360, while 320
// × 200 stays as it is.
QSize gifSize(const Options& options) { return previewSize(options, std::min(kGifMaxSide, std::max(options.width, options.height))); }

// The floor can stretch a clip: 100 frames over 1 second would need 0.01 each, get 0.02 and play
// for 2 seconds. A count of zero is treated as one to avoid dividing by it.
double gifFrameDelay(double seconds, int frames) { return std::max(seconds / std::max(frames, 1), kGifMinDelay); }

QSize previewSize(const Options& options, double maxDimension)
{
    // Raising both sides to 2 first keeps the division below from meeting zero.
    const int w = std::max(2, options.width);
    const int h = std::max(2, options.height);
    const double scale = std::min(maxDimension / std::max(w, h), 1.0);
    return QSize(std::max(2, int(w * scale)), std::max(2, int(h * scale)));
}

// Two is the least `pathCamera` can work with, since it divides by the frames per segment minus
// one.
int pathFramesPerSegment(double secondsPerSegment) { return std::max(2, int(secondsPerSegment * kPathFps)); }

float previewProgress(const Options& options, int index, int count)
{
    // Divides by `count`, not `count - 1`: four frames fall at 0, 0.25, 0.5 and 0.75. Position 1
    // is left out because in a full loop it would show the first frame twice.
    float t = float(index) / float(std::max(count, 1));
    // A looping spiral runs out and back: 0.25, 0.5 and 0.75 become 0.5, 1 and 0.5, so the end
    // leads into the start.
    if (options.motion == VideoMotion::spiral && options.seamlessLoop)
        t = t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
    return t;
}

QMatrix4x4 pathCamera(const QList<QMatrix4x4>& keyframes, int index, int framesPerSegment)
{
    // With no segment to fly along, the camera is the single keyframe, or the identity when there
    // is none.
    if (keyframes.size() < 2)
        return keyframes.isEmpty() ? QMatrix4x4() : keyframes.first();
    // The cap keeps `segment + 1` inside the list.
    const int segment = std::min(index / framesPerSegment, int(keyframes.size()) - 2);
    // Runs from 0 to 1 inclusive. With 30 frames per segment, index 29 gives 29 / 29 = 1 and index
    // 30 starts the next segment at 0, so an inner keyframe is held for two frames.
    float u = float(index - segment * framesPerSegment) / float(framesPerSegment - 1);
    // Smoothstep: 0.25 becomes 0.15625 and 0.5 stays. Its slope is zero at both ends, so the
    // camera slows to rest at each keyframe instead of turning sharply.
    u = u * u * (3.0f - 2.0f * u);
    const QMatrix4x4& from = keyframes[segment];
    const QMatrix4x4& to = keyframes[segment + 1];
    // QQuaternion::slerp takes the shorter arc.
    const QQuaternion orientation = QQuaternion::slerp(rotationOf(from), rotationOf(to), u);
    // The fourth column of a world transform is its position, blended along a straight line.
    const QVector3D position = from.column(3).toVector3D() * (1 - u) + to.column(3).toVector3D() * u;
    QMatrix4x4 camera;
    // Translating before rotating turns the camera about its own position; the other order would
    // swing that position around the origin.
    camera.translate(position);
    camera.rotate(orientation.normalized());
    return camera;
}

QImage applyOverlays(const QImage& frame, const Options& options)
{
    // QImage shares its pixels until written to, so a frame without overlays passes through
    // without a pixel copy.
    QImage result = frame;
    if (!options.sourceImages.isEmpty())
        result = SourceBadge::apply(result, options.sourceImages, options.watermark);
    if (options.watermark)
        result = Watermark::apply(result);
    if (!options.captionText.isEmpty())
        result = ExportCaption::apply(result, options.captionText);
    return result;
}

core::Status exportMotion(const QString& modelPath, const QString& path, const Options& options, const Progress& progress)
{
    const int frameCount = motionFrameCount(options);
    return renderMovie(modelPath, path, options, frameCount,
                       [&](const PreparedScene& prepared, int index) {
                           // Uses the same `frameCount` as the render loop, so the motion is
                           // spread over exactly the frames drawn.
                           return motionCamera(prepared, options, options.progress(index, frameCount), options.clockwise);
                       },
                       progress);
}

core::Status exportPath(const QString& modelPath, const QString& path, const QList<QMatrix4x4>& keyframes,
                        double secondsPerSegment, const Options& options, const Progress& progress)
{
    // Checked before the model is loaded, so a path that is too short fails at once.
    if (keyframes.size() < 2)
        return writerFailed(QStringLiteral("A camera path needs at least two keyframes."));
    const int perSegment = pathFramesPerSegment(secondsPerSegment);
    // Segments are one fewer than keyframes: three keyframes at 2 seconds make 2 × 60 = 120
    // frames.
    const int frameCount = int(keyframes.size() - 1) * perSegment;
    return renderMovie(modelPath, path, options, frameCount,
                       [&](const PreparedScene&, int index) { return pathCamera(keyframes, index, perSegment); },
                       progress);
}

// The `clockwise` argument decides the direction here; `options.clockwise` is not read.
QList<QImage> previewFrames(const QString& modelPath, const Options& options, bool clockwise, int count,
                            double maxDimension, bool overlays)
{
    if (count <= 0)
        return {};
    const auto prepared = prepare(modelPath, options, previewSize(options, maxDimension));
    if (!prepared)
        return {};
    return collectFrames(
        *prepared, count,
        [&](int index) { return motionCamera(*prepared, options, previewProgress(options, index, count), clockwise); },
        [&](QImage image) { return overlays ? applyOverlays(image, options) : image; });
}

QList<QImage> poseFrames(const QString& modelPath, const Options& options, const QList<QMatrix4x4>& transforms,
                         double maxDimension)
{
    if (transforms.isEmpty())
        return {};
    const auto prepared = prepare(modelPath, options, previewSize(options, maxDimension));
    if (!prepared)
        return {};
    // The transforms are used as given, so the motion, turns and start angle in the options have
    // no effect.
    return collectFrames(*prepared, int(transforms.size()), [&](int index) { return transforms[index]; },
                         [](QImage image) { return image; });
}

core::Status encodeGIF(const QList<QImage>& frames, double seconds, const QString& path)
{
    // Must come first: the size below is read from the first frame, and `first()` is not allowed
    // on an empty list.
    if (frames.isEmpty())
        return writerFailed(QStringLiteral("No frames to encode."));
    VideoEncoder::Settings settings;
    settings.format = VideoEncoder::Format::gif;
    settings.width = frames.first().width();
    settings.height = frames.first().height();
    settings.gifFrameDelay = gifFrameDelay(seconds, int(frames.size()));
    auto encoder = VideoEncoder::open(path, settings);
    if (!encoder)
        return writerFailed(QStringLiteral("Could not create the GIF file."));
    for (const QImage& frame : frames) {
        // An encoder error on a frame is passed on unchanged, while opening and finishing replace
        // theirs with fixed texts.
        if (auto status = encoder.value()->addFrame(frame); !status)
            return status;
    }
    if (auto status = encoder.value()->finish(); !status)
        return writerFailed(QStringLiteral("Could not finalize the GIF."));
    return core::Done{};
}

core::Status exportGIF(const QString& modelPath, const QString& path, const Options& options, const Progress& progress)
{
    // A copy, so the background can be replaced without touching the caller's options; everything
    // below reads `gif`.
    Options gif = options;
    // A GIF cannot show a transparent clip: it stands on the studio's dark grey.
    if (gif.background.a == 0.0f)
        gif.background = kStudioDark;
    const int count = gifFrameCount(gif);
    const QSize size = gifSize(gif);
    const auto prepared = prepare(modelPath, gif, size);
    if (!prepared)
        return writerFailed(QStringLiteral("Could not render frames for the GIF."));
    // Each frame goes to the encoder as it is drawn: the encoder keeps the frames for the
    // palette on disk, not in memory.
    VideoEncoder::Settings settings;
    settings.format = VideoEncoder::Format::gif;
    settings.width = size.width();
    settings.height = size.height();
    settings.gifFrameDelay = gifFrameDelay(gif.seconds, count);
    auto encoder = VideoEncoder::open(path, settings);
    if (!encoder)
        return writerFailed(QStringLiteral("Could not create the GIF file."));

    ClipSteps steps(count, progress);
    auto drawn = drawClip(
        *prepared, count,
        [&](int index) { return motionCamera(*prepared, gif, previewProgress(gif, index, count), gif.clockwise); },
        [&](const QImage& image) { return flattened(applyOverlays(image, gif), gif); }, *encoder.value(), steps);
    if (!drawn)
        return drawn;
    // `renderFrames` skips undrawable frames and still succeeds, so a clip in which none could be
    // drawn is caught here, before the encoder is asked to finish an empty GIF.
    if (encoder.value()->frameCount() == 0)
        return writerFailed(QStringLiteral("Could not render frames for the GIF."));
    if (auto finished = finishClip(*encoder.value(), steps); !finished)
        return steps.stopped() ? finished : writerFailed(QStringLiteral("Could not finalize the GIF."));
    return core::Done{};
}

} // namespace sculptory::exporting::TurntableVideoExporter
