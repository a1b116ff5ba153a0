#pragma once

#include "export/ExportManager.h"

#include <QAbstractButton>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace sculptory::app {
class AppModel;
}

class QPropertyAnimation;

namespace sculptory::ui {

// The last export, offered as a 132-pixel card: double-click opens the file, dragging it drops
// the file into another application, the context menu saves a copy, copies, shows it in its
// folder, opens or dismisses it. It dismisses itself 9 seconds after it can be seen or the
// pointer leaves it, never while the pointer rests on it: while a sheet or dialog holds its
// window (the export sheet stays open after an export), no countdown runs, and a full one
// starts once the window is free again.
class ExportPreviewChip : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDismissDelay{9000};
    static constexpr int kCardSide = 132;
    // The band across the card's foot that names what the export left out.
    static constexpr int kNoteBand = 20;

    ExportPreviewChip(exporting::ExportPreview preview, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const exporting::ExportPreview& preview() const { return m_preview; }
    // A new export replaces the shown one and restarts the countdown.
    void setPreview(exporting::ExportPreview preview);
    bool isHovering() const { return m_hovering; }
    // Whether a modal sheet or dialog holds the chip's window, so that the chip cannot be seen.
    bool isBehindSheet() const { return m_behindSheet; }
    bool isCountingDown() const { return m_countdown.isActive(); }
    std::chrono::milliseconds countdownLeft() const { return m_countdown.remainingTimeAsDuration(); }
    QRect cardRect() const;

    // The context menu's actions, as the menu runs them.
    void saveAs();
    void copyToClipboard();
    void open();
    void reveal();
    void dismiss();

    // What the actions reach: the desktop by default; tests record instead.
    std::function<void(const QUrl&)> openUrl;
    std::function<void(const QString& path)> revealPath;
    // Asks where to save a copy; none when the user cancels.
    std::function<std::optional<QString>(const QString& suggestedPath, const QString& filter)> chooseSaveDestination;

    // The drag's data: the file's URL when it can be read, else nothing.
    QMimeData* dragData() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void restartCountdown();
    void refreshToolTip();

    exporting::ExportPreview m_preview;
    std::function<void()> m_onDismiss;
    bool m_hovering = false;
    bool m_behindSheet = false;
    QTimer m_countdown;
    std::optional<QPoint> m_pressAt;
    QAbstractButton* m_close;
};

// Floats the chip over `parent`'s bottom-right corner, above the window's status bar, while the
// export manager holds a last export; its dismissal clears the record.
class ExportChipHost : public QObject {
    Q_OBJECT

public:
    ExportChipHost(app::AppModel& model, QWidget* parent);
    ExportPreviewChip* chip() const { return m_chip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void slide(ExportPreviewChip* chip, bool entering);
    QWidget* statusBar();

    exporting::ExportManager& m_exporter;
    QWidget* m_parent;
    QPointer<ExportPreviewChip> m_chip;
    QPointer<QWidget> m_statusBar;
    QPointer<QPropertyAnimation> m_entering;
};

} // namespace sculptory::ui
