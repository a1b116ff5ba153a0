/*
 * Plays a list of still images as a looping clip, with a play button, time labels and a scrub
 * track below. No frame counter is kept: while playing, the position comes from the clock time
 * since m_spinStart, and while held it is m_position, so whatever flips m_playing must also set
 * the matching one. The rules file turns that position into a frame, a time text and a playhead
 * place. State changes pass through refreshControls, which updates the controls and decides
 * whether the timer runs. The track keeps no position of its own; it reads the card's and sends
 * presses and drags back through scrubTo.
 */
#include "ui/exportpanels/ClipPreview.h"

#include "ui/exportpanels/ClipRules.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace sculptory::ui {

namespace Rules = ClipPreviewRules;

namespace {

constexpr int kMaxPictureHeight = 440;

// The round accent play/pause button.
class PlayButton : public QAbstractButton {
public:
    // The fixed 24 by 24 size is what the glyph's place in paintEvent is worked out from.
    explicit PlayButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    // The accessible name and tooltip tell what a click will do, so a playing clip reads "Pause".
    void setPlaying(bool playing)
    {
        m_playing = playing;
        setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        setToolTip(accessibleName());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.drawEllipse(QRectF(rect()));
        // The glyph drawn in white: the icon's shape, recoloured.
        const QPixmap glyph = Icons::icon(m_playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                          ThemeColor::ink)
                                  .pixmap(14, 14);
        // Sized in device pixels and given the glyph's pixel ratio, so that the icon stays sharp
        // on a scaled screen and lands at the same scale when drawn at 0, 0.
        QPixmap white(glyph.size());
        white.setDevicePixelRatio(glyph.devicePixelRatio());
        white.fill(Qt::transparent);
        QPainter tint(&white);
        tint.drawPixmap(0, 0, glyph);
        // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, which
        // turns the glyph white without touching its soft edges.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(white.rect(), Qt::white);
        tint.end();
        // A 14 point glyph in a 24 point circle leaves (24 - 14) / 2 = 5 on each side.
        painter.drawPixmap(QRect(5, 5, 14, 14), white);
    }

private:
    bool m_playing = true;
};

// A monospaced font gives the digits equal width, so the track beside the label does not shift as
// the time counts.
QLabel* timeLabel(QWidget* parent)
{
    QLabel* label = themedLabel(QStringLiteral("0:00"), 9.5, ThemeColor::inkTertiary, QFont::Normal, parent);
    QFont mono = label->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    label->setFont(mono);
    return label;
}

} // namespace

// m_picture draws nothing: it reserves room in the layout, and the card's own paintEvent paints
// into its geometry. The timer is set up here but not started, because the card is not visible
// yet; showEvent does that.
ClipPreview::ClipPreview(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_picture = new QWidget(this);
    // Mouse events pass through to the card, which is why the card is given the same tooltip
    // further down.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setToolTip(
        QStringLiteral("A live preview of the clip, in the exact background, lighting, aspect, and shape it will export."));
    // A starting height for an assumed width of 330; with the aspect still 1 this gives 330. The
    // first resize replaces it with the height for the real width.
    m_picture->setFixedHeight(pictureHeight(330));
    column->addWidget(m_picture, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* play = new PlayButton(this);
    play->setPlaying(true);
    m_play = play;
    row->addWidget(m_play);
    m_elapsed = timeLabel(this);
    row->addWidget(m_elapsed);
    // The track holds a reference to this card and is also its child, so it is destroyed along
    // with the card it refers to.
    m_track = new ScrubTrack(*this, this);
    m_track->setFixedHeight(30);
    m_track->setAccessibleName(QStringLiteral("Clip position"));
    row->addWidget(m_track, 1);
    m_total = timeLabel(this);
    row->addWidget(m_total);
    column->addLayout(row);
    setToolTip(m_picture->toolTip());

    connect(m_play, &QAbstractButton::clicked, this, &ClipPreview::togglePlaying);
    // About 60 ticks a second. The interval sets only how smooth the motion is, not the clip's
    // speed, which follows the clock.
    m_timeline.setInterval(16);
    connect(&m_timeline, &QTimer::timeout, this, &ClipPreview::tick);
    repaintWithTheme(this);
    // Must come after the button, labels and track exist, as it uses them without null checks.
    refreshControls();
}

QAbstractButton* ClipPreview::playButton() const
{
    return m_play;
}

void ClipPreview::setFrames(const QList<QImage>& frames)
{
    m_frames = frames;
    // New frames start a playing clip again from its beginning; a held position stays.
    m_spinStart = Clock::now();
    refreshControls();
    m_track->update();
    update();
}

// Going from no image to no image changes nothing, so that call skips the repaint.
void ClipPreview::setRenderedFrame(const QImage& frame)
{
    if (frame.isNull() && m_rendered.isNull())
        return;
    m_rendered = frame;
    update();
}

// The spin start stays as it is, so a playing clip moves to another fraction: 6 s after the start,
// a 4 s clip stands at 0.5 and an 8 s clip at 0.75.
void ClipPreview::setSeconds(double seconds)
{
    m_seconds = seconds;
    refreshControls();
}

// Zero and negative aspects are ignored, since pictureHeight divides by the aspect.
void ClipPreview::setAspect(double aspect)
{
    if (aspect > 0 && aspect != m_aspect) {
        m_aspect = aspect;
        fitPicture();
        update();
    }
}

// A width of 330 at 16:9 gives 186; at 9:16 it would give 587 and is capped at 440.
int ClipPreview::pictureHeight(int width) const
{
    return std::min(kMaxPictureHeight, int(std::lround(width / m_aspect)));
}

void ClipPreview::fitPicture()
{
    // The card is as wide as its column; its picture follows the clip's aspect.
    const int height = pictureHeight(width());
    // Called from resizeEvent, so the height is set only when it differs; setting it each time
    // would ask for needless layout passes.
    if (m_picture->height() != height || m_picture->minimumHeight() != height)
        m_picture->setFixedHeight(height);
}

void ClipPreview::setTransparent(bool transparent)
{
    if (transparent != m_transparent) {
        m_transparent = transparent;
        update();
    }
}

double ClipPreview::fractionAt(Clock::time_point now) const
{
    const double elapsed = std::chrono::duration<double>(now - m_spinStart).count();
    return Rules::clipFraction(m_playing, m_position, elapsed, m_seconds);
}

// Gives 0 when there are no frames, so callers must check for an empty list before using the
// index.
int ClipPreview::shownFrame() const
{
    return Rules::frameIndex(fraction(), int(m_frames.size()), m_turns);
}

// Pausing stores the current fraction, which has to be read before m_playing flips, because
// fractionAt returns m_position for a held clip. Resuming moves the start back by the time already
// played: at 0.25 of a 4 s clip it becomes one second ago, and fractionAt again gives 0.25. The
// floor of one second must match the one in clipFraction, or the clip would jump on resume.
void ClipPreview::togglePlaying()
{
    const Clock::time_point now = Clock::now();
    if (m_playing)
        m_position = fractionAt(now);
    else
        m_spinStart = now - std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(m_position * std::max(m_seconds, 1.0)));
    m_playing = !m_playing;
    refreshControls();
    emit playingChanged(m_playing);
}

// A drag calls this for every move, but playingChanged is sent only by the call that stops a
// playing clip. The position is stored unclamped; the track passes it through dragPosition first.
void ClipPreview::scrubTo(double position)
{
    const bool wasPlaying = m_playing;
    m_playing = false;
    m_position = position;
    refreshControls();
    if (wasPlaying)
        emit playingChanged(false);
}

QList<QImage> ClipPreview::filmstrip() const
{
    QList<QImage> strip;
    for (const int index : Rules::filmstripIndices(int(m_frames.size())))
        strip << m_frames[index];
    return strip;
}

QRectF ClipPreview::pictureRect() const
{
    const QRectF room = m_picture->geometry();
    QRectF fitted = fittedRect(QSizeF(m_aspect * 1000, 1000), room);
    // Applies the same height limit as pictureHeight, for when the area is taller than that.
    if (fitted.height() > kMaxPictureHeight)
        fitted = fittedRect(QSizeF(m_aspect * 1000, 1000),
                            QRectF(room.left(), room.top(), room.width(), kMaxPictureHeight));
    fitted.moveTop(room.top());
    return fitted;
}

// The spinner gains 20 degrees a tick, so a turn takes 18 ticks, or about 0.3 s.
void ClipPreview::tick()
{
    m_spin = (m_spin + 20) % 360;
    refreshControls();
    update();
}

void ClipPreview::refreshControls()
{
    // The cast holds because the constructor stores a PlayButton in m_play.
    static_cast<PlayButton*>(m_play)->setPlaying(m_playing);
    const double now = fraction();
    m_elapsed->setText(Rules::timeText(m_seconds * now));
    m_total->setText(Rules::timeText(m_seconds));
    // The timeline only runs while something moves: a playing clip or a spinner.
    const bool moving = isVisible() && (m_playing || m_frames.isEmpty());
    // Starting a QTimer that is already running would restart its interval, and tick itself comes
    // through here, hence the checks on isActive.
    if (moving && !m_timeline.isActive())
        m_timeline.start();
    else if (!moving && m_timeline.isActive())
        m_timeline.stop();
    m_track->update();
}

void ClipPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
    update();
}

// The card counts as visible by now, so refreshControls can start the timer that it left stopped
// while hidden.
void ClipPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshControls();
}

// m_spinStart is kept, so a playing clip shown again stands where it would be had it run on.
void ClipPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timeline.stop();
}

// A rendered frame wins over the preview frames, and the spinner appears when there is neither.
void ClipPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = pictureRect();
    if (frame.isEmpty())
        return;
    QPainterPath shape;
    shape.addRoundedRect(frame, 10, 10);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(frame, Theme::color(ThemeColor::inset));
    if (m_transparent)
        Checkerboard::paint(painter, frame, 8);
    if (!m_rendered.isNull())
        painter.drawImage(frame, m_rendered);
    else if (!m_frames.isEmpty())
        painter.drawImage(frame, m_frames[shownFrame()]);
    // Drops the rounded clip before the outline is drawn, which would otherwise lose part of its
    // edge.
    painter.restore();
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(Qt::NoBrush);
    // The half point inset centres the 1 point pen inside the frame's edge.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (m_frames.isEmpty() && m_rendered.isNull()) {
        const QPointF centre = frame.center();
        painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the minus sign
        // makes the 270 degree arc turn clockwise.
        painter.drawArc(QRectF(centre.x() - 7, centre.y() - 7, 14, 14), -m_spin * 16, 270 * 16);
    }
}

// MARK: ScrubTrack

ScrubTrack::ScrubTrack(ClipPreview& preview, QWidget* parent) : QWidget(parent), m_preview(preview)
{
    setCursor(Qt::PointingHandCursor);
}

double ScrubTrack::playheadX() const
{
    return Rules::playheadX(m_preview.fraction(), width());
}

void ScrubTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF strip(0, 2, width(), height() - 4);
    QPainterPath shape;
    shape.addRoundedRect(strip, 5, 5);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(strip, Theme::color(ThemeColor::inset));
    const QList<QImage> thumbnails = m_preview.filmstrip();
    // The lower limit of 1 avoids dividing by zero when there are no frames; the loop then draws
    // nothing.
    const qreal tile = strip.width() / std::max<qsizetype>(thumbnails.size(), 1);
    for (int i = 0; i < thumbnails.size(); ++i) {
        const QRectF cell(strip.left() + i * tile, strip.top(), tile, strip.height());
        painter.save();
        // Intersecting keeps the strip's rounded corners while stopping a picture from spilling
        // into the next cell.
        painter.setClipRect(cell, Qt::IntersectClip);
        paintFitted(painter, thumbnails[i], cell, true);
        painter.restore();
    }
    painter.restore();
    // The playhead, 4 points taller than the strip, with a faint shadow.
    const QRectF head(playheadX(), 0, 2, height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawRoundedRect(head.translated(0, 1), 1, 1);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(head, 1, 1);
}

void ScrubTrack::mousePressEvent(QMouseEvent* event)
{
    m_preview.scrubTo(Rules::dragPosition(event->position().x(), width()));
    update();
}

// Qt keeps sending moves to the pressed widget even when the pointer leaves it, so x may be
// negative or beyond the width; dragPosition clamps it.
void ScrubTrack::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_preview.scrubTo(Rules::dragPosition(event->position().x(), width()));
    update();
}

} // namespace sculptory::ui

#include "moc_ClipPreview.cpp"
