// Hand-correcting a cutout of a 4096 × 4096 photo (edited at 2048 × 2048): one brush event
// must be painted, composited and drawn well inside the 16.7 ms a 60-events-a-second pointer
// leaves, and a whole-mask change (Keep all, undo, a change of view) recomposites all
// four million pixels. Each event's own time is recorded; the 95th percentile and the worst
// are reported beside the mean.

#include "generation/CutoutReviewSession.h"
#include "ui/cutout/CutoutCanvasView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using sculptory::generation::CutoutReviewSession;

constexpr int kPhotoSide = 4096;
constexpr int kEventsPerStroke = 200;

// A photo of colour noise with a large disc, and its cutout keeping the disc.
const std::pair<QImage, QImage>& photoAndCutout()
{
    static const std::pair<QImage, QImage> images = [] {
        QImage photo(kPhotoSide, kPhotoSide, QImage::Format_RGB32);
        for (int y = 0; y < kPhotoSide; ++y) {
            auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < kPhotoSide; ++x)
                row[x] = qRgb((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255);
        }
        QImage cutout(photo.size(), QImage::Format_ARGB32_Premultiplied);
        cutout.fill(Qt::transparent);
        QPainter painter(&cutout);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(QRectF(kPhotoSide * 0.2, kPhotoSide * 0.2, kPhotoSide * 0.6, kPhotoSide * 0.6));
        painter.setClipPath(disc);
        painter.drawImage(0, 0, photo);
        painter.end();
        return std::pair{photo, cutout};
    }();
    return images;
}

std::shared_ptr<CutoutReviewSession> makeSession()
{
    const auto& [photo, cutout] = photoAndCutout();
    return CutoutReviewSession::make(photo, cutout);
}

// The pointer's path: a zigzag across the photo, one point per event.
QPointF strokePoint(int event, QSizeF size)
{
    const double t = double(event % kEventsPerStroke) / kEventsPerStroke;
    return {size.width() * (0.1 + 0.8 * t), size.height() * (0.5 + 0.3 * std::sin(t * 12))};
}

void reportPercentiles(benchmark::State& state, std::vector<double>& milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["p95_ms"] = milliseconds[size_t(double(milliseconds.size() - 1) * 0.95)];
    state.counters["max_ms"] = milliseconds.back();
    state.counters["budget_ms"] = 1000.0 / 60;
}

// One brush event on the session: the segment painted into the mask and the preview (and
// the red overlay in the overlay view) composited again where it changed.
void BM_StrokeEvent(benchmark::State& state)
{
    auto session = makeSession();
    session->setViewMode(state.range(0) ? CutoutReviewSession::ViewMode::overlay : CutoutReviewSession::ViewMode::cutout);
    session->setBrushRadius(40);
    const QSizeF size = session->original().size();
    std::vector<double> times;
    int event = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const QPointF point = strokePoint(event, size);
        if (event % kEventsPerStroke == 0) {
            session->endStroke();
            session->beginStroke(point);
        } else {
            session->continueStroke(point);
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        ++event;
    }
    reportPercentiles(state, times);
    state.SetLabel(state.range(0) ? "overlay view" : "cutout view");
}
BENCHMARK(BM_StrokeEvent)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same event as the user sees it: a pointer move delivered to the canvas and the part
// of the canvas it changed painted before the next event.
void BM_StrokeEventOnCanvas(benchmark::State& state)
{
    auto session = makeSession();
    session->setViewMode(CutoutReviewSession::ViewMode::overlay);
    session->setBrushRadius(40);
    sculptory::ui::cutout::CutoutCanvasView canvas(session);
    canvas.resize(1200, 900);
    canvas.show();
    QApplication::processEvents();
    const QRectF shown = canvas.shownRect();
    const double k = shown.width() / session->original().width();
    const auto send = [&](QEvent::Type type, QPointF pixel) {
        const QPointF at = shown.topLeft() + pixel * k;
        QMouseEvent event(type, at, canvas.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    std::vector<double> times;
    int event = 0;
    QElapsedTimer timer;
    const QSizeF size = session->original().size();
    for (auto _ : state) {
        timer.start();
        const QPointF point = strokePoint(event, size);
        if (event % kEventsPerStroke == 0) {
            if (event > 0)
                send(QEvent::MouseButtonRelease, point);
            send(QEvent::MouseButtonPress, point);
        } else {
            send(QEvent::MouseMove, point);
        }
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        ++event;
    }
    reportPercentiles(state, times);
}
BENCHMARK(BM_StrokeEventOnCanvas)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full frame of the canvas (a zoom or a change of view paints everything).
void BM_CanvasFrame(benchmark::State& state)
{
    auto session = makeSession();
    session->setViewMode(CutoutReviewSession::ViewMode::overlay);
    sculptory::ui::cutout::CutoutCanvasView canvas(session);
    canvas.resize(1200, 900);
    canvas.show();
    QApplication::processEvents();
    for (auto _ : state)
        canvas.repaint();
}
BENCHMARK(BM_CanvasFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole-mask change: Keep all takes an undo snapshot, fills the mask and composites the
// whole preview; a change to the overlay view composites the preview and the red overlay.
void BM_Recomposite(benchmark::State& state)
{
    auto session = makeSession();
    const bool overlay = state.range(0) != 0;
    for (auto _ : state) {
        if (overlay) {
            session->setViewMode(CutoutReviewSession::ViewMode::overlay);
            session->setViewMode(CutoutReviewSession::ViewMode::cutout);
        } else {
            session->keepAll();
        }
    }
    state.SetLabel(overlay ? "overlay view on and off (two passes)" : "Keep all");
    state.counters["megapixels"] = session->original().width() * double(session->original().height()) / 1e6;
}
BENCHMARK(BM_Recomposite)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the editor on the photo: scaled to 2048 and the mask built from the cutout.
void BM_OpenSession(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(makeSession());
}
BENCHMARK(BM_OpenSession)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
