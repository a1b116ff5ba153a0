// The Library over 5,000 projects: the time from creating the screen to its first painted
// grid, one filter-as-you-type keystroke (the filter runs and the grid repaints), and
// scrolling the grid with its repaints, reported as the mean and the worst frame and the
// number of frames over 16 ms (goal: none). Pictures decode on workers meanwhile; only the
// GUI thread's time is measured.

#include "app/AppModel.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "ui/theme/ImageLoader.h"
#include "ui/library/LibraryGridView.h"
#include "ui/library/LibraryView.h"
#include "ui/theme/Theme.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <time.h>

namespace {

constexpr int kProjects = 5000;
constexpr int kPictures = 60; // distinct preview files the jobs share

const char* const kWords[] = {"Chair", "Vase", "Lamp", "Teapot", "Boot", "Statue", "Bowl", "Helmet", "Robot", "Mug"};

// A library of 5,000 finished jobs with folders and preview pictures, written once.
struct Library {
    QTemporaryDir home;
    QString support = home.path() + "/support";
    std::unique_ptr<sculptory::core::UserDefaults> defaults;
    std::unique_ptr<sculptory::app::AppModel> model;

    Library()
    {
        QDir().mkpath(support);
        const QString pictures = home.path() + "/pictures";
        QDir().mkpath(pictures);
        for (int i = 0; i < kPictures; ++i) {
            QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 180, 220));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(150, 150, 600, 600));
            painter.end();
            image.save(QStringLiteral("%1/%2.png").arg(pictures).arg(i));
        }
        nlohmann::json array = nlohmann::json::array();
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kProjects; ++i) {
            sculptory::core::GenerationJob job;
            job.id = QStringLiteral("job-%1").arg(i);
            job.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(kWords[i % 10])).arg(i);
            job.createdAt = now.addSecs(-600 * i);
            job.status = sculptory::core::JobStatus::completed;
            job.generatorID = QStringLiteral("stability-triposr");
            job.jobFolderPath = home.path() + "/Jobs/" + job.id;
            QDir().mkpath(job.jobFolderPath);
            job.previewImagePath = QStringLiteral("%1/%2.png").arg(pictures).arg(i % kPictures);
            job.meshStats = sculptory::core::MeshStats{1000 * (i + 1), i % 3 == 0 ? 0 : 1024, 4096};
            array.push_back(job.toJson());
        }
        QFile file(support + "/history.json");
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(array.dump()));
        file.close();

        defaults = std::make_unique<sculptory::core::UserDefaults>(home.path() + "/defaults.json");
        defaults->setValue("onboardingComplete", true);
        sculptory::app::AppModel::Options options;
        options.applicationSupportPath = support;
        options.defaults = defaults.get();
        options.hostingTests = true;
        options.photogrammetrySupported = [] { return false; };
        options.watchMounts = false;
        model = std::make_unique<sculptory::app::AppModel>(options);
        if (!QTest::qWaitFor([&] { return model->isLibraryLoaded(); }, 20000))
            qFatal("the library of the benchmark did not load within 20 s");
        sculptory::ui::Theme::instance().applyTo(*qApp);
    }
};

Library& library()
{
    static Library shared;
    return shared;
}

using sculptory::ui::library::LibraryView;

// CPU time of the calling thread in milliseconds: what the GUI thread itself spent, without
// the time other processes on a busy machine took from it.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::unique_ptr<LibraryView> showLibrary()
{
    auto view = std::make_unique<LibraryView>(*library().model);
    view->resize(1100, 760);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("the library view was not shown");
    return view;
}

// From creating the screen to a painted grid (the first screenful, pictures still coming).
void BM_FirstPaintedGrid(benchmark::State& state)
{
    library();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<LibraryView>(*library().model);
        view->resize(1100, 760);
        view->show();
        view->repaint();
        view->grid().viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["cells"] = double(view->grid().model()->rowCount());
        view.reset();
        QCoreApplication::processEvents();
    }
}

// One keystroke of typing "chair 12" (and back), each with the filter and the repaint.
void BM_FilterKeystroke(benchmark::State& state)
{
    auto view = showLibrary();
    const QString typed = QStringLiteral("chair 12");
    int length = 0;
    bool growing = true;
    double worst = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        length += growing ? 1 : -1;
        if (length == typed.size() || length == 0)
            growing = !growing;
        QElapsedTimer clock;
        clock.start();
        library().model->setLibrarySearch(typed.left(length));
        QCoreApplication::processEvents(); // the screen's coalesced refresh
        view->grid().viewport()->repaint();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds * 1000);
        worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
    library().model->setLibrarySearch(QString());
    QCoreApplication::processEvents();
}

// Scrolling by three rows of cards a step, painting each frame.
void BM_ScrollGrid(benchmark::State& state)
{
    auto view = showLibrary();
    QScrollBar* bar = view->grid().verticalScrollBar();
    const int step = 3 * 120;
    double worst = 0;
    double total = 0;
    std::int64_t frames = 0;
    std::int64_t slow = 0;
    std::int64_t slowCpu = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        int value = bar->value() + step;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view->grid().viewport()->repaint();
        QCoreApplication::processEvents(); // pictures that arrived are taken in here
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        slow += ms > 16.0 ? 1 : 0;
        const double cpu = threadCpuMs() - cpuStart;
        worstCpu = std::max(worstCpu, cpu);
        slowCpu += cpu > 16.0 ? 1 : 0;
        ++frames;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["cells"] = double(view->grid().model()->rowCount());
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0.0;
    state.counters["frames_over_16ms"] = double(slow);
    state.counters["worst_frame_cpu_ms"] = worstCpu;
    state.counters["frames_over_16ms_cpu"] = double(slowCpu);
}

} // namespace

BENCHMARK(BM_FirstPaintedGrid)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Iterations(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollGrid)->Iterations(400)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
