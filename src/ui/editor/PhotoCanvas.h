#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace sculptory::ui::editor {

// The setup page's canvas: the photo on the transparency checkerboard, scaled to fit; the
// crop rectangle over it while cropping; or a "Removing background…" note while an added
// view is being cut out. The crop rectangle is in unit coordinates of the image (origin top
// left) and is moved by dragging inside it and resized by dragging its corners; it never
// leaves the image.
class PhotoCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Mode { photo, crop, removingBackground };

    explicit PhotoCanvas(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setCropRect(const QRectF& rect);
    const QRectF& cropRect() const { return m_cropRect; }
    void setSquareCrop(bool square) { m_square = square; }

    // Where the image lies in the widget.
    QRectF imageRect() const;

signals:
    void cropRectChanged(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };
    QRectF cropInWidget() const;

    QImage m_image;
    Mode m_mode = Mode::photo;
    QRectF m_cropRect{0.04, 0.04, 0.92, 0.92};
    bool m_square = false;
    Drag m_drag = Drag::none;
    QPointF m_dragStart;
    QRectF m_rectAtStart;
};

} // namespace sculptory::ui::editor
