/*
 * Styles the window that hosts a view from a zero-sized child widget. The constructor, both
 * setters and showing all go through schedule(), which queues a single apply() on the event loop
 * however many changes arrive before it runs. apply() then writes the latest colour and height to
 * the host.
 */
#include "ui/utility/activity/WindowSurface.h"

#include <QTimer>

#include <cmath>

namespace sculptory::ui {

WindowSurface::WindowSurface(QColor color, std::optional<int> contentHeight, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_contentHeight(contentHeight)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    schedule();
}

void WindowSurface::setColor(const QColor& color)
{
    m_color = color;
    schedule();
}

void WindowSurface::setContentHeight(std::optional<int> height)
{
    m_contentHeight = height;
    schedule();
}

bool WindowSurface::needsResize(qreal current, qreal wanted)
{
    return std::abs(current - wanted) > 0.5;
}

void WindowSurface::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The flag drops before apply() runs, so a change made while applying queues another pass
    // instead of being swallowed.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        apply();
    });
}

void WindowSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    schedule();
}

void WindowSurface::apply()
{
    // Not in a window yet: the next change or showing tries again.
    QWidget* host = parentWidget() ? window() : nullptr;
    if (!host)
        return;
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, m_color);
    host->setPalette(palette);
    host->setAutoFillBackground(true);
    if (m_contentHeight && needsResize(host->height(), *m_contentHeight))
        host->resize(host->width(), *m_contentHeight);
}

} // namespace sculptory::ui

#include "moc_WindowSurface.cpp"
