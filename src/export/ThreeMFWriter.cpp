/*
 * Writes a mesh as a 3MF package: a ZIP of three XML parts, with one flat colour per triangle
 * taken from a reduced palette. encode() goes over the triangles twice, first to collect the
 * palette and each triangle's material index, then to write the model text, because the materials
 * must stand before the mesh that refers to them. convert() puts loading and solidifying in front
 * of this and the file write behind it, and stops at the first step that fails.
 */
#include "export/ThreeMFWriter.h"

#include "core/ZipWriter.h"
#include "export/ExportError.h"
#include "export/PrintPlacement.h"
#include "export/ProductAddress.h"

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace sculptory::exporting::ThreeMFWriter {

namespace {

// Levels per colour channel, numbered 0 to 11, which caps the palette at 12 × 12 × 12 = 1728
// materials however many colours the vertices carry.
constexpr int kPaletteLevels = 12;

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    " <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    " <Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
    "</Types>\n";

// The target must stay equal to the name under which encode() stores the model part, apart from
// the leading slash; a reader finds the model through it.
const char kRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    " <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
    "</Relationships>\n";

// Numbers go through std::to_chars, which never uses the user's locale: the decimal
// separator is always ".".
void appendNumber(QByteArray& text, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    text.append(buffer.data(), end - buffer.data());
}

// Like printf's "%.4f": fixed point, four decimals, negative zero as "-0.0000".
void appendCoordinate(QByteArray& text, float value)
{
    // The largest float has 39 digits before the point; with sign, point and four decimals that is
    // 45 characters.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 4);
    text.append(buffer.data(), result.ptr - buffer.data());
}

// Takes the key as 0xRRGGBB and reads it four bits at a time from the top, so leading zeros are
// kept: 0x17005D becomes "#17005D".
QByteArray hexColour(std::uint32_t key)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray text = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        text += kDigits[(key >> shift) & 0xF];
    return text;
}

// Halves away from zero; the palette arithmetic never lands on a half, but say what is meant.
int roundHalfAway(double value)
{
    return int(std::round(value));
}

} // namespace

// Snaps a channel to the nearest of the evenly spaced palette levels and scales it back to 0–255.
// For 100, 100 / 255 × 11 is 4.31, so level 4, and 4 / 11 × 255 is 92.7, so 93. 0 and 255 come
// back unchanged.
std::uint8_t quantise(std::uint8_t value)
{
    const int level = roundHalfAway(double(value) / 255.0 * (kPaletteLevels - 1));
    return std::uint8_t(std::min(255, roundHalfAway(double(level) / (kPaletteLevels - 1) * 255.0)));
}

core::Result<QByteArray> encode(const mesh::BakedMesh& printReadyMesh)
{
    const auto& vertices = printReadyMesh.vertices;
    const auto& indices = printReadyMesh.indices;
    const std::size_t triangles = indices.size() / 3;
    // Both passes over the triangles use this one test, so a triangle left out of the palette is
    // also left out of the mesh.
    const auto valid = [&](std::size_t t) {
        return indices[3 * t] < vertices.size() && indices[3 * t + 1] < vertices.size()
               && indices[3 * t + 2] < vertices.size();
    };

    // Palette: colour key → base material, materials in order of first use.
    std::unordered_map<std::uint32_t, std::uint32_t> materialOfColour;
    // The position in this list is the material index that triangles refer to; the map only finds
    // it again by colour.
    std::vector<std::uint32_t> materialColours;
    std::vector<std::uint32_t> triangleMaterial(triangles, 0);
    std::size_t validTriangles = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!valid(t))
            continue;
        ++validTriangles;
        // The triangle's colour is the whole-number mean of its corners, channel by channel. Reds
        // of 10, 20 and 31 add up to 61, give 20, and quantise to 23.
        unsigned r = 0, g = 0, b = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& v = vertices[indices[3 * t + k]];
            r += v.r;
            g += v.g;
            b += v.b;
        }
        const std::uint32_t key = std::uint32_t(quantise(std::uint8_t(r / 3))) << 16
                                  | std::uint32_t(quantise(std::uint8_t(g / 3))) << 8 | quantise(std::uint8_t(b / 3));
        // The list's present size is the index a new colour will get, so the key must be appended
        // right after a successful insert. A known colour keeps its first index.
        const auto [it, isNew] = materialOfColour.try_emplace(key, std::uint32_t(materialColours.size()));
        if (isNew)
            materialColours.push_back(key);
        triangleMaterial[t] = it->second;
    }
    // Past this point the palette holds at least one material, so the object's default pindex of 0
    // refers to an existing entry.
    if (validTriangles == 0)
        return mesh::BakedMesh::makeError(mesh::BakedMesh::MeshError::noGeometry);

    const PrintPlacement placement(printReadyMesh);
    QByteArray model;
    model.reserve(qsizetype(512 + 48 * vertices.size() + 24 * indices.size() + 64 * materialColours.size()));
    model += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<model unit=\"millimeter\" xml:lang=\"en-US\" "
             "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
             " <metadata name=\"Application\">Sculptory (";
    model += kProductWebAddress;
    model += ")</metadata>\n"
             " <resources>\n"
             "  <basematerials id=\"1\">\n";
    // Names count from 1 while indices count from 0: "Colour 1" is material 0. The "FF" after the
    // six digits is an opaque alpha.
    for (std::size_t m = 0; m < materialColours.size(); ++m) {
        model += "   <base name=\"Colour ";
        appendNumber(model, m + 1);
        model += "\" displaycolor=\"";
        model += hexColour(materialColours[m]);
        model += "FF\"/>\n";
    }
    model += "  </basematerials>\n"
             "  <object id=\"2\" type=\"model\" pid=\"1\" pindex=\"0\">\n"
             "   <mesh>\n"
             "    <vertices>\n";
    // Every vertex is written, even one no triangle uses, because triangles refer to vertices by
    // position: dropping one would shift all later indices.
    for (const auto& v : vertices) {
        const auto p = placement.place(v);
        model += "     <vertex x=\"";
        appendCoordinate(model, p[0]);
        model += "\" y=\"";
        appendCoordinate(model, p[1]);
        model += "\" z=\"";
        appendCoordinate(model, p[2]);
        model += "\"/>\n";
    }
    model += "    </vertices>\n"
             "    <triangles>\n";
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!valid(t))
            continue;
        model += "     <triangle v1=\"";
        appendNumber(model, indices[3 * t]);
        model += "\" v2=\"";
        appendNumber(model, indices[3 * t + 1]);
        model += "\" v3=\"";
        appendNumber(model, indices[3 * t + 2]);
        // With p1 alone, 3MF applies that material to the whole triangle, so nothing is blended
        // between corners.
        model += "\" pid=\"1\" p1=\"";
        appendNumber(model, triangleMaterial[t]);
        model += "\"/>\n";
    }
    model += "    </triangles>\n"
             "   </mesh>\n"
             "  </object>\n"
             " </resources>\n"
             " <build>\n"
             "  <item objectid=\"2\"/>\n"
             " </build>\n"
             "</model>\n";

    return core::ZipWriter::archive({{QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
                                     {QStringLiteral("_rels/.rels"), QByteArray(kRelationships)},
                                     {QStringLiteral("3D/3dmodel.model"), model}});
}

core::Result<PrintReport> convert(const QString& modelPath, const QString& targetPath, int resolution,
                                  mesh::MeshSolidify::LoosePieces loosePieces)
{
    const auto ready = loadPrintReady(modelPath, resolution, loosePieces);
    if (!ready)
        return ready.error();
    // A mesh without usable triangles fails here, before the target path is touched.
    const auto package = encode(ready->mesh);
    if (!package)
        return package.error();
    if (auto written = writeExportFile(targetPath, package.value()); !written)
        return written.error();
    return PrintReport{ready->droppedPieces};
}

} // namespace sculptory::exporting::ThreeMFWriter
