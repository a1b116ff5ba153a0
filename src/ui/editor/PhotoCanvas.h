#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace sculptory::ui::editor {

// The setup page's canvas: the photo on the transparency checkerboard, scaled to fit, or a
// "Removing background…" note while an added view is being cut out. (Cropping has its own
// editor, which the page shows in the canvas's place.)
class PhotoCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Mode { photo, removingBackground };

    explicit PhotoCanvas(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    // Where the image lies in the widget.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    Mode m_mode = Mode::photo;
    // The photo scaled once for the size it is drawn at: the canvas redraws often (whatever
    // moves behind or over it), the photo can be many megapixels.
    QPixmap m_scaled;
};

} // namespace sculptory::ui::editor
