#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

class QWidget;

namespace sculptory::ui {

// Runs work once a window's first frame is on screen: after the first time the window is
// exposed and its painted contents handed to the screen, or after `fallback` when that never
// happens (a window that starts minimised or on a hidden workspace). Runs it once, on the
// GUI thread; nothing runs when the window is destroyed first. Call after the window was shown.
class FirstFrame : public QObject {
public:
    static void then(QWidget* window, std::function<void()> work,
                     std::chrono::milliseconds fallback = std::chrono::seconds(3));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds fallback);
    void runSoon();

    QPointer<QWindow> m_window;
    std::function<void()> m_work;
    bool m_scheduled = false;
};

} // namespace sculptory::ui
