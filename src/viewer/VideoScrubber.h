#pragma once

#include "viewer/VideoScrubState.h"

#include "core/KeyBinding.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace sculptory::viewer {

class ModelPreviewController;

// What the video scrubber does, apart from how it looks: plays the clip's camera motion in
// the viewport in a loop, scrubs it to any fraction, and keeps a filmstrip of nine small
// frames of the clip.
//
// The filmstrip is rendered off the GUI thread by the frame source the host gives (the
// exporter's preview renderer). Only the newest request's frames are taken: every request
// carries a number and an older one's result is dropped. A new request is made only when
// what the frames show changes (motion, turns, start angle, direction, keyframes, model),
// not for lighting, background or aspect changes.
class VideoScrubber : public QObject {
    Q_OBJECT

public:
    static constexpr int kFilmstripFrames = 9;
    // Renders the filmstrip of a state: up to nine images. Runs on a worker thread. A path
    // is rendered from the poses of `filmstripPoses` (asked only with two keyframes or more).
    using FrameSource = std::function<std::vector<QImage>(const VideoScrubState&)>;

    // The nine camera transforms a path's filmstrip shows: the path at 0, 1/8, …, 1.
    static std::vector<QMatrix4x4> filmstripPoses(const Keyframes& keyframes);

    VideoScrubber(VideoScrubState state, ModelPreviewController* controller, FrameSource frames,
                  QObject* parent = nullptr);
    ~VideoScrubber() override;

    const VideoScrubState& state() const { return m_state; }
    double fraction() const { return m_fraction; }
    bool isPlaying() const { return m_playing; }
    bool isGrabbed() const { return m_grabbed; }
    const std::vector<QImage>& thumbnails() const { return m_thumbnails; }
    // How many filmstrip renders have been started.
    int filmstripRequests() const { return m_requests; }

    // Appearing starts the filmstrip and, unless the motion is a path, plays from 0.
    void appear();
    void disappear();
    // A changed clip (see the class comment for what reloads the filmstrip).
    void setState(const VideoScrubState& state);

    void play();
    void pause();
    void togglePlay();
    // Dragging on the filmstrip: stops playing, holds the camera and moves it to x / width.
    void scrub(double x, double width);
    void endScrubbing();
    // Moves the camera to fraction `f` of the clip (eased when the clip is smooth).
    void apply(double f);

    // "m:ss" of fraction `f` of the clip.
    QString timeLabel(double f) const;
    // "Play (Space)" / "Pause (Space)", or just the word with a cleared binding.
    QString playPauseHelp(const std::optional<core::KeyBinding>& override) const;

signals:
    void changed();
    void thumbnailsChanged();

private:
    void grab();
    void loadThumbnails();
    void tick();

    VideoScrubState m_state;
    QPointer<ModelPreviewController> m_controller;
    FrameSource m_frames;
    double m_fraction = 0;
    bool m_playing = false;
    bool m_grabbed = false;
    QTimer m_timer;
    std::vector<QImage> m_thumbnails;
    std::optional<VideoMotion> m_lastMotion;
    std::optional<float> m_lastStart;
    std::optional<VideoScrubState> m_filmstripState;
    int m_requests = 0;
};

} // namespace sculptory::viewer
