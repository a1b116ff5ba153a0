// Loading a 48-megapixel camera JPEG and downscaling it to a 1024-pixel working copy: the
// first thing that happens to every dropped photo. ImageMagick's convert does the same work.
// Both run as fresh processes in alternated pairs (ours is this program with --downscale);
// neither side encodes the result. Each side's median and the median ratio close the run.

#include "core/ImageIOUtils.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000; // 48 megapixels
constexpr double kWorkingSize = 1024;

QString g_photoPath;
QString g_convert;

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

// Our side, in a fresh process: load and downscale, nothing written.
int downscale(const QString& path)
{
    const std::optional<QImage> photo = sculptory::core::ImageIOUtils::loadImage(path);
    if (!photo)
        return 1;
    const QImage small = sculptory::core::ImageIOUtils::downscale(*photo, kWorkingSize);
    return small.isNull() ? 1 : 0;
}

void BM_LoadAndDownscaleAgainstConvert(benchmark::State& state)
{
    if (g_convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    // "null:" drops the result, so that neither side pays for encoding.
    sculptory::bench::compareCommands(state, "Load and downscale a 48-megapixel JPEG to 1024 pixels", "ImageMagick convert -resize",
                                      {sculptory::bench::selfPath(), "--downscale", g_photoPath.toStdString()},
                                      {g_convert.toStdString(), g_photoPath.toStdString(), "-resize", "1024x1024", "null:"});
}
BENCHMARK(BM_LoadAndDownscaleAgainstConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--downscale")
        return downscale(QString::fromLocal8Bit(argv[2]));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    g_photoPath = makePhoto(folder.path());
    // The distribution's own ImageMagick first, in case a wrapper shadows it on the PATH.
    g_convert = QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    if (g_convert.isEmpty())
        g_convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    std::printf("photo: %d x %d JPEG, %lld bytes; peer: %s (%s)\n", kPhotoWidth, kPhotoHeight,
                static_cast<long long>(QFileInfo(g_photoPath).size()), qPrintable(g_convert),
                sculptory::bench::toolVersion(g_convert.toStdString() + " -version").c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
