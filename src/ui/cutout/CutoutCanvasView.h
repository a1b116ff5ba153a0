#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QNativeGestureEvent;
class QToolButton;

namespace sculptory::generation {
class CutoutReviewSession;
}

namespace sculptory::ui::cutout {

// The zoomable, pannable picture of a cutout session: the photo or the cut-out over a
// checkerboard, the red of the removed area, the brush ring and the lasso line. Drags paint
// with the brush, draw a lasso or pick an object by the session's tool (or pan the zoomed
// picture in pan mode); a pinch on a touchpad, Ctrl+wheel and the controls in the top-right
// corner zoom. Keeps only its own view state (zoom, pan, the drag in progress).
class CutoutCanvasView : public QWidget {
    Q_OBJECT

public:
    explicit CutoutCanvasView(std::shared_ptr<generation::CutoutReviewSession> session, QWidget* parent = nullptr);
    ~CutoutCanvasView() override;

    generation::CutoutReviewSession& session() const { return *m_session; }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    bool panMode() const { return m_panMode; }
    double maxZoom() const { return m_maxZoom; }
    const QList<QPointF>& lasso() const { return m_lasso; }

    // The photo fitted into the view, and as shown at the present zoom and pan.
    QRectF fitRect() const;
    QRectF shownRect() const;
    // The photo pixel under a view point.
    QPointF pixelAt(const QPointF& point) const;

    void setZoom(double zoom);
    void setPanMode(bool on);
    void resetZoom();
    QWidget* zoomControls() const { return m_controls; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void dragChanged(const QPointF& location, bool first);
    void dragEnded(const QPointF& location);
    void pinch(QNativeGestureEvent* event);
    void endPinch();
    void refreshControls();
    void placeControls();
    // The view rectangle that shows `pixels` of the photo, with room for antialiasing.
    QRect viewAreaOf(const QRect& pixels) const;

    std::shared_ptr<generation::CutoutReviewSession> m_session;
    double m_maxZoom = 8;
    double m_zoom = 1;
    double m_magnifyBase = 1;
    double m_magnification = 1;
    bool m_pinching = false;
    QPointF m_pan;
    std::optional<QPointF> m_panStart;
    bool m_panMode = false;
    std::optional<QPointF> m_cursor;
    std::optional<QPointF> m_pressAt;
    QList<QPointF> m_lasso;

    QWidget* m_controls = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_hand = nullptr;
    QToolButton* m_reset = nullptr;
};

} // namespace sculptory::ui::cutout
