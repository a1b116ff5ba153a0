/*
 * Plays or scrubs a clip by turning a fraction of it into a camera pose and passing that to the
 * preview controller. Timer ticks and drags both set m_fraction and then call apply(), while
 * grab() comes first so that the controller can have a scrub rig to move around. pause() and
 * endScrubbing() give the camera back. Filmstrip frames take a separate route: they are rendered
 * on a pool, and the request number decides whether a result is still wanted.
 */
#include "viewer/VideoScrubber.h"

#include "core/LongWorkPool.h"
#include "viewer/ModelPreviewController.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace sculptory::viewer {

VideoScrubber::VideoScrubber(VideoScrubState state, ModelPreviewController* controller, FrameSource frames,
                             QObject* parent)
    : QObject(parent), m_state(std::move(state)), m_controller(controller), m_frames(std::move(frames))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / 60);
    connect(&m_timer, &QTimer::timeout, this, &VideoScrubber::tick);
}

VideoScrubber::~VideoScrubber() = default;

void VideoScrubber::appear()
{
    m_lastMotion = m_state.motion;
    m_lastStart = m_state.startAngle;
    loadThumbnails();
    if (m_state.motion != VideoMotion::path) {
        m_fraction = 0;
        play();
    }
}

void VideoScrubber::disappear()
{
    pause();
}

void VideoScrubber::setState(const VideoScrubState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    loadThumbnails();
    // With the motion unchanged and not a path, a new start angle restarts the clip from 0, while
    // other edits, such as turns, keep the fraction and just move a camera that is already held.
    if (m_lastMotion && *m_lastMotion == state.motion) {
        if (!m_lastStart || *m_lastStart != state.startAngle) {
            m_lastStart = state.startAngle;
            if (state.motion != VideoMotion::path) {
                m_fraction = 0;
                play();
            } else {
                apply(m_fraction);
            }
        } else if (m_grabbed) {
            apply(m_fraction);
        }
    } else {
        m_lastMotion = state.motion;
        m_lastStart = state.startAngle;
        if (state.motion == VideoMotion::path) {
            pause();
        } else {
            m_fraction = 0;
            play();
        }
    }
    emit changed();
}

void VideoScrubber::grab()
{
    if (m_grabbed)
        return;
    if (m_controller) {
        m_controller->stopPreview();
        // For a model of radius 1 the camera circles at a distance of 2.4. Without bounds or a
        // view no rig is set up here, yet the hold is still marked, so apply() checks for both
        // itself.
        if (const auto bounds = m_controller->modelBounds(); bounds && m_controller->view())
            m_controller->beginScrub({bounds->centre, bounds->radius * 2.4f});
    }
    m_grabbed = true;
}

void VideoScrubber::play()
{
    grab();
    m_playing = true;
    m_timer.start();
    emit changed();
}

void VideoScrubber::pause()
{
    m_playing = false;
    m_timer.stop();
    if (m_grabbed) {
        if (m_controller)
            m_controller->endScrub();
        m_grabbed = false;
    }
    emit changed();
}

void VideoScrubber::togglePlay()
{
    m_playing ? pause() : play();
}

void VideoScrubber::tick()
{
    // A 4 second clip advances 1/240 a tick. The floor of 0.5 s keeps the step at 1/30 or less, so
    // subtracting 1 once is enough to wrap, and the remainder carries over into the next loop.
    const double step = (1.0 / 60.0) / std::max(m_state.seconds, 0.5);
    m_fraction += step;
    if (m_fraction >= 1)
        m_fraction -= 1;
    apply(m_fraction);
    emit changed();
}

void VideoScrubber::scrub(double x, double width)
{
    // Stopped by hand rather than through pause(), which would release the camera that the drag is
    // about to hold.
    m_timer.stop();
    m_playing = false;
    grab();
    m_fraction = width >= 1 ? std::clamp(x / width, 0.0, 1.0) : x;
    apply(m_fraction);
    emit changed();
}

void VideoScrubber::endScrubbing()
{
    if (m_grabbed) {
        if (m_controller)
            m_controller->endScrub();
        m_grabbed = false;
    }
    emit changed();
}

void VideoScrubber::apply(double f)
{
    float t = float(f);
    // Smoothstep: 0.25 becomes 0.156 and 0.5 stays 0.5. Only the local t is eased, so m_fraction,
    // and the playhead with it, still moves evenly.
    if (m_state.easing == VideoEasing::smooth)
        t = t * t * (3 - 2 * t);
    if (!m_controller)
        return;
    if (m_state.motion == VideoMotion::path) {
        if (m_controller->view())
            m_controller->setCameraTransform(CameraPath::interpolate(m_state.keyframes, t));
        return;
    }
    const auto& rig = m_controller->scrubRig();
    if (!rig || !m_controller->view())
        return;
    const QVector3D p = cameraPosition(m_state.motion, t, rig->centre, rig->distance, m_state.clockwise,
                                       float(m_state.turns), m_state.startAngle);
    m_controller->setCameraPosition(p, rig->centre);
}

QString VideoScrubber::timeLabel(double f) const
{
    // 75.4 s rounds to 75 and reads 1:15.
    const long long s = std::llround(f * m_state.seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString VideoScrubber::playPauseHelp(const std::optional<core::KeyBinding>& override) const
{
    const core::KeyBinding binding = override.value_or(core::KeyBinding{QStringLiteral("space"), {}});
    const QString word = m_playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    if (binding.isCleared())
        return word;
    return word + QStringLiteral(" (") + binding.displayText() + u')';
}

std::vector<QMatrix4x4> VideoScrubber::filmstripPoses(const Keyframes& keyframes)
{
    std::vector<QMatrix4x4> poses;
    for (int i = 0; i < kFilmstripFrames; ++i)
        poses.push_back(CameraPath::interpolate(keyframes, float(i) * 0.125f));
    return poses;
}

void VideoScrubber::loadThumbnails()
{
    // Frames that would come out the same are not rendered again.
    if (m_filmstripState && m_filmstripState->sameFilmstrip(m_state))
        return;
    m_filmstripState = m_state;
    // Counted even when nothing will be rendered below, so a render still running for the earlier
    // state can't refill a strip that was just cleared.
    const int request = ++m_requests;
    if (!m_frames || (m_state.motion == VideoMotion::path && m_state.keyframes.size() < 2)) {
        if (!m_thumbnails.empty()) {
            m_thumbnails.clear();
            emit thumbnailsChanged();
        }
        return;
    }
    const VideoScrubState state = m_state;
    const FrameSource frames = m_frames;
    QPointer<VideoScrubber> self(this);
    // The worker gets copies of the source and the state and touches no member; the continuation
    // runs in this object's thread, where m_requests can be compared without a lock.
    QtConcurrent::run(core::longWorkPool(), [frames, state] { return frames(state); })
        .then(this, [self, request](std::vector<QImage> images) {
            // Only the newest request sets the strip; an older render finishing late is dropped.
            if (!self || request != self->m_requests)
                return;
            self->m_thumbnails = std::move(images);
            emit self->thumbnailsChanged();
        });
}

} // namespace sculptory::viewer

#include "moc_VideoScrubber.cpp"
