#include "ui/shell/FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace sculptory::ui {

void FirstFrame::then(QWidget* window, std::function<void()> work, std::chrono::milliseconds fallback)
{
    Q_ASSERT(window && window->windowHandle()); // the window has been shown
    new FirstFrame(window, std::move(work), fallback);
}

FirstFrame::FirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds fallback)
    : QObject(window)
    , m_window(window->windowHandle())
    , m_work(std::move(work))
{
    if (m_window->isExposed()) {
        // Exposed already: its first frame was painted with the exposure.
        runSoon();
        return;
    }
    m_window->installEventFilter(this);
    QTimer::singleShot(fallback, this, [this] { runSoon(); });
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
        runSoon();
    return false;
}

void FirstFrame::runSoon()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    if (m_window)
        m_window->removeEventFilter(this);
    // The exposure paints the window and flushes it to the screen before the event loop
    // turns again; the work waits for that turn.
    QTimer::singleShot(0, this, [this] {
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        work();
    });
}

} // namespace sculptory::ui
