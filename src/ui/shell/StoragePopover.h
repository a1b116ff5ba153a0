#pragma once

#include "ui/shell/StatusBarState.h"

#include <QFrame>

#include <functional>

class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// The panel that opens upward from the workspace chip and the drive warnings: each drive's
// free and used space, the workspace's path and a button that shows it in the file manager.
// It reads the storage monitor each time it is shown and while it is open.
class StoragePopover : public QFrame {
    Q_OBJECT

public:
    explicit StoragePopover(app::AppModel& model, QWidget* parent = nullptr);

    // Opens above `anchor` (a Qt::Popup frame, closed by a click elsewhere or Escape).
    void popUpAbove(QWidget* anchor);
    void rebuild();

    std::function<void(const QString&)> reveal; // the file manager by default

private:
    app::AppModel& m_model;
    QVBoxLayout* m_layout;
};

// One drive's block: header, usage bar, footer.
class DriveUsageView : public QWidget {
    Q_OBJECT

public:
    explicit DriveUsageView(const DriveSection& section, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The subtitle and the usage figure share one line when both fit `width`; otherwise the
    // figure goes to a line of its own below the subtitle.
    bool footerFitsOneLine(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DriveSection m_section;
};

} // namespace sculptory::ui
