// Files shaped to make a reader or the USDZ conversion every import runs take time that
// grows faster than the file: thousands of materials, of objects with one name, of
// repeated material libraries, of corners sharing one position, of placements of one 3MF
// part, of nested nodes. Each shape is read and converted (what an import does) at four
// sizes; the "s/MB" column (seconds per megabyte of file) must stay flat as the file grows.

#include <benchmark/benchmark.h>

#include "core/ZipWriter.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace {

using namespace sculptory;

const QTemporaryDir& folder()
{
    static const QTemporaryDir dir;
    return dir;
}

// A file of `name` made by repeating `unit(i)` until it holds about `bytes`, after `head`;
// written once per size.
QString shapedFile(const QString& name, std::int64_t bytes, const QByteArray& head,
                   const std::function<QByteArray(int)>& unit, const QByteArray& tail = {},
                   const std::function<QByteArray(const QByteArray&)>& wrap = {})
{
    static std::map<QString, QString> made;
    const QString key = name + QString::number(bytes);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    QByteArray body = head;
    for (int i = 0; body.size() < bytes; ++i)
        body += unit(i);
    body += tail;
    const QString path = folder().filePath(QString::number(bytes) + QLatin1Char('-') + name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wrap ? wrap(body) : body);
    return made[key] = path;
}

// Reads and converts the file as an import does, and reports the time per megabyte.
void importFile(benchmark::State& state, const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    for (auto _ : state) {
        auto scene = scene::SceneReader::read(path);
        if (!scene) {
            state.SkipWithError(scene.error().explanation().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(scene::UsdzWriter::package(scene.value()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    state.counters["s/MB"] = benchmark::Counter(double(size) / 1e6, benchmark::Counter::kIsIterationInvariantRate
                                                                        | benchmark::Counter::kInvert);
}

const QByteArray kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

void manyMaterials(benchmark::State& state)
{
    importFile(state, shapedFile(QStringLiteral("materials.obj"), state.range(0), kTriangle,
                                 [](int i) { return "usemtl m" + QByteArray::number(i) + "\nf 1 2 3\n"; }));
}

void manySameNamedObjects(benchmark::State& state)
{
    importFile(state, shapedFile(QStringLiteral("same.obj"), state.range(0), kTriangle,
                                 [](int) { return QByteArray("o same\nf 1 2 3\n"); }));
}

void manyMaterialLibraries(benchmark::State& state)
{
    QFile library(folder().filePath(QStringLiteral("colours.mtl")));
    library.open(QIODevice::WriteOnly);
    library.write("newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
    library.close();
    importFile(state, shapedFile(QStringLiteral("libraries.obj"), state.range(0), {},
                                 [](int) { return QByteArray("mtllib colours.mtl\n"); }, kTriangle + "usemtl red\nf 1 2 3\n"));
}

// One position, each of its corners with a texture coordinate of its own: the vertices of
// one position used to be searched one by one.
void manyCornersOfOnePosition(benchmark::State& state)
{
    importFile(state, shapedFile(QStringLiteral("corners.obj"), state.range(0), kTriangle, [](int i) {
        const QByteArray t = QByteArray::number(i + 1);
        return "vt 0 0\nf 1/" + t + " 2/" + t + " 3/" + t + "\n";
    }));
}

void manyPlacementsOfOnePart(benchmark::State& state)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
                            "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
                            "<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                            "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles>"
                            "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources><build>";
    importFile(state, shapedFile(
                          QStringLiteral("items.3mf"), state.range(0), head,
                          [](int i) { return "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 " + QByteArray::number(i) + " 0 0\"/>"; },
                          "</build></model>", [](const QByteArray& model) {
                              return core::ZipWriter::archive({{QStringLiteral("3D/3dmodel.model"), model}});
                          }));
}

// Nodes nested as deep as a file may (150 levels), then side by side: many chains.
void manyDeepChains(benchmark::State& state)
{
    const QByteArray head = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
                            R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
                            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[)";
    const QString path = shapedFile(QStringLiteral("chains.gltf"), state.range(0), head, [](int i) {
        const int level = i % 150;
        QByteArray node = i ? "," : "";
        node += level == 149 ? QByteArray(R"({"mesh":0})") : R"({"children":[)" + QByteArray::number(i + 1) + "]}";
        return node;
    }, {}, [](const QByteArray& body) {
        // Close the last chain where it stops and make every chain's first node a root.
        QByteArray nodes = body;
        const int count = int(nodes.count("{\"children\"") + nodes.count("{\"mesh\":0}"));
        QByteArray sceneRoots;
        for (int first = 0; first < count; first += 150)
            sceneRoots += (first ? "," : "") + QByteArray::number(first);
        nodes.replace("[" + QByteArray::number(count) + "]", "[]");
        return nodes + R"(],"scenes":[{"nodes":[)" + sceneRoots + R"(]}],"scene":0})";
    });
    importFile(state, path);
}

constexpr std::int64_t kSizes[] = {128 << 10, 256 << 10, 512 << 10, 1 << 20};

void sizes(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t size : kSizes)
        b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(manyMaterials)->Apply(sizes);
BENCHMARK(manySameNamedObjects)->Apply(sizes);
BENCHMARK(manyMaterialLibraries)->Apply(sizes);
BENCHMARK(manyCornersOfOnePosition)->Apply(sizes);
BENCHMARK(manyPlacementsOfOnePart)->Apply(sizes);
BENCHMARK(manyDeepChains)->Apply(sizes);

BENCHMARK_MAIN();
