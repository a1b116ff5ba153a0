// Loading a generated model: every finished run is read back as a 1-million-triangle GLB
// (for the USDZ conversion, the viewer and the thumbnails), so the glTF reader should keep
// pace with the import library's own command-line tool. `assimp info -r` (a raw import, no
// post-processing) reads the same file in
// the same run (wall-clock time: it runs as a child process); the ratio is printed at the
// end. The USDZ conversion of the same file is measured beside them.

#include "export/USDZConverter.h"
#include "scene/GltfReader.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 500; // 1000 × 500 quads: 1,000,000 triangles

QString g_glb;
QString g_folder;

// A rippled sheet with normals and texture coordinates, 32-bit indices, as a generator
// writes it.
bool writeGlb(const QString& path)
{
    std::vector<float> positions, normals, uvs;
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) {
            const float u = float(column) / kColumns, v = float(row) / kRows;
            const float height = 0.02f * std::sin(40.0f * u) * std::cos(30.0f * v);
            positions.insert(positions.end(), {u, height, v * 0.5f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {u, v});
        }
    std::vector<std::uint32_t> indices;
    indices.reserve(std::size_t(kColumns) * kRows * 6);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const std::uint32_t a = std::uint32_t(row * (kColumns + 1) + column), b = a + 1;
            const std::uint32_t c = a + kColumns + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }

    QByteArray bin;
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array();
    const auto add = [&](const void* data, std::size_t bytes, std::size_t count, int componentType, const char* type) {
        views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}});
        accessors.push_back({{"bufferView", views.size() - 1}, {"componentType", componentType}, {"count", count}, {"type", type}});
        bin.append(static_cast<const char*>(data), qsizetype(bytes));
    };
    const std::size_t vertexCount = positions.size() / 3;
    add(positions.data(), positions.size() * 4, vertexCount, 5126, "VEC3");
    accessors.back()["min"] = {0.0, -0.02, 0.0};
    accessors.back()["max"] = {1.0, 0.02, 0.5};
    add(normals.data(), normals.size() * 4, vertexCount, 5126, "VEC3");
    add(uvs.data(), uvs.size() * 4, vertexCount, 5126, "VEC2");
    add(indices.data(), indices.size() * 4, indices.size(), 5125, "SCALAR");
    const nlohmann::json document = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"name", "sheet"}, {"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}, {"indices", 3}}}}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.7, 0.6, 1.0}}}}}}},
        {"accessors", accessors},
        {"bufferViews", views},
        {"buffers", {{{"byteLength", bin.size()}}}},
    };
    QByteArray json = QByteArray::fromStdString(document.dump());
    while (json.size() % 4)
        json.append(' ');
    QByteArray glb;
    const auto u32 = [&glb](std::uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    u32(0x46546C67);
    u32(2);
    u32(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    u32(std::uint32_t(json.size()));
    u32(0x4E4F534A);
    glb.append(json);
    u32(std::uint32_t(bin.size()));
    u32(0x004E4942);
    glb.append(bin);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(glb) == glb.size();
}

void BM_GltfReader(benchmark::State& state)
{
    std::int64_t triangles = 0;
    for (auto _ : state) {
        auto scene = sculptory::scene::GltfReader::read(g_glb);
        if (!scene) {
            state.SkipWithError("the glTF reader failed");
            return;
        }
        triangles = scene->rootNode().children().at(0)->geometry->elements.at(0).primitiveCount;
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_GltfReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssimpInfo(benchmark::State& state)
{
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (assimp.isEmpty()) {
        state.SkipWithError("assimp (assimp-utils) is not installed");
        return;
    }
    for (auto _ : state) {
        QProcess info;
        // Raw import (-r): no post-processing steps, so both sides only read the file.
        info.start(assimp, {QStringLiteral("info"), g_glb, QStringLiteral("-r")});
        if (!info.waitForFinished(-1) || info.exitCode() != 0) {
            state.SkipWithError("assimp info failed");
            return;
        }
    }
    state.counters["triangles"] = double(kColumns) * kRows * 2;
}
BENCHMARK(BM_AssimpInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UsdzConversion(benchmark::State& state)
{
    const QString target = g_folder + QStringLiteral("/output.usdz");
    for (auto _ : state) {
        if (!sculptory::exporting::USDZConverter::convert(g_glb, target)) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.counters["triangles"] = double(kColumns) * kRows * 2;
    state.counters["bytes"] = double(QFile(target).size());
}
BENCHMARK(BM_UsdzConversion)->Unit(benchmark::kMillisecond)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path();
    g_glb = dir.filePath(QStringLiteral("sheet.glb"));
    if (!dir.isValid() || !writeGlb(g_glb)) {
        std::fprintf(stderr, "could not write the 1-million-triangle GLB\n");
        return 1;
    }

    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.realTime("BM_GltfReader/real_time");
    const double assimp = reporter.realTime("BM_AssimpInfo/real_time");
    if (ours > 0 && assimp > 0) {
        QProcess version;
        version.start(QStandardPaths::findExecutable(QStringLiteral("assimp")), {QStringLiteral("version")});
        version.waitForFinished(-1);
        QString line = QStringLiteral("version unknown");
        for (const QString& text : QString::fromLocal8Bit(version.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (text.startsWith(QLatin1String("Version")))
                line = text.trimmed();
        std::printf("peer: assimp %s\n", qPrintable(line));
        std::printf("compared: our glTF reader in-process (file read and decoded, no post-processing) against "
                    "`assimp info <file> -r` as a child process (start-up, raw import, no post-processing)\n");
        std::printf("glTF reader / assimp info -r time ratio: %.2f\n", ours / assimp);
    }
    return 0;
}
