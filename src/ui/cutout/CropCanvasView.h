#pragma once

#include "ui/cutout/CropGeometry.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace sculptory::ui::cutout {

// The crop rectangle over the fitted photo: the photo dimmed outside it, its border and
// thirds, a move area inside and eight handles that resize it. Drags of ten points or more
// move or resize; every change of a drag reports the new rectangle at once.
class CropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CropOverlay(QWidget* parent = nullptr);

    void setRect(const QRectF& rect);
    const QRectF& rect() const { return m_rect; }
    void setAspectSquare(bool square) { m_square = square; }
    void setImageFrame(const QRectF& frame);
    const QRectF& imageFrame() const { return m_imageFrame; }
    // The rectangle as drawn, and where a handle sits on it, in the overlay's coordinates.
    QRectF shownRect() const { return CropGeometry::shown(m_rect, m_imageFrame); }
    QPointF handlePoint(CropGeometry::Handle handle) const;

signals:
    void rectChanged(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Grip { none, move, handle };

    QRectF m_rect{0, 0, 1, 1};
    bool m_square = false;
    QRectF m_imageFrame;
    Grip m_grip = Grip::none;
    CropGeometry::Handle m_handle = CropGeometry::Handle::topLeft;
    QPointF m_pressAt;
    bool m_dragging = false;
    std::optional<QRectF> m_dragStartRect;
};

// The photo being cropped, fitted into the view with 22 points of room on each side, on a
// checkerboard, with the crop overlay on top. The host owns the rectangle and the 1:1 switch.
class CropCanvasView : public QWidget {
    Q_OBJECT

public:
    explicit CropCanvasView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setCropRect(const QRectF& rect) { m_overlay->setRect(rect); }
    QRectF cropRect() const { return m_overlay->rect(); }
    void setSquareAspect(bool square) { m_overlay->setAspectSquare(square); }
    CropOverlay* overlay() const { return m_overlay; }
    QRectF imageFrame() const;

signals:
    void cropRectChanged(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    CropOverlay* m_overlay;
};

} // namespace sculptory::ui::cutout
