#include "ui/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace sculptory::ui {

namespace {

// What the window manager adds above a window's content (title bar) and around it, before
// the window is first shown and its real frame is known.
constexpr int kTitleBar = 40;
constexpr int kBorder = 8;

} // namespace

void placeOnScreen(QWidget& window, const QWidget* anchor)
{
    QScreen* screen = anchor ? anchor->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint().expandedTo(window.minimumSize());
    size = size.boundedTo(QSize(room.width() - 2 * kBorder, room.height() - kTitleBar - kBorder));
    size = size.expandedTo(window.minimumSize().boundedTo(size));
    window.resize(size);

    // A window's position is its frame's: the title bar and borders go with it.
    const QSize frame(size.width() + 2 * kBorder, size.height() + kTitleBar + kBorder);
    const QRect over = anchor ? anchor->frameGeometry() : room;
    QPoint topLeft(over.center().x() - frame.width() / 2, over.center().y() - frame.height() / 2);
    topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    window.move(topLeft);
}

bool isFullyOnScreen(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) { return screen->availableGeometry().contains(frame); });
}

} // namespace sculptory::ui
