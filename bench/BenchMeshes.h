#pragma once

// The meshes the model benchmarks read, simplify and write, made in code: a torus with
// normals and texture coordinates (rings × segments × 2 triangles; 500 × 1000 is the
// million-triangle torus the comparisons name), and its files as GLB (the test suite's glTF
// builder), OBJ and 3MF.

#include "../tests/scene/GltfFixture.h"

#include "core/ZipWriter.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace sculptory::bench {

struct BenchMesh {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex
    std::vector<float> uvs;       // 2 per vertex
    std::vector<std::uint32_t> indices;

    std::size_t triangleCount() const { return indices.size() / 3; }
};

// A ring torus of major radius 1 and tube radius 0.3, closed in both directions.
inline BenchMesh torus(int rings, int segments)
{
    BenchMesh mesh;
    const auto vertexCount = std::size_t(rings) * std::size_t(segments);
    mesh.positions.reserve(vertexCount * 3);
    mesh.normals.reserve(vertexCount * 3);
    mesh.uvs.reserve(vertexCount * 2);
    for (int ring = 0; ring < rings; ++ring) {
        const double u = 2 * std::numbers::pi * ring / rings;
        for (int segment = 0; segment < segments; ++segment) {
            const double v = 2 * std::numbers::pi * segment / segments;
            const double radial = 1.0 + 0.3 * std::cos(v);
            mesh.positions.insert(mesh.positions.end(), {float(radial * std::cos(u)), float(0.3 * std::sin(v)),
                                                         float(radial * std::sin(u))});
            mesh.normals.insert(mesh.normals.end(), {float(std::cos(v) * std::cos(u)), float(std::sin(v)),
                                                     float(std::cos(v) * std::sin(u))});
            mesh.uvs.insert(mesh.uvs.end(), {float(ring) / float(rings), float(segment) / float(segments)});
        }
    }
    mesh.indices.reserve(vertexCount * 6);
    const auto at = [&](int ring, int segment) {
        return std::uint32_t((ring % rings) * segments + segment % segments);
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const std::uint32_t a = at(ring, segment), b = at(ring + 1, segment);
            const std::uint32_t c = at(ring + 1, segment + 1), d = at(ring, segment + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, a, d, c}); // counter-clockwise from outside
        }
    return mesh;
}

// The mesh as a GLB of one node, positions, normals, texture coordinates and 32-bit
// indices, as a generator writes it.
inline QByteArray glbOf(const BenchMesh& mesh)
{
    testing::FixturePrimitive primitive;
    primitive.positions = mesh.positions;
    primitive.normals = mesh.normals;
    primitive.uv0 = mesh.uvs;
    primitive.indices = mesh.indices;
    testing::GltfFixture gltf;
    gltf.addScene({gltf.addNode("torus", gltf.addMesh({primitive}, "torus"))});
    return gltf.glb();
}

// The mesh as glbOf writes it, with one material whose base colour is a checker texture of
// `texturePixels` square (16 squares a side, PNG) read through the texture coordinates: a
// packer that leaves out texture coordinates no material uses keeps these.
inline QByteArray texturedGlbOf(const BenchMesh& mesh, int texturePixels = 256)
{
    QImage checker(texturePixels, texturePixels, QImage::Format_RGB32);
    const int square = std::max(texturePixels / 16, 1);
    for (int y = 0; y < texturePixels; ++y)
        for (int x = 0; x < texturePixels; ++x)
            checker.setPixel(x, y, (x / square + y / square) % 2 ? qRgb(220, 120, 40) : qRgb(40, 90, 200));
    testing::FixturePrimitive primitive;
    primitive.positions = mesh.positions;
    primitive.normals = mesh.normals;
    primitive.uv0 = mesh.uvs;
    primitive.indices = mesh.indices;
    testing::GltfFixture gltf;
    testing::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(checker, "checker");
    material.name = "checker";
    primitive.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("torus", gltf.addMesh({primitive}, "torus"))});
    return gltf.glb();
}

// The mesh as OBJ text with "v", "vt", "vn" and "f v/vt/vn" lines, six decimals.
inline QByteArray objOf(const BenchMesh& mesh)
{
    std::string text;
    text.reserve(mesh.positions.size() * 12 + mesh.indices.size() * 24);
    char line[160];
    for (std::size_t v = 0; v < mesh.positions.size() / 3; ++v) {
        text.append(line, std::size_t(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", double(mesh.positions[3 * v]),
                                                    double(mesh.positions[3 * v + 1]), double(mesh.positions[3 * v + 2]))));
    }
    for (std::size_t v = 0; v < mesh.uvs.size() / 2; ++v)
        text.append(line, std::size_t(std::snprintf(line, sizeof line, "vt %.6f %.6f\n", double(mesh.uvs[2 * v]),
                                                    double(1.0f - mesh.uvs[2 * v + 1]))));
    for (std::size_t v = 0; v < mesh.normals.size() / 3; ++v)
        text.append(line, std::size_t(std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", double(mesh.normals[3 * v]),
                                                    double(mesh.normals[3 * v + 1]), double(mesh.normals[3 * v + 2]))));
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const unsigned a = mesh.indices[t] + 1, b = mesh.indices[t + 1] + 1, c = mesh.indices[t + 2] + 1;
        text.append(line, std::size_t(std::snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b, b, c, c, c)));
    }
    return QByteArray::fromStdString(text);
}

// The mesh as a 3MF package (positions and triangles; the format carries no normals or
// texture coordinates here), millimetres.
inline QByteArray threeMfOf(const BenchMesh& mesh)
{
    std::string model = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
                        "<resources><object id=\"1\" type=\"model\"><mesh><vertices>\n";
    char line[160];
    for (std::size_t v = 0; v < mesh.positions.size() / 3; ++v)
        model.append(line, std::size_t(std::snprintf(line, sizeof line, "<vertex x=\"%.4f\" y=\"%.4f\" z=\"%.4f\"/>\n",
                                                     double(mesh.positions[3 * v] * 100), double(mesh.positions[3 * v + 2] * 100),
                                                     double(mesh.positions[3 * v + 1] * 100))));
    model += "</vertices><triangles>\n";
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
        model.append(line, std::size_t(std::snprintf(line, sizeof line, "<triangle v1=\"%u\" v2=\"%u\" v3=\"%u\"/>\n",
                                                     mesh.indices[t], mesh.indices[t + 2], mesh.indices[t + 1])));
    model += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n";
    const QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                             "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
                             "</Types>";
    const QByteArray relationships = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                                     "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    namespace zip = core::ZipWriter;
    return zip::archive({{QStringLiteral("[Content_Types].xml"), types},
                         {QStringLiteral("_rels/.rels"), relationships},
                         {QStringLiteral("3D/3dmodel.model"), QByteArray::fromStdString(model)}});
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace sculptory::bench
