// Loading a 48-megapixel camera JPEG and downscaling it to a 1024-pixel working copy: the
// first thing that happens to every dropped photo. ImageMagick's convert does the same work
// in the same run as a yardstick (wall-clock time: it runs as a child process); the ratio of
// the two is printed at the end.

#include "core/ImageIOUtils.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000; // 48 megapixels
constexpr double kWorkingSize = 1024;

QString g_photoPath;
QString g_convert;
double g_oursSeconds = 0;
double g_imageMagickSeconds = 0;

// A photo-like JPEG: smooth gradients with fine texture, so that the encoder has real work
// and the file is of a camera's size.
QString makePhoto(const QString& folder)
{
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    for (int y = 0; y < kPhotoHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < kPhotoWidth; ++x) {
            const int grain = int((std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 27);
            row[x] = qRgb((x * 255 / kPhotoWidth + grain) & 0xFF, (y * 255 / kPhotoHeight + grain) & 0xFF,
                          ((x + y) * 255 / (kPhotoWidth + kPhotoHeight)) & 0xFF);
        }
    }
    const QString path = folder + QStringLiteral("/photo.jpg");
    photo.save(path, "JPEG", 90);
    return path;
}

void BM_LoadAndDownscale(benchmark::State& state)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const std::optional<QImage> photo = sculptory::core::ImageIOUtils::loadImage(g_photoPath);
        if (!photo) {
            state.SkipWithError("the photo could not be loaded");
            return;
        }
        benchmark::DoNotOptimize(sculptory::core::ImageIOUtils::downscale(*photo, kWorkingSize));
    }
    g_oursSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["megapixels/s"] = benchmark::Counter(double(kPhotoWidth) * kPhotoHeight / 1e6 * state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

void BM_ImageMagickConvertResize(benchmark::State& state)
{
    if (g_convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    // "null:" drops the result, so that neither side pays for encoding.
    const QStringList arguments{g_photoPath, QStringLiteral("-resize"), QStringLiteral("1024x1024"),
                                QStringLiteral("null:")};
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QProcess convert;
        convert.start(g_convert, arguments);
        if (!convert.waitForFinished(-1) || convert.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    g_imageMagickSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["megapixels/s"] = benchmark::Counter(double(kPhotoWidth) * kPhotoHeight / 1e6 * state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoadAndDownscale)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImageMagickConvertResize)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    g_photoPath = makePhoto(folder.path());
    // The distribution's own ImageMagick first, in case a wrapper shadows it on the PATH.
    g_convert = QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    if (g_convert.isEmpty())
        g_convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    std::printf("photo: %d x %d JPEG, %lld bytes; ImageMagick: %s\n", kPhotoWidth, kPhotoHeight,
                static_cast<long long>(QFileInfo(g_photoPath).size()), qPrintable(g_convert));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_oursSeconds > 0 && g_imageMagickSeconds > 0)
        std::printf("load and downscale: %.0f ms here, %.0f ms with ImageMagick's convert; ratio %.2f "
                    "(below 1 is faster than ImageMagick)\n",
                    g_oursSeconds * 1e3, g_imageMagickSeconds * 1e3, g_oursSeconds / g_imageMagickSeconds);
    return 0;
}
