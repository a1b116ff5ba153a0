#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace sculptory::ui {

// An invisible child through which a view styles the window that hosts it: the window's
// background colour and, when given, the height of its content (the width is never touched).
// It applies both on the next turn of the event loop after it is made or changed, and again
// whenever it is shown in a window; outside a window it changes nothing.
class WindowSurface : public QWidget {
    Q_OBJECT

public:
    WindowSurface(QColor color, std::optional<int> contentHeight, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setContentHeight(std::optional<int> height);

    // A content height worth a resize: more than half a pixel away from the current one.
    static bool needsResize(qreal current, qreal wanted);

    // The apply step, now.
    void apply();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void schedule();

    QColor m_color;
    std::optional<int> m_contentHeight;
    bool m_scheduled = false;
};

} // namespace sculptory::ui
