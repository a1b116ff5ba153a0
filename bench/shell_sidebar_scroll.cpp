// Scrolling the sidebar over 1,000 projects: the GUI-thread time of each scroll step with its
// repaint, reported as the mean and the worst frame (goal: no frame over 16 ms).

#include "app/AppModel.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "generation/GenerationHistoryStore.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/theme/Theme.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes a library of 1,000 finished jobs into a temporary home, opens a real project window on
// it, and then moves the project list's scroll bar one step per iteration. Loading the library and
// showing the window must both succeed before the loop starts, and neither is timed. Each step is
// clocked by hand, because the worst frame cannot be had from the benchmark's own average.
void BM_SidebarScroll(benchmark::State& state)
{
    QTemporaryDir home;
    const QString support = home.path() + "/support";
    QDir().mkpath(support);
    nlohmann::json array = nlohmann::json::array();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        sculptory::core::GenerationJob job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.name = QStringLiteral("Project %1 with a name long enough to be cut").arg(i);
        // Each job is one hour older than the one before, so no two share a creation time.
        job.createdAt = now.addSecs(-3600 * i);
        job.status = sculptory::core::JobStatus::completed;
        job.jobFolderPath = home.path() + "/Jobs/" + job.id;
        sculptory::core::MeshStats stats;
        stats.triangles = 1000 * (i + 1);
        job.meshStats = stats;
        array.push_back(job.toJson());
    }
    QFile file(support + "/history.json");
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(array.dump()));
    // Flushes the buffered JSON to disk before the model is pointed at this folder.
    file.close();

    sculptory::core::UserDefaults defaults(home.path() + "/defaults.json");
    defaults.setValue("onboardingComplete", true);
    sculptory::app::AppModel::Options options;
    options.applicationSupportPath = support;
    // Only a pointer is handed over; defaults is declared before the model and so is destroyed
    // after it.
    options.defaults = &defaults;
    options.hostingTests = true;
    options.photogrammetrySupported = [] { return false; };
    options.watchMounts = false;
    sculptory::app::AppModel model(options);
    // Runs the event loop while it waits, so loading can finish in the background, and gives up
    // after 10 seconds.
    if (!QTest::qWaitFor([&] { return model.isLibraryLoaded(); }, 10000)) {
        state.SkipWithError("the library did not load");
        return;
    }
    sculptory::ui::Theme::instance().applyTo(*qApp);

    sculptory::ui::ProjectWindow window(model);
    window.resize(1060, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never shown");
        return;
    }
    QListView* list = window.sidebar()->projectList();
    QScrollBar* bar = list->verticalScrollBar();
    const int step = 3 * 40; // three rows per wheel notch

    double worst = 0;
    double total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int value = bar->value() + step;
        // A step past the end jumps back to the top. With 40-pixel rows, 400 steps of 120 cover
        // 48,000 pixels against 40,000 of content, so a run wraps once.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // Paints at once, inside the timed span, where update() would only queue the paint.
        list->viewport()->repaint();
        // Handles what the scroll left queued, so that work is charged to this frame and not to
        // the next.
        QCoreApplication::processEvents();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++frames;
    }
    state.counters["rows"] = double(list->model()->rowCount());
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0.0;
}

} // namespace

BENCHMARK(BM_SidebarScroll)->Iterations(400)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform when there is no display and no explicit choice. It has
    // to come before QApplication, whose constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
