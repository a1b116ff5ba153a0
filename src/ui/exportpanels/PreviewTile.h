#pragma once

#include <QImage>
#include <QWidget>

namespace sculptory::ui {

// One framed picture of a preview card: the inset colour (and a checkerboard behind a
// transparent picture) in a rounded, outlined frame of a fixed aspect, as wide as it is
// given and at most `maxHeight` high. While nothing has come back it shows a spinner; while a
// newer picture is on its way a small one sits in the bottom-right corner.
class PreviewTile : public QWidget {
    Q_OBJECT

public:
    PreviewTile(double aspect, int maxHeight, qreal radius, qreal checkerSquare, QWidget* parent = nullptr);

    void setAspect(double aspect);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setCheckerboard(bool on);
    void setRendering(bool rendering);
    bool isRendering() const { return m_rendering; }
    // The spinner shows in the centre (no picture yet) or in the corner (a newer one coming).
    bool showsCentreSpinner() const { return m_image.isNull() && m_rendering; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 30}; }
    // The frame inside the widget, fitted to the aspect.
    QRectF frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_aspect;
    int m_maxHeight;
    qreal m_radius;
    qreal m_square;
    QImage m_image;
    bool m_checker = false;
    bool m_rendering = false;
    int m_spin = 0;
    QTimer* m_timer = nullptr;
};

} // namespace sculptory::ui
