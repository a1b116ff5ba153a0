// A window fits the screen it opens on: its frame inside the screen's available area.

#include "ui/shell/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using sculptory::ui::WindowPlacement::fittedSize;

TEST(WindowFit, TheFramedSizeFitsTheAvailableArea)
{
    const QMargins frame(8, 40, 8, 8);
    struct Case {
        const char* what;
        QSize wanted;
        QRect available;
        QSize fitted;
    };
    for (const Case& c : {
             // A laptop screen with a panel: 720 + 48 of frame is 20 more than 748.
             Case{"too tall by its frame", {1060, 720}, {0, 20, 1366, 748}, {1060, 700}},
             Case{"fits as it is", {1060, 720}, {0, 0, 1920, 1080}, {1060, 720}},
             Case{"too wide and too tall", {1600, 1000}, {0, 0, 1280, 800}, {1264, 752}},
             Case{"exactly the room", {1264, 752}, {0, 0, 1280, 800}, {1264, 752}},
         }) {
        EXPECT_EQ(fittedSize(c.wanted, c.available, frame), c.fitted) << c.what;
    }
}

TEST(WindowFit, AWindowLargerThanItsScreenIsShrunkAndMovedOntoIt)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    QWidget window;
    window.setMinimumSize(room.width(), 300); // a minimum wider than the room left by the frame
    window.resize(room.width() + 200, room.height() + 200);
    window.move(room.topLeft() + QPoint(100, 100));
    sculptory::ui::WindowPlacement::fitOnScreen(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LT(window.width(), room.width());
    EXPECT_LT(window.height(), room.height());
    // Without a window manager the frame is the window; with one, the frame that stood in.
    EXPECT_TRUE(room.contains(window.frameGeometry())) << window.frameGeometry().x() << "," << window.frameGeometry().y();
}

} // namespace
