/*
 * Lays the model's rows out as a wrapping grid and turns pointer input into calls on LibraryState
 * or on the callbacks its owner sets. The buttons on a card are not widgets, so hit tests take
 * their rectangles from CardGeometry. Hover is the state most methods share: setHoverRow() chooses
 * the card, scrub() picks a turntable frame from the pointer's position, and applyHover() passes
 * both to the delegate. Frames are read or baked on a worker and return by a queued call, which is
 * accepted only while its token and job id still match the hovered card.
 */
#include "ui/library/LibraryGridView.h"

#include "core/LongWorkPool.h"
#include "export/TurntableBakery.h"
#include "ui/library/CardPainting.h"
#include "ui/library/JobCardDelegate.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryTexts.h"
#include "ui/theme/ImageLoader.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace sculptory::ui::library {

LibraryGridView::LibraryGridView(LibraryGridModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new JobCardDelegate(this))
{
    setObjectName(QStringLiteral("libraryGrid"));
    // About 60 ticks a second; the timer runs only while the hover look is moving.
    m_hoverFrames.setInterval(16);
    connect(&m_hoverFrames, &QTimer::timeout, this, &LibraryGridView::hoverFrame);
    setModel(&model);
    setItemDelegate(m_delegate);
    // A list that flows left to right and wraps serves as the grid, its column count following
    // from the cell size set in updateCellSize().
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    // The selection lives in LibraryState, which mousePressEvent() changes, so the view's own
    // selection stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, Qt sends move events only while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // Row numbers mean nothing after a reset, so no card is hovered until the pointer moves again.
    // Frames still loading are refused as well, because the hovered job id is now empty.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        m_hoverRow = -1;
        m_hoverJobID.clear();
        m_frames.clear();
        applyHover();
    });
    updateCellSize();
}

LibraryGridView::~LibraryGridView() = default;

QList<QImage> LibraryGridView::loadFrames(const QString& folder)
{
    QList<QImage> frames;
    const QDir dir(folder);
    // 20 is also the number of frames loadTurntable() asks the bakery for. Stopping at the first
    // gap keeps the frames consecutive, so that a position in the list matches a step of the turn.
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(exporting::TurntableBakery::frameFileName(i));
        if (!QFileInfo::exists(path))
            break;
        QImage frame = ImageLoader::readScaled(path);
        if (frame.isNull())
            break;
        frames << frame;
    }
    return frames;
}

std::optional<QString> LibraryGridView::firstVisibleJobID() const
{
    // Probes down the middle of the first column in steps of 20 pixels: a viewport 800 wide with 4
    // columns is probed at x = 100. Gaps between rows and queued tiles yield no job, and the
    // search goes on below them.
    for (int y = 0; y < viewport()->height(); y += 20) {
        const QModelIndex index = indexAt(QPoint(viewport()->width() / (2 * qMax(1, m_columns)), y));
        if (index.isValid())
            if (const auto* job = m_model.job(index.row()))
                return job->id;
    }
    return std::nullopt;
}

void LibraryGridView::scrollToJob(const QString& id)
{
    // A job that the filter hides has no row, and the view then stays where it is.
    const int row = m_model.rowOfJob(id);
    if (row >= 0)
        scrollTo(m_model.index(row), QAbstractItemView::PositionAtTop);
}

void LibraryGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateCellSize();
}

void LibraryGridView::updateCellSize()
{
    // The scroll bar's room is always kept, so its coming and going never re-wraps the rows.
    const int scrollBar = verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // At least 1, so that a viewport with no width yet gives no negative sizes further down.
    const int width = qMax(1, viewport()->width() - scrollBar - 1);
    // Two columns need two minimums and one gap: each cell carries a gap at its right.
    m_columns = qMax(1, (width + CardGeometry::kColumnGap) / (kMinimumColumn + CardGeometry::kColumnGap));
    // With a gap of 18 and a width of 800, 818 / 198 gives 4 columns of 200 each, of which the
    // card takes 182; the height is worked out from those 182.
    const int cellWidth = qMax(kMinimumColumn + CardGeometry::kColumnGap, width / m_columns);
    const QSize cell(m_columns == 1 ? qMax(cellWidth, width) : cellWidth,
                     CardGeometry::cellHeight(cellWidth - CardGeometry::kColumnGap));
    // The delegate keeps the current size. Leaving when it is unchanged spares a new layout on
    // each resize that alters nothing.
    if (cell == m_delegate->cellSize())
        return;
    m_delegate->setCellSize(cell);
    scheduleDelayedItemsLayout();
}

// Sets `row` for a queued tile too, although the result is then null, and leaves it alone where
// there is no cell. Callers therefore test the pointer, not the row.
const core::GenerationJob* LibraryGridView::jobAt(const QPoint& pos, int* row) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    if (row)
        *row = index.row();
    return m_model.job(index.row());
}

void LibraryGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        m_model.state().clearSelection();
        return;
    }
    const core::GenerationJob* job = m_model.job(index.row());
    if (!job)
        return; // a queued tile takes no selection
    const CardGeometry g = CardGeometry::inCell(visualRect(index));
    const QPoint pos = event->position().toPoint();
    // The buttons answer on the hovered card only; elsewhere the same spot selects the card. They
    // are tested before the selection, so pressing one leaves the selection as it was.
    if (index.row() == m_hoverRow && g.moreButton.contains(pos)) {
        if (showJobMenu)
            showJobMenu(*job, viewport()->mapToGlobal(g.moreButton.bottomLeft()));
        return;
    }
    // Export needs a completed job whose folder is there; otherwise the press goes on to the
    // selection tests below.
    if (index.row() == m_hoverRow && job->status == core::JobStatus::completed && m_model.state().isAvailable(*job)
        && g.exportButton.contains(pos)) {
        if (exportJob)
            exportJob(*job);
        return;
    }
    // A cell is larger than its card, as it includes the gap, and a press in that margin counts as
    // empty space.
    if (!g.card.contains(pos)) {
        m_model.state().clearSelection();
        return;
    }
    m_model.state().select(job->id, event->modifiers().testFlag(Qt::ControlModifier));
}

void LibraryGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press has already done the work, so the base class is left out.
    event->accept();
}

void LibraryGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A queued tile gives no job, so double-clicking it opens nothing.
    const core::GenerationJob* job = jobAt(event->position().toPoint());
    if (!job)
        return;
    const core::GenerationJob copy = *job; // opening may change the model
    m_model.state().openFromCard(copy);
}

void LibraryGridView::mouseMoveEvent(QMouseEvent* event)
{
    int row = -1;
    const QPoint pos = event->position().toPoint();
    const core::GenerationJob* job = jobAt(pos, &row);
    // The gap around a card belongs to its cell but ends the hover.
    if (job && !CardGeometry::inCell(visualRect(m_model.index(row))).card.contains(pos)) {
        row = -1;
        job = nullptr;
    }
    // Must come before scrub(): it drops the former card's frames and raises the token that a new
    // load takes with it.
    setHoverRow(job ? row : -1);
    if (job)
        scrub(row, pos);
}

void LibraryGridView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    setHoverRow(-1);
}

// Moves the hover to another row, or to none with -1. The token rises on each change: if the
// pointer leaves a card and returns before its load has ended, the job id is the same again, and
// only the token tells the older load from the new one.
void LibraryGridView::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    const int previous = m_hoverRow;
    m_hoverRow = row;
    const core::GenerationJob* job = row >= 0 ? m_model.job(row) : nullptr;
    m_hoverJobID = job ? job->id : QString();
    // Leaving a card drops its frames; frames still on their way are dropped when they come.
    m_frames.clear();
    m_turnIndex = 0;
    m_turntableStarted = false;
    ++m_turntableToken;
    applyHover();
    if (previous >= 0)
        update(m_model.index(previous));
    if (row >= 0)
        update(m_model.index(row));
    // Asked after applyHover(), since that call tells the delegate which card to ease in or out.
    if (m_delegate->isHoverMoving())
        m_hoverFrames.start();
}

// Redraws the cards whose hover look is easing in or out, until it has settled.
void LibraryGridView::hoverFrame()
{
    // Drawn before the check, so the settled look is painted once more before the timer stops.
    viewport()->update();
    if (!m_delegate->isHoverMoving())
        m_hoverFrames.stop();
}

void LibraryGridView::applyHover()
{
    // The index is capped at the last frame, and a null image stands for having no frames.
    const QImage frame = m_frames.isEmpty() ? QImage() : m_frames.at(qMin<qsizetype>(m_turnIndex, m_frames.size() - 1));
    m_delegate->setHover(m_hoverRow, frame, int(m_frames.size()));
}

void LibraryGridView::scrub(int row, const QPoint& pos)
{
    const core::GenerationJob* job = m_model.job(row);
    if (!job)
        return;
    const CardGeometry g = CardGeometry::inCell(visualRect(m_model.index(row)));
    if (!g.preview.contains(pos))
        return;
    // Loading waits until the pointer is over the picture itself. The frames come later, so the
    // first moves usually end at the count test below.
    loadTurntable(*job);
    const qsizetype n = m_frames.size();
    if (n <= 1 || g.preview.width() <= 0)
        return;
    double f = double(pos.x() - g.preview.left()) / g.preview.width();
    // Kept below 1, so that the right edge still falls on the last frame: with 20 frames, 0.999
    // gives 19. A pointer a quarter of the way across gives 0.25 and frame 5.
    f = f <= 0 ? 0 : qMin(f, 0.999);
    const int index = int(f * n);
    // Many small moves stay within one frame; only a new frame costs a repaint.
    if (index != m_turnIndex) {
        m_turnIndex = index;
        applyHover();
        update(m_model.index(row));
    }
}

void LibraryGridView::loadTurntable(const core::GenerationJob& job)
{
    // One attempt for each hover: a load that brought nothing is tried again only after the
    // pointer has left the card and come back.
    if (m_turntableStarted || job.status != core::JobStatus::completed || !m_model.state().isAvailable(job))
        return;
    m_turntableStarted = true;
    const quint64 token = m_turntableToken;
    // Copied out of the job, because the reference leads into the model's list, which may be
    // replaced while the worker runs.
    const QString folder = job.jobFolderPath;
    const std::optional<QString> modelFile = job.displayModelURL();
    const QString id = job.id;
    QPointer<LibraryGridView> self(this);
    core::longWorkPool()->start([self, token, folder, modelFile, id] {
        QList<QImage> frames = loadFrames(folder);
        // A turn needs at least two frames. Frames already in the folder are used as they are;
        // otherwise they are baked and read again, which can take long and so happens on the
        // worker.
        if (frames.size() < 2) {
            if (!modelFile || !exporting::TurntableBakery::shared().bake(*modelFile, folder, 20))
                return;
            frames = loadFrames(folder);
            if (frames.size() < 2)
                return;
        }
        // Widgets may be touched only on the GUI thread, so the frames are handed over as a queued
        // call.
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, id, frames = std::move(frames)] {
                // Frames that come after the pointer has left are not kept.
                if (!self || token != self->m_turntableToken || self->m_hoverJobID != id)
                    return;
                // The turn starts at frame 0 and follows the pointer from its next move.
                self->m_frames = frames;
                self->m_turnIndex = 0;
                self->applyHover();
                if (self->m_hoverRow >= 0)
                    self->update(self->m_model.index(self->m_hoverRow));
            },
            Qt::QueuedConnection);
    });
}

void LibraryGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // Requests come first in the rows and have a menu of their own, which is given the request's
    // id rather than a job.
    if (const auto* request = m_model.request(index.row())) {
        if (showQueuedMenu)
            showQueuedMenu(request->id, event->globalPos());
        return;
    }
    if (const auto* job = m_model.job(index.row()); job && showJobMenu)
        showJobMenu(*job, event->globalPos());
}

bool LibraryGridView::viewportEvent(QEvent* event)
{
    // These tips belong to parts of the hovered card, and the rectangle passed along makes Qt hide
    // the tip once the pointer leaves that part. Elsewhere the base class shows the model's
    // tooltip text.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1;
        if (const auto* job = jobAt(help->pos(), &row); job && row == m_hoverRow) {
            const CardGeometry g = CardGeometry::inCell(visualRect(m_model.index(row)));
            if (g.moreButton.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QStringLiteral("More"), viewport(), g.moreButton);
                return true;
            }
            if (g.exportButton.contains(help->pos()) && job->status == core::JobStatus::completed) {
                QToolTip::showText(help->globalPos(), QStringLiteral("Export\u2026"), viewport(), g.exportButton);
                return true;
            }
            if (g.rotateHint.contains(help->pos()) && job->status == core::JobStatus::completed
                && m_delegate->showsRotateHint()) {
                QToolTip::showText(help->globalPos(), rotateHelp(), viewport(), g.rotateHint);
                return true;
            }
        }
    }
    return QListView::viewportEvent(event);
}

} // namespace sculptory::ui::library

#include "moc_LibraryGridView.cpp"
