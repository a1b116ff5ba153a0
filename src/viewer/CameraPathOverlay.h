#pragma once

#include "viewer/CameraPath.h"
#include "viewer/ModelPreviewController.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace sculptory::viewer {

// Edits a camera path over the viewport: a numbered marker where each keyframe's camera
// sits, a dashed line through them in order and a plus button halfway between neighbours.
// Dragging a marker moves that keyframe's camera within its depth plane (re-aimed at the
// model); tapping selects it and jumps the viewport's camera there; a plus inserts a
// keyframe halfway. Keyframes that cannot be projected (behind the camera) get no marker
// and no plus; the path passes over them. The keyframes and the selection belong to the
// host: the overlay reports edits and the host sets them back.
class CameraPathOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMarkerSize = 26;
    static constexpr double kInsertSize = 20;
    static constexpr double kDragThreshold = 10;

    CameraPathOverlay(ModelPreviewController* controller, QWidget* parent = nullptr);

    const Keyframes& keyframes() const { return m_keyframes; }
    void setKeyframes(const Keyframes& keyframes);
    std::optional<int> selected() const { return m_selected; }
    void setSelected(std::optional<int> selected);
    void setAccent(const QColor& accent) { m_accent = accent; update(); }

    // Inserts the keyframe halfway between `index` and `index + 1` and selects it.
    void insertMidpoint(int index);

    // The help text of the plus buttons, shown while the pointer rests on one.
    static QString insertHelpText() { return QStringLiteral("Insert a keypoint here"); }

    // Where each keyframe is drawn now (nothing for one that cannot be projected).
    std::vector<std::optional<OverlayPoint>> projectedKeyframes() const;

signals:
    void keyframesEdited(const Keyframes& keyframes);
    void selectedChanged(std::optional<int> selected);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> markerAt(const QPointF& point, const std::vector<std::optional<OverlayPoint>>& projected) const;
    std::optional<int> insertAt(const QPointF& point, const std::vector<std::optional<OverlayPoint>>& projected) const;
    void select(int index);

    QPointer<ModelPreviewController> m_controller;
    Keyframes m_keyframes;
    std::optional<int> m_selected;
    QColor m_accent{0x2f, 0x6f, 0xeb};

    struct Press {
        int marker = -1;
        QPointF start;
        double depth = 0;
        bool dragging = false;
    };
    std::optional<Press> m_press;
};

} // namespace sculptory::viewer
