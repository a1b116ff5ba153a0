#pragma once

#include "generation/CutoutEdit.h"
#include "generation/CutoutMaskCanvas.h"

#include <QObject>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace sculptory::generation {

// One hand correction of a background cutout: the photo, the mask being edited, the
// automatic mask to fall back to, the composited result, the editor's tool and brush, and
// an undo history of whole-mask snapshots (at most 20 between undo and redo together).
//
// The photo and the mask are worked on at most 2048 pixels on the longer side; the result
// has that size. Points are pixels of `original()`, origin at the top-left. Lives on the GUI
// thread; only click-to-select computes off it.
class CutoutReviewSession final : public QObject, public CutoutEdit {
    Q_OBJECT

public:
    enum class Tool { brush, select, lasso };
    enum class Brush { restore, erase };
    enum class Field {
        tool, brush, brushRadius, viewMode, overlayStrength, compareOriginal, brushPreviewActive,
        isFindingObjects, selectMissed, canUndo, canRedo, preview, removedOverlay,
    };

    static constexpr int kHistoryLimit = 20;
    static constexpr double kMinimumBrushRadius = 8;
    static constexpr double kMaximumBrushRadius = 120;

    // The labels the editor shows, in the order the editor lists them.
    static QString label(Tool tool);
    static QString label(Brush brush);
    static QString label(ViewMode mode);
    static const QList<Tool>& tools();
    static const QList<ViewMode>& viewModes();

    // A session over `original` whose automatic mask is the alpha of `cutout`, starting from
    // the alpha of `current` when given and usable. Null when no mask can be made.
    static std::shared_ptr<CutoutReviewSession> make(const QImage& original, const QImage& cutout,
                                                     const QImage* current = nullptr);
    ~CutoutReviewSession() override;

    const QUuid& id() const { return m_id; }
    const QImage& original() const { return m_original; }
    const CutoutMaskCanvas& canvas() const { return m_canvas; }
    const QImage& initialMask() const { return m_initialMask; }
    // The photo with the mask as alpha (premultiplied), for drawing.
    const QImage& previewImage() const { return m_preview; }
    // The removed area in red, only in the overlay view; null otherwise.
    const QImage& removedOverlay() const { return m_removedOverlay; }

    // CutoutEdit
    ViewMode viewMode() const override { return m_viewMode; }
    void setViewMode(ViewMode mode) override;
    SharedImage preview() const override;

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    Brush brush() const { return m_brush; }
    void setBrush(Brush brush);
    double brushRadius() const { return m_brushRadius; }
    void setBrushRadius(double radius);
    void adjustBrush(double delta);
    double overlayStrength() const { return m_overlayStrength; }
    void setOverlayStrength(double strength);
    bool compareOriginal() const { return m_compareOriginal; }
    void setCompareOriginal(bool compare);
    bool brushPreviewActive() const { return m_brushPreviewActive; }
    void setBrushPreviewActive(bool active);
    bool isFindingObjects() const { return m_isFindingObjects; }
    bool selectMissed() const { return m_selectMissed; }
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }

    // Brush strokes: the first point of a drag, each later one, and the end of the drag.
    void beginStroke(QPointF point);
    void continueStroke(QPointF point);
    void endStroke() { m_lastPoint.reset(); }
    // One undoable lasso fill, keep or remove by the brush. Fewer than three points change
    // nothing and leave the history alone.
    void fillLasso(const QList<QPointF>& points);

    void keepAll();
    // Back to the automatic mask, as one undoable step.
    void useAutomatic();
    // Back to the automatic mask, forgetting the undo history (redo stays).
    void resetToAutoCutout();
    void undo();
    void redo();

    // Click-to-select: finds the object under `point` off the GUI thread and paints it with
    // the brush. One selection at a time: a click while one runs is dropped. A click on
    // nothing sets `selectMissed`.
    void selectObject(QPointF point);
    // Paints an object mask (grey, the photo's size, white is the object) with the brush, as
    // one undoable step.
    void applyObjectMask(const QImage& mask);

signals:
    void changed(Field field);
    // Pixels of the preview (and the overlay) that were composited again.
    void pictureChanged(const QRect& area);

private:
    CutoutReviewSession(QImage original, CutoutMaskCanvas canvas);

    void snapshotForUndo();
    void recomposite(const QRect& area);
    void recompositeAll() { recomposite(QRect(QPoint(0, 0), m_original.size())); }
    void setFlag(bool& member, bool value, Field field);
    void updateHistoryFlags();

    QUuid m_id = QUuid::createUuid();
    QImage m_original;
    QImage m_originalPremultiplied;
    CutoutMaskCanvas m_canvas;
    QImage m_initialMask;
    QImage m_preview;
    QImage m_removedOverlay;
    Tool m_tool = Tool::brush;
    Brush m_brush = Brush::restore;
    ViewMode m_viewMode = ViewMode::cutout;
    double m_brushRadius = 30;
    double m_overlayStrength = 0.5;
    bool m_compareOriginal = false;
    bool m_brushPreviewActive = false;
    bool m_isFindingObjects = false;
    bool m_selectMissed = false;
    bool m_canUndo = false;
    bool m_canRedo = false;
    QList<QImage> m_undoStack; // oldest first
    QList<QImage> m_redoStack; // oldest first
    std::optional<QPointF> m_lastPoint;
};

} // namespace sculptory::generation
