/*
 * Shows an image fitted into a canvas, with a transparent overlay on top that draws the crop
 * rectangle and lets the mouse move or resize it. The overlay keeps the rectangle in fractions of
 * the image frame, so it survives a resize of the canvas, while painting and hit testing use
 * pixels. The canvas must hand over a new frame whenever the image or its own size changes. A drag
 * runs from press through move to release, and each change leaves through `rectChanged`, which the
 * canvas passes on as `cropRectChanged`.
 */
#include "ui/cutout/CropCanvasView.h"

#include "ui/cutout/CutoutGeometry.h"
#include "ui/cutout/CutoutWidgets.h"
#include "ui/theme/SmallViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sculptory::ui::cutout {

namespace {

constexpr double kHandleDiameter = 11;
// The move area stops this far inside the rectangle's edge, leaving the edge to the handles.
constexpr double kMoveInset = 11;

QRectF moveArea(const QRectF& d)
{
    // A side of 100 leaves 78 to grab; a side of 20 would give -2, so it is held at 1 around the
    // centre.
    const double w = std::max(d.width() - 2 * kMoveInset, 1.0);
    const double h = std::max(d.height() - 2 * kMoveInset, 1.0);
    return QRectF(d.center().x() - w / 2, d.center().y() - h / 2, w, h);
}

} // namespace

CropOverlay::CropOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cropOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    repaintWithTheme(this);
}

// Emits nothing, so an owner can answer `rectChanged` by setting the rectangle without starting a
// loop.
void CropOverlay::setRect(const QRectF& rect)
{
    if (m_rect == rect)
        return;
    m_rect = rect;
    update();
}

void CropOverlay::setImageFrame(const QRectF& frame)
{
    m_imageFrame = frame;
    update();
}

QPointF CropOverlay::handlePoint(CropGeometry::Handle handle) const
{
    return CropGeometry::handlePoint(shownRect(), handle);
}

void CropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF d = shownRect();

    QPainterPath dimmed;
    // With the odd-even rule the crop area, covered by both rectangles, counts as outside and
    // stays clear; only the rest of the image is darkened.
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(m_imageFrame);
    dimmed.addRect(d);
    painter.fillPath(dimmed, QColor(0, 0, 0, int(0.32 * 255)));

    // The border sits inside the rectangle's edge, over a faint shadow.
    const QRectF border = d.adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.3 * 255)), 2.5));
    painter.drawRect(border);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRect(border);

    painter.setPen(QPen(QColor(255, 255, 255, int(0.35 * 255)), 0.5));
    for (int third = 1; third <= 2; ++third) {
        const double x = d.left() + third * d.width() / 3;
        const double y = d.top() + third * d.height() / 3;
        painter.drawLine(QPointF(x, d.top()), QPointF(x, d.bottom()));
        painter.drawLine(QPointF(d.left(), y), QPointF(d.right(), y));
    }

    const QColor accent = Theme::color(ThemeColor::accent);
    for (CropGeometry::Handle handle : CropGeometry::handles()) {
        const QPointF centre = handlePoint(handle);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(accent, 1.5));
        // The pen straddles the outline, so half its width comes off: 5.5 - 0.75 = 4.75, and the
        // drawn circle is 11 across.
        const double r = kHandleDiameter / 2 - 0.75;
        painter.drawEllipse(centre, r, r);
    }
}

void CropOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    m_grip = Grip::none;
    // Handles lie over the move area's edge: they are looked at first, last drawn first.
    const QList<CropGeometry::Handle>& all = CropGeometry::handles();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const QPointF centre = handlePoint(*it);
        // The half pixel of slack makes the reach 6 pixels from the centre.
        if (std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= kHandleDiameter / 2 + 0.5) {
            m_grip = Grip::handle;
            m_handle = *it;
            break;
        }
    }
    if (m_grip == Grip::none && moveArea(shownRect()).contains(at))
        m_grip = Grip::move;
    m_pressAt = at;
    m_dragging = false;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    // An empty frame would also mean dividing by zero below.
    if (m_grip == Grip::none || m_imageFrame.isEmpty())
        return;
    const QPointF translation = event->position() - m_pressAt;
    if (!m_dragging) {
        // Keeps a click with a slight tremor from changing the crop. Once passed, the threshold no
        // longer applies, so the pointer can return close to the press point within the same drag.
        if (std::hypot(translation.x(), translation.y()) < CropGeometry::kDragThreshold)
            return;
        m_dragging = true;
    }
    // Every step is computed from the rectangle at the start of the drag and the whole distance
    // since the press, so rounding and limits do not add up from one move to the next.
    if (!m_dragStartRect)
        m_dragStartRect = m_rect;
    // Pixels become fractions of the frame: 50 pixels on a frame 400 wide is 0.125.
    const double dx = translation.x() / m_imageFrame.width();
    const double dy = translation.y() / m_imageFrame.height();
    // The aspect ratio goes along because a square in pixels is not one in fractions: on a 400 by
    // 200 frame, 100 pixels are 0.25 of the width but 0.5 of the height.
    const QRectF next = m_grip == Grip::move ? CropGeometry::moved(*m_dragStartRect, dx, dy)
                                             : CropGeometry::resized(*m_dragStartRect, m_handle, dx, dy, m_square,
                                                                     m_imageFrame.width() / m_imageFrame.height());
    if (next != m_rect) {
        m_rect = next;
        update();
        emit rectChanged(next);
    }
}

void CropOverlay::mouseReleaseEvent(QMouseEvent*)
{
    m_grip = Grip::none;
    m_dragging = false;
    // Left set, it would make the next drag begin from this one's old rectangle.
    m_dragStartRect.reset();
}

CropCanvasView::CropCanvasView(QWidget* parent)
    : QWidget(parent)
    , m_overlay(new CropOverlay(this))
{
    setObjectName(QStringLiteral("cropCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_overlay, &CropOverlay::rectChanged, this, &CropCanvasView::cropRectChanged);
    repaintWithTheme(this);
}

void CropCanvasView::setImage(const QImage& image)
{
    m_image = image;
    // `imageFrame` reads `m_image`, so the new image has to be stored first.
    m_overlay->setImageFrame(imageFrame());
    update();
}

QRectF CropCanvasView::imageFrame() const
{
    return CutoutGeometry::fitted(size(), m_image.size());
}

void CropCanvasView::resizeEvent(QResizeEvent*)
{
    // The overlay covers the whole canvas, so both share one coordinate system and the frame needs
    // no conversion.
    m_overlay->setGeometry(rect());
    m_overlay->setImageFrame(imageFrame());
}

void CropCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::inset));
    const QRectF frame = imageFrame();
    // Goes under the image, to show through where that is transparent.
    Checkerboard::paint(painter, frame, 9);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame, m_image);
}

} // namespace sculptory::ui::cutout

#include "moc_CropCanvasView.cpp"
