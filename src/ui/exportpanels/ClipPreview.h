#pragma once

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QAbstractButton;
class QLabel;

namespace sculptory::ui {

class HoverIconButton;
class ScrubTrack;

// The clip preview card of the Video page: the preview frames played in a loop at the clip's
// length, in the clip's aspect (a checkerboard behind a transparent clip), and under it a
// play/pause button, the elapsed and total time and a scrub track carrying a filmstrip. A
// drag on the track pauses the clip and holds it where the pointer is; play resumes from
// there. New frames restart a playing clip from its beginning.
class ClipPreview : public QWidget {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit ClipPreview(QWidget* parent = nullptr);

    void setFrames(const QList<QImage>& frames);
    const QList<QImage>& frames() const { return m_frames; }
    // While a clip is rendered, the picture shows its newest frame as written instead of the
    // looping preview; a null image goes back to the preview.
    void setRenderedFrame(const QImage& frame);
    const QImage& renderedFrame() const { return m_rendered; }
    void setSeconds(double seconds);
    void setTurns(double turns) { m_turns = turns; }
    void setAspect(double aspect);
    void setTransparent(bool transparent);

    bool isPlaying() const { return m_playing; }
    double position() const { return m_position; }
    double fractionAt(Clock::time_point now) const;
    double fraction() const { return fractionAt(Clock::now()); }
    int shownFrame() const;
    // The play/pause button's action.
    void togglePlaying();
    // A drag on the track at `position` (0 … 0.999).
    void scrubTo(double position);

    QAbstractButton* playButton() const;
    ScrubTrack* track() const { return m_track; }
    QList<QImage> filmstrip() const;
    // The picture area inside the card.
    QRectF pictureRect() const;

    // The picture's height for the card's width: the clip's aspect, at most 440.
    int pictureHeight(int width) const;

signals:
    void playingChanged(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void refreshControls();
    void fitPicture();

    QList<QImage> m_frames;
    QImage m_rendered;
    double m_seconds = 4;
    double m_turns = 1;
    double m_aspect = 1;
    bool m_transparent = false;
    bool m_playing = true;
    double m_position = 0;
    Clock::time_point m_spinStart = Clock::now();
    QTimer m_timeline;
    int m_spin = 0;

    QWidget* m_picture = nullptr;
    QAbstractButton* m_play = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    ScrubTrack* m_track = nullptr;
};

// The scrub track: the filmstrip with a white playhead; a press or drag scrubs.
class ScrubTrack : public QWidget {
    Q_OBJECT

public:
    explicit ScrubTrack(ClipPreview& preview, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 30}; }
    double playheadX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ClipPreview& m_preview;
};

} // namespace sculptory::ui
