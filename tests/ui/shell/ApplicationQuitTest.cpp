// The application's one road to quitting, taken by the Quit menu item and by callers outside
// the shell (a settings reset): the main window's delegate asks while a job generates, a
// cancelled quit leaves every window as it was, and a quit that goes ahead stops the engine
// and closes the other windows with the main one.

#include "ShellFixture.h"

#include "app/entry/AppDelegate.h"
#include "ui/shell/ApplicationQuit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QWidget>

#include <functional>

namespace {

using sculptory::ui::MainWindow;

class ApplicationQuit : public sculptory::testing::ShellFixture {};

TEST_F(ApplicationQuit, TheQuitCommandAsksWhileAJobRunsAndClosesEveryWindowWhenItGoesAhead)
{
    struct Road {
        const char* name;
        std::function<bool(MainWindow&)> quit;
    };
    const Road roads[] = {
        {"Quit menu item",
         [](MainWindow& window) {
             window.action(sculptory::app::MenuAction::quit)->trigger();
             return window.isQuitting();
         }},
        {"requestApplicationQuit", [](MainWindow&) { return sculptory::ui::requestApplicationQuit(); }},
    };
    configureWorkspace();
    makeModel();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        sculptory::app::AppDelegate delegate;
        MainWindow window(*model, delegate);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QWidget settings; // another top-level window, as the Settings window is
        settings.show();

        // The window's hooks are in place; the job and the answer are the test's.
        QStringList asked;
        bool keepGenerating = true;
        int stops = 0;
        delegate.runningJobName = [] { return std::optional<QString>("Teapot"); };
        delegate.prompt = [&](const QString& title, const QString&) {
            asked << title;
            return keepGenerating;
        };
        delegate.stopEngines = [&] { ++stops; };

        EXPECT_FALSE(road.quit(window));
        EXPECT_EQ(asked, QStringList{"Quit and stop 1 job?"});
        EXPECT_EQ(stops, 0);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(settings.isVisible());

        keepGenerating = false;
        EXPECT_TRUE(road.quit(window));
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(stops, 1);
        // The window closes once the engine has stopped and the files are written, which is
        // waited for off the GUI thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
        EXPECT_FALSE(settings.isVisible()) << "no window outlives the main one";
    }
}

} // namespace
