// Reading a 1-million-triangle binary STL and binary PLY with our own readers, against the
// import library's command-line tool on the same files. Both sides run as fresh processes in
// alternated pairs: our reading tool (sculptory_read_model, the scene module alone) and
// `assimp info FILE -r` (a raw import). Each comparison prints both sides' medians, peak
// memory and the median ratio of the pairs; our readers should not be slower. Nothing is
// welded: the STL keeps three vertices per facet, as the format stores them, and the PLY its
// own indexed vertices.

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 500; // 1000 × 500 quads: 1,000,000 triangles

QString g_stl;
QString g_ply;

// A rippled sheet: its grid vertices, and two triangles per cell.
struct Sheet {
    std::vector<float> positions;
    std::vector<std::uint32_t> triangles;
};

Sheet makeSheet()
{
    Sheet sheet;
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) {
            const float u = float(column) / kColumns, v = float(row) / kRows;
            sheet.positions.insert(sheet.positions.end(), {u * 100.0f, v * 50.0f, 2.0f * std::sin(40.0f * u) * std::cos(30.0f * v)});
        }
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const std::uint32_t a = std::uint32_t(row * (kColumns + 1) + column), b = a + 1;
            const std::uint32_t c = a + kColumns + 1, d = c + 1;
            sheet.triangles.insert(sheet.triangles.end(), {a, b, c, b, d, c});
        }
    return sheet;
}

template <typename T>
void put(QByteArray& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeStl(const Sheet& sheet, const QString& path)
{
    QByteArray bytes(80, ' ');
    const std::size_t count = sheet.triangles.size() / 3;
    bytes.reserve(qsizetype(84 + 50 * count));
    put(bytes, std::uint32_t(count));
    for (std::size_t t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k)
            put(bytes, 0.0f); // the normal: many writers leave it zero
        for (int k = 0; k < 3; ++k) {
            const float* p = &sheet.positions[3 * std::size_t(sheet.triangles[3 * t + std::size_t(k)])];
            bytes.append(reinterpret_cast<const char*>(p), 12);
        }
        put(bytes, std::uint16_t(0));
    }
    return writeFile(path, bytes);
}

bool writePly(const Sheet& sheet, const QString& path)
{
    const std::size_t vertices = sheet.positions.size() / 3, faces = sheet.triangles.size() / 3;
    QByteArray bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(qulonglong(vertices))
                       + "\nproperty float x\nproperty float y\nproperty float z\n"
                         "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                         "element face " + QByteArray::number(qulonglong(faces))
                       + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (std::size_t v = 0; v < vertices; ++v) {
        bytes.append(reinterpret_cast<const char*>(&sheet.positions[3 * v]), 12);
        put(bytes, std::uint8_t(200));
        put(bytes, std::uint8_t(128));
        put(bytes, std::uint8_t(64));
    }
    for (std::size_t f = 0; f < faces; ++f) {
        put(bytes, std::uint8_t(3));
        bytes.append(reinterpret_cast<const char*>(&sheet.triangles[3 * f]), 12);
    }
    return writeFile(path, bytes);
}

std::string g_assimp;

void compare(benchmark::State& state, const QString& path, const std::string& what)
{
    if (g_assimp.empty()) {
        state.SkipWithError("assimp (assimp-utils) is not installed");
        return;
    }
    sculptory::bench::compareCommands(state, what, "assimp info -r", {SCULPTORY_READ_MODEL_TOOL, path.toStdString()},
                                      {g_assimp, "info", path.toStdString(), "-r"});
}

void BM_OpenStl(benchmark::State& state) { compare(state, g_stl, "STL open, 1M-triangle sheet"); }
void BM_OpenPly(benchmark::State& state) { compare(state, g_ply, "PLY open, 1M-triangle sheet"); }
BENCHMARK(BM_OpenStl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpenPly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_stl = dir.filePath(QStringLiteral("sheet.stl"));
    g_ply = dir.filePath(QStringLiteral("sheet.ply"));
    const Sheet sheet = makeSheet();
    if (!dir.isValid() || !writeStl(sheet, g_stl) || !writePly(sheet, g_ply)) {
        std::fprintf(stderr, "could not write the 1-million-triangle files\n");
        return 1;
    }

    g_assimp = QStandardPaths::findExecutable(QStringLiteral("assimp")).toStdString();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
