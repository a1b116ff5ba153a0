#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "core/KeyBinding.h"

class QLabel;
class QToolButton;

namespace sculptory::viewer {

class VideoScrubber;

// The control bar a host lays along the bottom of the viewport while a video is set up:
// play/pause, the elapsed time, a filmstrip of the clip with a playhead (and numbered
// keyframe ticks for a camera path) to scrub on, and the clip's length.
class VideoScrubberOverlay : public QWidget {
    Q_OBJECT

public:
    VideoScrubberOverlay(VideoScrubber* scrubber, QWidget* parent = nullptr);

    // The user's binding of the play/pause command (nothing: Space); a cleared one has none.
    void setPlayPauseBinding(const std::optional<core::KeyBinding>& binding);
    void setAccent(const QColor& accent);
    QWidget* filmstrip() const { return m_filmstrip; }
    QToolButton* playButton() const { return m_play; }

private:
    void refresh();

    QPointer<VideoScrubber> m_scrubber;
    QToolButton* m_play = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_length = nullptr;
    QWidget* m_filmstrip = nullptr;
    QColor m_accent{0x2f, 0x6f, 0xeb};
    std::optional<core::KeyBinding> m_binding;
};

} // namespace sculptory::viewer
