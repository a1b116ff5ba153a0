/*
 * Runs one hand edit of a cutout: the tools paint a mask canvas over a fixed photo, and the
 * preview and the red overlay are worked out from the two. A new edit first stores the old mask
 * for undo, then paints, then passes the painted rectangle to recomposite(), which updates the
 * pixels before it signals. Undo and redo exchange whole masks between two stacks. The object
 * search runs on a worker pool with its own copies, and its result comes back to the session as
 * one more edit.
 */
#include "generation/CutoutReviewSession.h"

#include "core/ImageIOUtils.h"
#include "core/LongWorkPool.h"
#include "generation/CutoutObjectMask.h"
#include "generation/PhotoIntake.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace sculptory::generation {

namespace {

// The red of the removed area: (0.92, 0.2, 0.16).
constexpr int kRed = 235;
constexpr int kGreen = 51;
constexpr int kBlue = 41;

// value × factor / 255, rounded to the nearest, without a division.
inline int scaled(int value, int factor)
{
    // The second shift corrects for dividing by 256 in place of 255: 255 * 255 + 128 = 65153, plus
    // 254, shifted by 8 gives 255, so full values stay full. The formula holds for factors and
    // values from 0 to 255.
    const int product = value * factor + 128;
    return (product + (product >> 8)) >> 8;
}

} // namespace

QString CutoutReviewSession::label(Tool tool)
{
    switch (tool) {
    case Tool::brush: return QStringLiteral("Brush");
    case Tool::select: return QStringLiteral("Select");
    case Tool::lasso: return QStringLiteral("Lasso");
    }
    return {};
}

QString CutoutReviewSession::label(Brush brush)
{
    return brush == Brush::restore ? QStringLiteral("Keep") : QStringLiteral("Remove");
}

QString CutoutReviewSession::label(ViewMode mode)
{
    switch (mode) {
    case ViewMode::overlay: return QStringLiteral("Overlay");
    case ViewMode::cutout: return QStringLiteral("Cutout");
    case ViewMode::original: return QStringLiteral("Original");
    }
    return {};
}

const QList<CutoutReviewSession::Tool>& CutoutReviewSession::tools()
{
    static const QList<Tool> all{Tool::brush, Tool::select, Tool::lasso};
    return all;
}

const QList<CutoutEdit::ViewMode>& CutoutReviewSession::viewModes()
{
    static const QList<ViewMode> all{ViewMode::overlay, ViewMode::cutout, ViewMode::original};
    return all;
}

std::shared_ptr<CutoutReviewSession> CutoutReviewSession::make(const QImage& original, const QImage& cutout,
                                                               const QImage* current)
{
    const QImage photo = core::ImageIOUtils::downscale(original, PhotoIntake::kMaximumSide);
    if (photo.isNull())
        return nullptr;
    // The mask takes the size of the reduced photo, so that one pair of coordinates addresses the
    // photo, the mask, the preview and the overlay alike.
    std::optional<CutoutMaskCanvas> canvas =
        CutoutMaskCanvas::fromAlphaOf(core::ImageIOUtils::downscale(cutout, PhotoIntake::kMaximumSide), photo.size());
    if (!canvas)
        return nullptr;
    std::shared_ptr<CutoutReviewSession> session(new CutoutReviewSession(photo, std::move(*canvas)));
    // An earlier edit that cannot be read leaves the automatic mask.
    if (current) {
        const auto earlier = CutoutMaskCanvas::fromAlphaOf(core::ImageIOUtils::downscale(*current, PhotoIntake::kMaximumSide),
                                                           photo.size());
        // The earlier edit goes in after construction, when m_initialMask already holds the mask
        // from `cutout`. Going back to the automatic mask therefore drops the earlier edit too.
        if (earlier)
            session->m_canvas.restore(earlier->snapshot());
    }
    // The constructor leaves the unmasked photo in the preview; this pass applies the mask to it.
    session->recompositeAll();
    return session;
}

// Some members are built from others, the initial mask from the canvas and the preview from the
// premultiplied photo. C++ initialises in the order of declaration, so the class must declare the
// sources first.
CutoutReviewSession::CutoutReviewSession(QImage original, CutoutMaskCanvas canvas)
    : m_original(std::move(original))
    , m_originalPremultiplied(m_original.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_canvas(std::move(canvas))
    , m_initialMask(m_canvas.snapshot())
    , m_preview(m_originalPremultiplied)
{
}

CutoutReviewSession::~CutoutReviewSession() = default;

SharedImage CutoutReviewSession::preview() const
{
    return makeSharedImage(m_preview);
}

void CutoutReviewSession::setFlag(bool& member, bool value, Field field)
{
    if (member == value)
        return;
    // The member changes before the signal, so a slot that reads it back sees the new value.
    // Setting the same value again stays silent, which lets callers refresh flags freely.
    member = value;
    emit changed(field);
}

void CutoutReviewSession::setViewMode(ViewMode mode)
{
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    emit changed(Field::viewMode);
    // The overlay exists only in overlay mode, so a change of mode needs a full pass to build or
    // release it. Listeners hear of the new mode before the pictures are updated.
    recompositeAll();
}

void CutoutReviewSession::setTool(Tool tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    emit changed(Field::tool);
}

void CutoutReviewSession::setBrush(Brush brush)
{
    if (m_brush == brush)
        return;
    m_brush = brush;
    emit changed(Field::brush);
}

void CutoutReviewSession::setBrushRadius(double radius)
{
    // Clamping before the comparison means that a further step at either limit, as from
    // adjustBrush(), changes nothing and sends no signal.
    radius = std::clamp(radius, kMinimumBrushRadius, kMaximumBrushRadius);
    if (m_brushRadius == radius)
        return;
    m_brushRadius = radius;
    emit changed(Field::brushRadius);
}

void CutoutReviewSession::adjustBrush(double delta)
{
    setBrushRadius(m_brushRadius + delta);
}

void CutoutReviewSession::setOverlayStrength(double strength)
{
    if (m_overlayStrength == strength)
        return;
    m_overlayStrength = strength;
    emit changed(Field::overlayStrength);
}

void CutoutReviewSession::setCompareOriginal(bool compare)
{
    setFlag(m_compareOriginal, compare, Field::compareOriginal);
}

void CutoutReviewSession::setBrushPreviewActive(bool active)
{
    setFlag(m_brushPreviewActive, active, Field::brushPreviewActive);
}

void CutoutReviewSession::updateHistoryFlags()
{
    setFlag(m_canUndo, !m_undoStack.isEmpty(), Field::canUndo);
    setFlag(m_canRedo, !m_redoStack.isEmpty(), Field::canRedo);
}

// Must run before the mask is touched, since it stores the mask as it stands. Past kHistoryLimit
// the oldest entries go; each is a full mask, about 4 MB for a photo of 2048 by 2048. A new edit
// also empties the redo stack, whose masks belong to the course just left.
void CutoutReviewSession::snapshotForUndo()
{
    m_undoStack.append(m_canvas.snapshot());
    while (m_undoStack.size() > kHistoryLimit)
        m_undoStack.removeFirst();
    m_redoStack.clear();
    updateHistoryFlags();
}

// The preview is the photo premultiplied by the mask; the overlay is red wherever the mask
// removes, as strong as it removes. Only `area` is worked out again, with the same
// arithmetic as a whole pass, so a stroke costs its own size and not the photo's.
void CutoutReviewSession::recomposite(const QRect& requested)
{
    const QRect area = requested.intersected(QRect(QPoint(0, 0), m_original.size()));
    const bool overlay = m_viewMode == ViewMode::overlay;
    // A new overlay is blank, so working out just a small area would leave the rest without its
    // red. Such a request becomes a full pass instead; the overlay is allocated by then, so this
    // block isn't entered again.
    if (overlay && m_removedOverlay.isNull()) {
        m_removedOverlay = QImage(m_original.size(), QImage::Format_ARGB32_Premultiplied);
        m_removedOverlay.fill(Qt::transparent);
        if (area != QRect(QPoint(0, 0), m_original.size())) {
            recompositeAll();
            return;
        }
    }
    if (!overlay && !m_removedOverlay.isNull()) {
        m_removedOverlay = QImage();
        emit changed(Field::removedOverlay);
    }
    // Painting wholly outside the photo ends here, without signals.
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* photo = reinterpret_cast<const QRgb*>(m_originalPremultiplied.constScanLine(y));
        const uchar* mask = m_canvas.image().constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(m_preview.scanLine(y));
        // Most of a mask is fully kept or fully removed: those pixels need no arithmetic.
        for (int x = area.left(); x <= area.right(); ++x) {
            // All four channels of the premultiplied photo are scaled alike, which keeps colour at
            // or below alpha as the format demands. With mask 128, an opaque pixel whose red is
            // 200 gets red 100 and alpha 128.
            const int m = mask[x];
            const QRgb p = photo[x];
            if (m == 255)
                out[x] = p;
            else if (m == 0)
                out[x] = 0;
            else
                out[x] = qRgba(scaled(qRed(p), m), scaled(qGreen(p), m), scaled(qBlue(p), m), scaled(qAlpha(p), m));
        }
        if (overlay) {
            static const QRgb solidRed = qRgba(kRed, kGreen, kBlue, 255);
            auto* red = reinterpret_cast<QRgb*>(m_removedOverlay.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                // The overlay's alpha is the removed share, and its colours are premultiplied by
                // it: mask 55 gives alpha 200 and the colour (184, 40, 32).
                const int a = 255 - mask[x];
                if (a == 0)
                    red[x] = 0;
                else if (a == 255)
                    red[x] = solidRed;
                else
                    red[x] = qRgba(scaled(kRed, a), scaled(kGreen, a), scaled(kBlue, a), a);
            }
        }
    }
    emit changed(Field::preview);
    if (overlay)
        emit changed(Field::removedOverlay);
    emit pictureChanged(area);
}

// One snapshot covers the whole stroke, so a single undo takes it back however many segments
// follow. Continuing to the same point paints the dot of a plain press.
void CutoutReviewSession::beginStroke(QPointF point)
{
    snapshotForUndo();
    m_lastPoint = point;
    continueStroke(point);
}

void CutoutReviewSession::continueStroke(QPointF point)
{
    // Each segment starts where the last one ended, and the round caps close the joint. Call
    // beginStroke() first: m_lastPoint outlives a stroke, so a segment without it would join on to
    // the previous stroke and have no undo step of its own.
    const QPointF from = m_lastPoint.value_or(point);
    const QRect painted = m_canvas.strokeSegment(from, point, m_brushRadius, m_brush == Brush::restore);
    m_lastPoint = point;
    recomposite(painted);
}

void CutoutReviewSession::fillLasso(const QList<QPointF>& points)
{
    // Checked before the snapshot, so a lasso too short to fill anything neither adds an empty
    // undo step nor clears redo.
    if (points.size() < 3)
        return;
    snapshotForUndo();
    recomposite(m_canvas.fillPolygon(points, m_brush == Brush::restore));
}

void CutoutReviewSession::keepAll()
{
    snapshotForUndo();
    m_canvas.fill(255);
    recompositeAll();
}

// Can be undone, unlike resetToAutoCutout(), which empties the undo stack.
void CutoutReviewSession::useAutomatic()
{
    snapshotForUndo();
    m_canvas.restore(m_initialMask);
    recompositeAll();
}

void CutoutReviewSession::resetToAutoCutout()
{
    m_canvas.restore(m_initialMask);
    m_undoStack.clear();
    updateHistoryFlags();
    recompositeAll();
}

void CutoutReviewSession::undo()
{
    if (m_undoStack.isEmpty())
        return;
    const QImage previous = m_undoStack.takeLast();
    // The present mask is saved before it is replaced, so that redo() can bring it back. After
    // three edits the stacks hold 3 and 0 masks, after one undo 2 and 1. Their sum stays the same,
    // so neither undo() nor redo() has to enforce the history limit.
    m_redoStack.append(m_canvas.snapshot());
    m_canvas.restore(previous);
    updateHistoryFlags();
    recompositeAll();
}

void CutoutReviewSession::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const QImage next = m_redoStack.takeLast();
    m_undoStack.append(m_canvas.snapshot());
    m_canvas.restore(next);
    updateHistoryFlags();
    recompositeAll();
}

void CutoutReviewSession::selectObject(QPointF point)
{
    // One search runs at a time; clicks made meanwhile are dropped, not queued.
    if (m_isFindingObjects)
        return;
    setFlag(m_isFindingObjects, true, Field::isFindingObjects);
    setFlag(m_selectMissed, false, Field::selectMissed);
    // The search wants fractions of the photo: a click at (500, 250) on a photo of 2000 by 1000
    // becomes (0.25, 0.25).
    const QPointF normalised(point.x() / m_original.width(), point.y() / m_original.height());
    const QImage photo = m_original;
    // The worker gets its own copy of the mask, so the user can go on painting during the search.
    // The result is then applied to the mask and with the brush as they are when it arrives.
    const QImage mask = m_canvas.snapshot();
    // The watcher belongs to the session: a session closed meanwhile never hears the result.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::optional<QImage> object = watcher->result();
        // Deletion is deferred because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        setFlag(m_isFindingObjects, false, Field::isFindingObjects);
        if (object)
            applyObjectMask(*object);
        else
            setFlag(m_selectMissed, true, Field::selectMissed);
    });
    // The future is set after the connection is made, so that even a search that ends at once is
    // heard.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(),
                                         [photo, mask, normalised] { return cutoutObjectMask(photo, mask, normalised); }));
}

void CutoutReviewSession::applyObjectMask(const QImage& mask)
{
    // A mask of another size can't be laid over the canvas; leaving before the snapshot keeps the
    // history unchanged.
    if (mask.size() != m_original.size())
        return;
    snapshotForUndo();
    recomposite(m_canvas.paintThrough(mask, m_brush == Brush::restore));
}

} // namespace sculptory::generation

#include "moc_CutoutReviewSession.cpp"
