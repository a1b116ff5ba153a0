#pragma once

#include "viewer/CropHandles.h"

#include "mesh/CropBox.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace sculptory::viewer {

class CropSession;
class ModelPreviewController;

// One round handle on each visible face of the crop box, over the viewport. Dragging a
// handle moves its face (with Alt, the opposite face too); the handles follow the camera,
// redrawn at most 30 times a second. The box belongs to the host: the overlay reports every
// change and the host sets it back.
class CropHandlesOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double kKnobSize = 14;
    static constexpr double kHitSize = 30;

    CropHandlesOverlay(CropSession* session, ModelPreviewController* controller, QWidget* parent = nullptr);

    mesh::CropBox box() const { return m_box.value_or(mesh::CropBox::full()); }
    void setBox(const std::optional<mesh::CropBox>& box);
    // [flatSide] in flat-cut mode, else all six faces.
    std::vector<int> visibleSides() const;
    std::vector<CropHandle> handles() const;
    // "Drag to cut from the top. Alt resizes from the centre."
    static QString tooltip(int side);
    void setAccent(const QColor& accent) { m_accent = accent; update(); }

signals:
    void boxEdited(const mesh::CropBox& box);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<CropSession> m_session;
    QPointer<ModelPreviewController> m_controller;
    std::optional<mesh::CropBox> m_box;
    QColor m_accent{0x2f, 0x6f, 0xeb};
    QTimer m_refresh;

    struct Drag {
        CropHandle handle;
        QPointF start;
        mesh::CropBox startBox;
    };
    std::optional<Drag> m_drag;
};

} // namespace sculptory::viewer
