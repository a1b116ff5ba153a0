#pragma once

// The browse grid: as many columns of at least 180 points as fit, 18 points apart, rows 22
// points apart; only the visible cells are painted. Takes the pointer as a person expects of
// the Library: click selects (Ctrl adds or removes), a click on empty space clears the
// selection, double click opens, moving across a finished model's picture turns it, the
// hover buttons and the context menu offer the job's actions.

#include "core/GenerationJob.h"

#include <QImage>
#include <QList>
#include <QListView>
#include <QTimer>

#include <functional>
#include <optional>

namespace sculptory::ui::library {

class JobCardDelegate;
class LibraryGridModel;

class LibraryGridView : public QListView {
    Q_OBJECT

public:
    static constexpr int kMinimumColumn = 180;

    LibraryGridView(LibraryGridModel& model, QWidget* parent = nullptr);
    ~LibraryGridView() override;

    // The actions menu of a job card (context menu and "More" button).
    std::function<void(const core::GenerationJob& job, const QPoint& globalPos)> showJobMenu;
    // The context menu of a queued tile.
    std::function<void(const QUuid& request, const QPoint& globalPos)> showQueuedMenu;
    // The hover "Export…" button of a finished job.
    std::function<void(const core::GenerationJob& job)> exportJob;

    int columnCount() const { return m_columns; }
    QRect cellRect(int row) const { return visualRect(model()->index(row, 0)); }
    // The job whose card is at the top of the visible area; none for an empty grid.
    std::optional<QString> firstVisibleJobID() const;
    void scrollToJob(const QString& id);
    // The turntable frames loaded for the hovered card (tests).
    qsizetype turntableFrames() const { return m_frames.size(); }
    int turnIndex() const { return m_turnIndex; }

    // Reads the turntable frames of a job folder ("preview_orbit4_00.png" …), up to the first
    // missing or unreadable one, each at most 320 pixels.
    static QList<QImage> loadFrames(const QString& folder);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateCellSize();
    void setHoverRow(int row);
    void scrub(int row, const QPoint& pos);
    void loadTurntable(const core::GenerationJob& job);
    void applyHover();
    void hoverFrame();
    const core::GenerationJob* jobAt(const QPoint& pos, int* row = nullptr) const;

    LibraryGridModel& m_model;
    JobCardDelegate* m_delegate;
    int m_columns = 1;
    int m_hoverRow = -1;
    QString m_hoverJobID;
    bool m_turntableStarted = false;
    quint64 m_turntableToken = 0;
    QList<QImage> m_frames;
    int m_turnIndex = 0;
    QTimer m_hoverFrames;
};

} // namespace sculptory::ui::library
