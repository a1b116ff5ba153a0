#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class ActivityOverview;

// The project window's toolbar button: the run's progress as a ring while a generation runs,
// a spinner while engines download or install, else a stack; the queue's length as a badge.
// A click opens the Activity overview as a popover under it (a second click closes it).
class ActivityToolbarButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ActivityToolbarButton(app::AppModel& model, QWidget* parent = nullptr);

    enum class Icon { progress, busy, idle };
    Icon iconShown() const;
    // "Generation activity, 1 running, 2 queued".
    QString accessibleText() const;
    // The popover while it is shown.
    QWidget* popover() const { return m_popover; }

    QSize sizeHint() const override { return {30, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void togglePopover();
    void refresh();
    bool downloading() const;
    bool installing() const;

    app::AppModel& m_model;
    QPointer<QWidget> m_popover;
    int m_angle = 0;
    class QTimer* m_spin;
};

} // namespace sculptory::ui
