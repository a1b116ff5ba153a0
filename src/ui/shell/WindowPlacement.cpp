/*
 * Works out window positions and sizes in global coordinates and applies them with move() and
 * resize(). The pure geometry (keptInside, topTrailing, fittedSize) sees only rectangles and
 * margins; the functions that take a QWidget find a screen, measure or estimate the frame and pass
 * both on. QRect's right and bottom are inclusive, one less than start plus length, hence the + 1
 * terms. When no screen can be found, the functions that move a window leave it as it is.
 */
#include "ui/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace sculptory::ui::WindowPlacement {

namespace {

// One axis: the start of a span of `length` moved the least into [low, high], the start
// edge kept inside when the span is longer than the room.
int keptInside(int start, int length, int low, int high, bool startWins)
{
    // With low 0 and high 99, a span of 30 starting at 90 moves to 70. A span of 120 does not fit:
    // it starts at 0 when the start wins, else at -20, which puts its last pixel on 99. Returning
    // here also keeps the upper bound of std::clamp from dropping below the lower one, which is
    // undefined behaviour.
    if (length > high - low + 1)
        return startWins ? low : high - length + 1;
    return std::clamp(start, low, high - length + 1);
}

// The window's frame margins once the desktop has framed it, else those of `standIn`.
QMargins frameMarginsOf(const QWidget& window, const QWidget* standIn)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    if (window.isVisible() && frame != inner)
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    if (standIn && standIn->windowHandle())
        return standIn->windowHandle()->frameMargins();
    return {};
}

QScreen* screenOf(const QWidget& widget)
{
    if (QScreen* screen = widget.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// What the window manager adds above a window's content (title bar) and around it, before
// the window is first shown and its real frame is known.
constexpr int kTitleBar = 40;
constexpr int kBorder = 8;

} // namespace

QPoint topTrailing(const QRect& available, const QSize& frameSize, int margin, Qt::LayoutDirection direction)
{
    // Left to right, with an area 1920 wide from 0, a margin of 20 and a frame 300 wide: 1919 + 1
    // - 20 - 300 = 1600, so the frame covers 1600 to 1899 and leaves 20 pixels free.
    const int x = direction == Qt::RightToLeft ? available.left() + margin
                                               : available.right() + 1 - margin - frameSize.width();
    const QPoint wanted(x, available.top() + margin);
    return keptInside(QRect(wanted, frameSize), available, direction);
}

QPoint keptInside(const QRect& frame, const QRect& available, Qt::LayoutDirection direction)
{
    return QPoint(keptInside(frame.left(), frame.width(), available.left(), available.right(),
                             direction == Qt::LeftToRight),
                  keptInside(frame.top(), frame.height(), available.top(), available.bottom(), true));
}

void placeTopTrailing(QWidget& window, const QWidget& anchor, int margin)
{
    QScreen* screen = screenOf(anchor);
    if (!screen)
        return;
    const QMargins frame = frameMarginsOf(window, &anchor);
    // Before the first show the size may not be settled, so the hint, raised to the minimum size,
    // takes its place. The margins turn the content size into the frame size that topTrailing()
    // expects.
    const QSize size = (window.isVisible() ? window.size() : window.sizeHint().expandedTo(window.minimumSize()))
                           .grownBy(frame);
    const QPoint corner = topTrailing(screen->availableGeometry(), size, margin, QGuiApplication::layoutDirection());
    // A window's position is its frame's; Qt places the client area inside it.
    window.move(corner);
}

void keepOnScreen(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    // screenAt() gives null when the centre lies on no screen, as after a monitor is unplugged;
    // the window's own or the primary screen then takes over.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = screenOf(window);
    if (!screen)
        return;
    const QPoint corner = keptInside(frame, screen->availableGeometry(), QGuiApplication::layoutDirection());
    if (corner != frame.topLeft())
        window.move(corner);
}

void placeOnScreen(QWidget& window, const QWidget* anchor)
{
    QScreen* screen = anchor ? anchor->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // WA_Resized marks a window that was given an explicit size; that size is kept as the starting
    // point, and only other windows go by their hint.
    QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint().expandedTo(window.minimumSize());
    // A room of 1280 x 800 leaves at most 1264 x 752 for the content, after 8 pixels on the left,
    // right and bottom and 40 on top.
    size = size.boundedTo(QSize(room.width() - 2 * kBorder, room.height() - kTitleBar - kBorder));
    size = size.expandedTo(window.minimumSize().boundedTo(size));
    window.resize(size);

    // A window's position is its frame's: the title bar and borders go with it.
    const QSize frame(size.width() + 2 * kBorder, size.height() + kTitleBar + kBorder);
    const QRect over = anchor ? anchor->frameGeometry() : room;
    QPoint topLeft(over.center().x() - frame.width() / 2, over.center().y() - frame.height() / 2);
    // The inner std::max keeps the clamp's bounds in order when the estimated frame is larger than
    // the room; the left edge, and below it the top edge, then stays at the start of the room.
    topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    window.move(topLeft);
}

QSize fittedSize(const QSize& wanted, const QRect& available, const QMargins& frame)
{
    // Margins wider than the area would make this negative, so the room counts as at least 1 x 1.
    // A smaller `wanted`, such as the 0 x 0 of an unset minimum size, passes through unchanged.
    const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

void fitOnScreen(QWidget& window)
{
    QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
    if (!screen)
        screen = screenOf(window);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QMargins frame = frameMarginsOf(window, nullptr);
    if (frame.isNull())
        frame = QMargins(kBorder, kTitleBar, kBorder, kBorder);
    // The minimum has to come down first, because resize() never goes below it and would otherwise
    // undo the shrinking.
    window.setMinimumSize(fittedSize(window.minimumSize(), room, frame));
    window.resize(fittedSize(window.size(), room, frame));
    // Built from pos(), which is the frame's corner, and the margins chosen above, since
    // frameGeometry() does not include a frame that is only estimated.
    const QRect framed(window.pos(), window.size().grownBy(frame));
    const QPoint corner = keptInside(framed, room, QGuiApplication::layoutDirection());
    if (corner != framed.topLeft())
        window.move(corner);
}

bool isFullyOnScreen(const QWidget& window)
{
    // The test uses the available areas, so a frame partly under a panel fails, as does one that
    // straddles two screens.
    const QRect frame = window.frameGeometry();
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) { return screen->availableGeometry().contains(frame); });
}

} // namespace sculptory::ui::WindowPlacement
