/*
 * Shows the state of a scrubber and sends clicks and drags back to it, keeping no playback state
 * of its own. A click or drag changes the scrubber, its changed() signal runs refresh(), and that
 * reads the play state, times and fraction afresh and repaints the strip. New thumbnails repaint
 * the strip alone. Both widgets watch the scrubber through a QPointer, so they stop drawing from
 * it once it is destroyed.
 */
#include "viewer/VideoScrubberOverlay.h"

#include "viewer/VideoScrubber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace sculptory::viewer {

namespace {

// The strip of frames with its playhead; dragging anywhere on it scrubs.
class Filmstrip : public QWidget {
public:
    // The accent is held by pointer, so a colour changed by the owner shows at the next paint
    // without a setter here. The colour must stay alive for as long as the strip paints.
    Filmstrip(VideoScrubber* scrubber, const QColor* accent, QWidget* parent)
        : QWidget(parent), m_scrubber(scrubber), m_accent(accent)
    {
        setFixedHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_scrubber)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        // The frames leave 3 points free above and below in the 46 point widget, so the
        // full-height playhead sticks out at both ends.
        const QRectF strip(0, 3, w, 40);
        QPainterPath clip;
        clip.addRoundedRect(strip, 6, 6);
        const auto& thumbnails = m_scrubber->thumbnails();
        if (thumbnails.empty()) {
            painter.fillPath(clip, QColor(255, 255, 255, int(0.06 * 255)));
        } else {
            painter.save();
            painter.setClipPath(clip);
            const double gap = 1;
            // Gaps lie between cells and not at the ends: nine frames in a width of 458 have 8
            // gaps, which leaves 50 for each cell and starts them at 0, 51, 102 and so on.
            const double cell = (w - gap * double(thumbnails.size() - 1)) / double(thumbnails.size());
            for (std::size_t i = 0; i < thumbnails.size(); ++i) {
                const QRectF target(double(i) * (cell + gap), strip.top(), cell, strip.height());
                const QImage& image = thumbnails[i];
                // Fill the cell, cropping the frame and keeping its aspect.
                const double scale = std::max(target.width() / image.width(), target.height() / image.height());
                // The cell is measured back in image pixels. A 160 × 90 frame in a 50 × 40 cell
                // has scale 0.444, so 112.5 × 90 pixels are shown and 23.75 are cut from the left
                // and the right.
                const QSizeF shown(target.width() / scale, target.height() / scale);
                const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2,
                                    shown.width(), shown.height());
                painter.drawImage(target, image, source);
            }
            painter.restore();
        }
        const auto& state = m_scrubber->state();
        if (state.motion == VideoMotion::path && state.keyframes.size() >= 2) {
            QFont font = painter.font();
            font.setPixelSize(9);
            font.setBold(true);
            painter.setFont(font);
            const double n = double(state.keyframes.size());
            for (std::size_t i = 0; i < state.keyframes.size(); ++i) {
                // Having two keyframes or more keeps n - 1 above zero. The clamp holds the 16
                // point discs inside the strip: three keyframes in a width of 458 sit at 8, 229
                // and 450.
                const double x = std::min(std::max(w * double(i) / (n - 1), 8.0), w - 8);
                const QRectF tick(x - 8, 20 - 8 + 3, 16, 16);
                painter.setPen(Qt::NoPen);
                painter.setBrush(*m_accent);
                painter.drawEllipse(tick);
                painter.setPen(QPen(Qt::white, 1));
                painter.setBrush(Qt::NoBrush);
                // Inset by half the pen's width, so the white ring stays within the disc.
                painter.drawEllipse(tick.adjusted(0.5, 0.5, -0.5, -0.5));
                painter.drawText(tick, Qt::AlignCenter, QString::number(i + 1));
            }
        }
        // Stopping at w - 2.5 keeps the whole playhead visible at fraction 1.
        const double x = std::min(std::max(w * m_scrubber->fraction(), 0.0), w - 2.5);
        QPainterPath playhead;
        playhead.addRoundedRect(QRectF(x, 0, 2.5, 46), 1, 1);
        painter.fillPath(playhead, Qt::white);
    }

    void mousePressEvent(QMouseEvent* event) override { scrubTo(event); }
    // Mouse tracking is off by default, so moves arrive while a button is held, which makes each
    // of them a drag.
    void mouseMoveEvent(QMouseEvent* event) override { scrubTo(event); }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_scrubber)
            m_scrubber->endScrubbing();
    }

private:
    void scrubTo(QMouseEvent* event)
    {
        if (m_scrubber)
            m_scrubber->scrub(event->position().x(), width());
        event->accept();
    }

    QPointer<VideoScrubber> m_scrubber;
    const QColor* m_accent;
};

} // namespace

VideoScrubberOverlay::VideoScrubberOverlay(VideoScrubber* scrubber, QWidget* parent)
    : QWidget(parent), m_scrubber(scrubber)
{
    setObjectName(QStringLiteral("videoScrubber"));
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The box rule is tied to the object name, so the child widgets don't get a border and
    // background of their own.
    setStyleSheet(QStringLiteral("#videoScrubber { background: rgba(0,0,0,140); border: 1px solid rgba(255,255,255,31);"
                                 " border-radius: 12px; }"
                                 "QLabel { color: rgba(255,255,255,217); font-size: 10px; font-family: monospace; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    m_play = new QToolButton(this);
    m_play->setFixedSize(30, 30);
    m_play->setAutoRaise(true);
    connect(m_play, &QToolButton::clicked, scrubber, &VideoScrubber::togglePlay);
    m_elapsed = new QLabel(this);
    m_filmstrip = new Filmstrip(scrubber, &m_accent, this);
    m_length = new QLabel(this);
    m_length->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
    layout->addWidget(m_play);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_filmstrip, 1);
    layout->addWidget(m_length);
    connect(scrubber, &VideoScrubber::changed, this, &VideoScrubberOverlay::refresh);
    connect(scrubber, &VideoScrubber::thumbnailsChanged, m_filmstrip, qOverload<>(&QWidget::update));
    // Comes last because the refresh() it runs writes to the button, both labels and the strip.
    setPlayPauseBinding(std::nullopt);
}

void VideoScrubberOverlay::setAccent(const QColor& accent)
{
    m_accent = accent;
    refresh();
}

void VideoScrubberOverlay::setPlayPauseBinding(const std::optional<core::KeyBinding>& binding)
{
    m_binding = binding;
    // The same default as in VideoScrubber::playPauseHelp(); the two have to agree, or the tooltip
    // would name another key.
    const core::KeyBinding effective = binding.value_or(core::KeyBinding{QStringLiteral("space"), {}});
    m_play->setShortcut(effective.isCleared() ? QKeySequence() : effective.keySequence());
    refresh();
}

void VideoScrubberOverlay::refresh()
{
    if (!m_scrubber)
        return;
    const bool playing = m_scrubber->isPlaying();
    m_play->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    // The radius is half of the button's 30 points, which makes it a circle. name() gives the
    // colour without its alpha, so a translucent accent is drawn opaque here.
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 15px;"
                                         " font-weight: bold; font-size: 12px; }")
                              .arg(m_accent.name()));
    m_play->setToolTip(m_scrubber->playPauseHelp(m_binding));
    m_elapsed->setText(m_scrubber->timeLabel(m_scrubber->fraction()));
    m_length->setText(m_scrubber->timeLabel(1));
    m_filmstrip->update();
}

} // namespace sculptory::viewer

#include "moc_VideoScrubberOverlay.cpp"
