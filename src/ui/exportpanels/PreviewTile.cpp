/*
 * Paints one picture inside a rounded frame and keeps the frame's aspect as the widget is resized.
 * The setters only store state and schedule a repaint; paintEvent reads that state back and does
 * all the drawing. setRendering also runs the timer that turns the spinner, so an idle tile is not
 * repainted by it.
 */
#include "ui/exportpanels/PreviewTile.h"

#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace sculptory::ui {

PreviewTile::PreviewTile(double aspect, int maxHeight, qreal radius, qreal checkerSquare, QWidget* parent)
    : QWidget(parent)
    , m_aspect(aspect > 0 ? aspect : 1)
    , m_maxHeight(maxHeight)
    , m_radius(radius)
    , m_square(checkerSquare)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // One turn takes 12 steps of 80 ms, just under a second; the modulo keeps the angle
        // between 0 and 330.
        m_spin = (m_spin + 30) % 360;
        update();
    });
    repaintWithTheme(this);
}

void PreviewTile::setAspect(double aspect)
{
    // Written as a negated comparison so that NaN is rejected too, which `aspect <= 0` would let
    // through.
    if (!(aspect > 0) || aspect == m_aspect)
        return;
    m_aspect = aspect;
    // The height for a given width depends on the aspect, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PreviewTile::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PreviewTile::setCheckerboard(bool on)
{
    if (on == m_checker)
        return;
    m_checker = on;
    update();
}

void PreviewTile::setRendering(bool rendering)
{
    // Starting a running QTimer restarts its interval, so repeated calls with true must not reach
    // start().
    if (rendering == m_rendering)
        return;
    m_rendering = rendering;
    if (rendering)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

int PreviewTile::heightForWidth(int width) const
{
    // At aspect 1.5 a width of 300 gives 200; at 0.5 it gives 600, which m_maxHeight may cut,
    // leaving the frame narrower than the widget.
    return std::min(m_maxHeight, int(std::lround(width / m_aspect)));
}

QSize PreviewTile::sizeHint() const
{
    const int width = 300;
    return {width, heightForWidth(width)};
}

QRectF PreviewTile::frameRect() const
{
    // Only the ratio of this size matters; the 1000 is an arbitrary scale.
    return fittedRect(QSizeF(m_aspect * 1000, 1000), QRectF(rect()));
}

void PreviewTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = frameRect();
    if (frame.isEmpty())
        return;
    QPainterPath shape;
    shape.addRoundedRect(frame, m_radius, m_radius);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(frame, Theme::color(ThemeColor::inset));
    if (m_checker)
        Checkerboard::paint(painter, frame, m_square);
    if (!m_image.isNull())
        paintFitted(painter, m_image, frame);
    painter.restore();
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the whole 1-point outline lies within the frame.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    if (!m_rendering)
        return;
    // A spinner in the centre until a picture comes, then in the bottom-right corner.
    const qreal side = 14;
    const QPointF centre = m_image.isNull() ? frame.center()
                                            : QPointF(frame.right() - 6 - side / 2, frame.bottom() - 6 - side / 2);
    painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 1.8, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start turns the
    // spinner clockwise; a 270-degree span leaves a quarter open.
    painter.drawArc(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), -m_spin * 16, 270 * 16);
}

} // namespace sculptory::ui

#include "moc_PreviewTile.cpp"
