// Work held until a window's first frame is on screen (the program's start-up jobs): it runs
// once, after the window was painted, and not at all for a window gone before its frame.

#include "ui/shell/FirstFrame.h"

#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using sculptory::ui::FirstFrame;

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(FirstFrame, WorkRunsOnceAfterTheWindowWasPainted)
{
    CountingWindow window;
    window.resize(320, 200);
    window.show();
    int runs = 0;
    int paintsWhenRun = -1;
    FirstFrame::then(&window, [&] {
        ++runs;
        paintsWhenRun = window.paints;
    });
    EXPECT_EQ(runs, 0) << "the work ran before the event loop turned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
    EXPECT_GE(paintsWhenRun, 1) << "the work ran before the first frame was painted";

    // Showing the window again is not a first frame.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QTest::qWait(100);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, AWindowGoneBeforeItsFrameRunsNothing)
{
    auto* window = new CountingWindow;
    window->show();
    int runs = 0;
    FirstFrame::then(window, [&] { ++runs; }, std::chrono::milliseconds(50));
    delete window;
    QTest::qWait(300); // past the fallback
    EXPECT_EQ(runs, 0);
}
