// Photo Scan is offered when COLMAP works on this computer: a `colmap` on the search path
// whose "help" ends well. The application model asks off the GUI thread at start-up.

#include "AppModelTestSupport.h"

#include "core/BackendHealth.h"

#include <QFile>

using namespace sculptory;
using State = core::BackendHealth::State;

namespace {

class PhotoScanAvailabilityTest : public sculptory::testing::AppModelTest {
protected:
    // A search path holding only `colmap` with `script` (none: no colmap at all) and the
    // shell it runs with.
    QString searchPathWith(const std::optional<QByteArray>& script)
    {
        const QString bin = temp.makeDir(QStringLiteral("bin-%1").arg(++m_paths));
        QFile::link(QStringLiteral("/bin/sh"), bin + "/sh");
        if (script) {
            QFile file(bin + "/colmap");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + *script);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return bin;
    }

private:
    int m_paths = 0;
};

} // namespace

TEST_F(PhotoScanAvailabilityTest, FollowsWhetherColmapRunsHere)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> colmap;
        bool available;
    } cases[] = {
        {"no colmap on the search path", std::nullopt, false},
        {"a working colmap", QByteArray("echo 'COLMAP 3.8'\nexit 0\n"), true},
        {"a colmap missing its libraries",
         QByteArray("echo 'colmap: error while loading shared libraries: libceres.so.3' >&2\nexit 127\n"), false},
        {"a colmap killed by a signal", QByteArray("kill -SEGV $$\n"), false},
    };
    configureWorkspace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        sculptory::testing::ScopedEnvironment path;
        path.set("PATH", searchPathWith(c.colmap));

        app::AppModel::Options options = baseOptions(/*hostingTests=*/false);
        options.photogrammetrySupported = {}; // the application's own probe
        defaults.setValue(QStringLiteral("onboardingComplete"), true);
        defaults.setValue(QStringLiteral("selectedGeneratorID"), QStringLiteral("apple-object-capture"));
        model = std::make_unique<app::AppModel>(std::move(options));
        app::AppModel& app = *model;
        waitForLibrary();

        // The probe's answer arrives on the GUI thread; "no" is the starting value.
        if (c.available)
            ASSERT_TRUE(QTest::qWaitFor([&] { return app.photoScanAvailable(); }, 20000));
        else
            QTest::qWait(500);
        EXPECT_EQ(app.photoScanAvailable(), c.available);
        app.refreshBackendHealth();
        EXPECT_EQ(app.backendHealth().state, c.available ? State::ready : State::unavailable)
            << app.backendHealth().message.toStdString();
        if (!c.available) {
            EXPECT_TRUE(app.backendHealth().message.contains("COLMAP")) << app.backendHealth().message.toStdString();
        }
    }
}

// The program holds the start-up jobs until its window's first frame is on screen: the check
// then runs once, however often the start-up jobs are asked for, and its answer still arrives.
TEST_F(PhotoScanAvailabilityTest, AHeldCheckRunsOnceWhenTheProgramCallsForIt)
{
    configureWorkspace();
    auto probes = std::make_shared<std::atomic<int>>(0);
    app::AppModel::Options options = baseOptions(/*hostingTests=*/false);
    options.startUpJobsWaitForCall = true;
    options.photogrammetrySupported = [probes] {
        ++*probes;
        return true;
    };
    defaults.setValue(QStringLiteral("onboardingComplete"), true);
    model = std::make_unique<app::AppModel>(std::move(options));
    app::AppModel& app = *model;
    waitForLibrary();
    QTest::qWait(300);
    EXPECT_EQ(probes->load(), 0) << "the check ran before the program called for it";
    EXPECT_FALSE(app.photoScanAvailable());

    app.runStartUpJobs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.photoScanAvailable(); }, 20000));
    app.runStartUpJobs();
    QTest::qWait(300);
    EXPECT_EQ(probes->load(), 1);
}
