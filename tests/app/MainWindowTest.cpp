/*
 * Shows a real main window and checks its title, its opening size and the floor that a smaller
 * resize request stops at.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

using sculptory::app::MainWindow;

TEST(MainWindow, OpensAtItsDefaultSizeAndKeepsItsMinimum)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Sculptory");
    EXPECT_EQ(window.size(), QSize(1060, 720));
    window.resize(400, 300);
    EXPECT_GE(window.width(), 920);
    EXPECT_GE(window.height(), 640);
}
