// Reading a binary USD layer beside the text form of the same scene: the crate reader should
// be no slower than the text reader (it parses no numbers). Two scenes: a 1-million-triangle
// sheet with normals and texture coordinates, written here in both forms, and the 40 × 40
// grid fixture (3,200 triangles) as Pixar's own tools wrote it.

#include "BenchSupport.h"
#include "CrateLayerWriter.h"

#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/UsdzReader.h"
#include "scene/detail/CrateFile.h"
#include "scene/detail/UsdaParser.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Builds one mesh in memory, writes it to a temporary folder as a crate layer and as a text layer,
// then times both along two paths: parseLayer runs a parser on bytes already in memory, while
// readLayer goes from a file path to a scene. main has to set g_crate and g_text before the
// benchmarks run, since the 1M benchmarks take their paths from them. Afterwards main looks up the
// recorded times by benchmark name and prints binary-to-text ratios, where a value below 1 means
// the crate layer was faster.
const QString kFolder = sculptory::testing::fixturePath(QStringLiteral("scene/usdc/"));

constexpr int kColumns = 1000;
constexpr int kRows = 500; // 1000 × 500 quads: 1,000,000 triangles

QString g_crate;
QString g_text;

// Vertices are stored row by row, 1001 to a row and 501 rows, so 501,501 points, each with its own
// normal and texture coordinate at the same index.
sculptory::bench::CrateMesh makeSheet()
{
    sculptory::bench::CrateMesh mesh;
    mesh.name = "Sheet";
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) {
            const float u = float(column) / kColumns, v = float(row) / kRows;
            const float height = 0.02f * std::sin(40.0f * u) * std::cos(30.0f * v);
            // Depth runs towards -Z, which makes the winding a, b, c face +Y and agree with the
            // constant normal below.
            mesh.points.insert(mesh.points.end(), {u, height, -0.5f * v});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 1.0f, 0.0f});
            mesh.st.insert(mesh.st.end(), {u, v});
        }
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // A row holds kColumns + 1 vertices, so that is the stride between rows. Cell (0, 0)
            // gives a = 0, b = 1, c = 1001, d = 1002, and so the triangles 0 1 1001 and 1 1002
            // 1001, which share the edge from b to c.
            const int a = row * (kColumns + 1) + column, b = a + 1, c = a + kColumns + 1, d = c + 1;
            mesh.faceVertexIndices.insert(mesh.faceVertexIndices.end(), {a, b, c, b, d, c});
            mesh.faceVertexCounts.insert(mesh.faceVertexCounts.end(), {3, 3});
        }
    return mesh;
}

// The same mesh in the text form, numbers written so that they read back to the same floats.
std::string textLayer(const sculptory::bench::CrateMesh& mesh)
{
    std::string text = "#usda 1.0\n(\n    defaultPrim = \"" + mesh.name + "\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\n"
                       "def Mesh \"" + mesh.name + "\"\n{\n";
    char number[32];
    auto ints = [&](const char* name, const std::vector<std::int32_t>& values) {
        text += std::string("    int[] ") + name + " = [";
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(number, sizeof number, i ? ", %d" : "%d", values[i]);
            text += number;
        }
        text += "]\n";
    };
    // Expects values.size() to be a multiple of components, as the inner loop reads a whole tuple
    // from each start index. The vertex flag adds the interpolation metadata that ties a normal or
    // texture coordinate to each point.
    auto tuples = [&](const char* declaration, const std::vector<float>& values, int components, bool vertex) {
        text += std::string("    ") + declaration + " = [";
        for (std::size_t i = 0; i < values.size(); i += components) {
            text += i ? ", (" : "(";
            for (int k = 0; k < components; ++k) {
                // Nine significant digits are enough for any 32-bit float to survive the trip
                // through decimal text; fewer would let the two layers hold different meshes.
                std::snprintf(number, sizeof number, k ? ", %.9g" : "%.9g", double(values[i + k]));
                text += number;
            }
            text += ")";
        }
        text += vertex ? "] (\n        interpolation = \"vertex\"\n    )\n" : "]\n";
    };
    ints("faceVertexCounts", mesh.faceVertexCounts);
    ints("faceVertexIndices", mesh.faceVertexIndices);
    tuples("normal3f[] normals", mesh.normals, 3, true);
    tuples("point3f[] points", mesh.points, 3, false);
    tuples("texCoord2f[] primvars:st", mesh.st, 2, true);
    return text + "}\n";
}

// Sums over the elements of every node that has geometry; nodes without it add nothing.
std::int64_t triangles(const sculptory::scene::Scene& scene)
{
    std::int64_t sum = 0;
    scene.rootNode().forEach([&sum](const sculptory::scene::Node& node) {
        if (node.geometry)
            for (const auto& element : node.geometry->elements)
                sum += element.primitiveCount;
    });
    return sum;
}

// The file is opened and read anew on each pass, so file access counts towards the time, as does
// the short walk that counts triangles.
void readLayer(benchmark::State& state, const QString& path)
{
    std::int64_t count = 0;
    for (auto _ : state) {
        auto scene = sculptory::scene::UsdzReader::read(path);
        if (!scene.ok()) {
            state.SkipWithError("the layer did not read");
            // The loop has to be left here, before value() is called on a result that holds no
            // scene.
            break;
        }
        count = triangles(scene.value());
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = double(count);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}

// The layer alone, parsed into records without building the scene from them.
void parseLayer(benchmark::State& state, const QString& path, bool binary)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the layer did not open");
        return;
    }
    // Read once, ahead of the loop, so that only parsing is timed. The view below borrows this
    // buffer, which therefore has to outlive the loop.
    const QByteArray bytes = file.readAll();
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    for (auto _ : state) {
        std::string error;
        auto layer = binary ? sculptory::scene::detail::Crate::read(view, &error) : sculptory::scene::detail::Usda::parse(view, &error);
        if (!layer) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(layer);
    }
}

void BM_ParseCrateLayer1M(benchmark::State& state) { parseLayer(state, g_crate, true); }
void BM_ParseTextLayer1M(benchmark::State& state) { parseLayer(state, g_text, false); }
void BM_ReadCrateLayer1M(benchmark::State& state) { readLayer(state, g_crate); }
void BM_ReadTextLayer1M(benchmark::State& state) { readLayer(state, g_text); }
void BM_ReadCrateLayerFixture(benchmark::State& state) { readLayer(state, kFolder + QStringLiteral("05_big_grid.usdc")); }
void BM_ReadTextLayerFixture(benchmark::State& state) { readLayer(state, kFolder + QStringLiteral("src/05_big_grid.usda")); }

// Comparing the written count with the full size makes a short write count as failure, so main
// stops before timing a truncated layer.
bool writeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

// UseRealTime also appends "/real_time" to the benchmark's name, and main looks the results up
// under that longer name. Dropping it here means changing the lookups too.
BENCHMARK(BM_ParseCrateLayer1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseTextLayer1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCrateLayer1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTextLayer1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCrateLayerFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextLayerFixture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Owns both layers on disk and deletes them when main returns, so it has to stay in scope
    // until the benchmarks have run.
    QTemporaryDir folder;
    const auto sheet = makeSheet();
    g_crate = folder.filePath(QStringLiteral("sheet.usdc"));
    g_text = folder.filePath(QStringLiteral("sheet.usda"));
    if (!folder.isValid() || !writeFile(g_crate, sculptory::bench::CrateLayerWriter().write(sheet)) ||
        !writeFile(g_text, textLayer(sheet))) {
        std::fprintf(stderr, "could not write the benchmark's layers\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double crate = reporter.realTime("BM_ReadCrateLayer1M/real_time");
    const double text = reporter.realTime("BM_ReadTextLayer1M/real_time");
    // A command-line filter can leave either benchmark out, so the ratio is printed only when both
    // times are positive, which also rules out dividing by zero.
    if (crate > 0 && text > 0)
        std::printf("1M triangles: binary layer / text layer read time ratio %.2f\n", crate / text);
    const double crateParse = reporter.realTime("BM_ParseCrateLayer1M/real_time");
    const double textParse = reporter.realTime("BM_ParseTextLayer1M/real_time");
    if (crateParse > 0 && textParse > 0)
        std::printf("1M triangles: binary layer / text layer parse time ratio %.2f\n", crateParse / textParse);
    return 0;
}
