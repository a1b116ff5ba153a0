#include "export/GlbTextureStripper.h"

#include "export/ExportError.h"
#include "export/detail/LittleEndian.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

namespace sculptory::exporting::GlbTextureStripper {

namespace {

using nlohmann::json;

constexpr std::uint32_t kMagic = 0x46546C67;     // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"
constexpr std::uint32_t kVersion = 2;
constexpr qsizetype kHeaderSize = 12;
constexpr qsizetype kChunkHeaderSize = 8;

const QString kTooSmall = QStringLiteral("GLB too small to be valid.");
const QString kBadMagic = QStringLiteral("Not a binary glTF (bad magic).");
const QString kNoJson = QStringLiteral("Could not read the glTF JSON chunk.");

// Extensions whose JSON names buffer views only through "bufferView" keys, or not at all. A
// file that uses any other keeps its binary chunk's layout: image bytes are then zeroed in
// place instead of cut out, since such an extension may address bytes by their offset.
const std::set<std::string> kRelocatableExtensions{
    "KHR_draco_mesh_compression", "KHR_mesh_quantization", "KHR_lights_punctual", "KHR_materials_variants",
    "KHR_xmp_json_ld", "EXT_mesh_gpu_instancing", "KHR_animation_pointer"};

// The plain grey surface every material becomes. Textures of the material's extensions would
// dangle once the textures are gone, so the extensions go too; the name, double-sidedness
// and extras stay.
json neutralize(json material)
{
    json pbr = material.contains("pbrMetallicRoughness") && material["pbrMetallicRoughness"].is_object()
                   ? material["pbrMetallicRoughness"]
                   : json::object();
    pbr.erase("baseColorTexture");
    pbr.erase("metallicRoughnessTexture");
    pbr["baseColorFactor"] = {0.82, 0.82, 0.85, 1.0};
    pbr["metallicFactor"] = 0.0;
    pbr["roughnessFactor"] = 0.75;
    material["pbrMetallicRoughness"] = std::move(pbr);
    material.erase("normalTexture");
    material.erase("occlusionTexture");
    material.erase("emissiveTexture");
    material["emissiveFactor"] = {0.0, 0.0, 0.0};
    material["alphaMode"] = "OPAQUE";
    material.erase("alphaCutoff"); // only meaningful with "MASK"
    material.erase("extensions");
    return material;
}

// Calls `visit` on every object of the document, the document included.
template <typename Visit>
void forEachObject(json& node, const Visit& visit)
{
    if (node.is_object()) {
        visit(node);
        for (auto& [key, child] : node.items())
            forEachObject(child, visit);
    } else if (node.is_array()) {
        for (auto& child : node)
            forEachObject(child, visit);
    }
}

std::set<std::string> extensionNamesIn(json& document)
{
    std::set<std::string> names;
    forEachObject(document, [&](json& object) {
        const auto it = object.find("extensions");
        if (it != object.end() && it->is_object())
            for (const auto& [name, value] : it->items())
                names.insert(name);
    });
    return names;
}

std::optional<std::size_t> indexValue(const json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::size_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return std::size_t(value.get<std::int64_t>());
    return std::nullopt;
}

// The byte range of a buffer view inside buffer 0, when it is one and lies within `size` bytes.
std::optional<std::pair<std::size_t, std::size_t>> rangeInBinary(const json& view, std::size_t size)
{
    if (!view.is_object() || indexValue(view.value("buffer", json(-1))) != std::size_t(0))
        return std::nullopt;
    const auto offset = view.contains("byteOffset") ? indexValue(view["byteOffset"]) : std::optional<std::size_t>(0);
    const auto length = view.contains("byteLength") ? indexValue(view["byteLength"]) : std::nullopt;
    if (!offset || !length || *offset > size || *length > size - *offset)
        return std::nullopt;
    return std::pair{*offset, *length};
}

// Takes the image bytes out of the binary chunk at the start of `rest` (the bytes after the
// JSON chunk). `imageViews` are the buffer views the removed images used; those nothing else
// uses are dropped and the views after them renumbered, or, where the file's extensions
// might address the chunk by offset, their bytes are zeroed and the layout kept.
void dropImageBytes(json& document, QByteArray& rest, const std::set<std::size_t>& imageViews)
{
    if (imageViews.empty() || !document.contains("bufferViews") || !document["bufferViews"].is_array()
        || !document.contains("buffers") || !document["buffers"].is_array() || document["buffers"].empty()
        || !document["buffers"][0].is_object() || document["buffers"][0].contains("uri")
        || rest.size() < kChunkHeaderSize || detail::getU32(rest.constData() + 4) != kBinChunk)
        return;
    const std::size_t binLength = detail::getU32(rest.constData());
    if (binLength > std::size_t(rest.size() - kChunkHeaderSize))
        return;
    json& views = document["bufferViews"];

    std::set<std::size_t> stillUsed;
    forEachObject(document, [&](json& object) {
        const auto it = object.find("bufferView");
        if (it != object.end())
            if (const auto index = indexValue(*it))
                stillUsed.insert(*index);
    });
    std::set<std::size_t> dropped;
    for (const std::size_t view : imageViews)
        if (view < views.size() && !stillUsed.contains(view) && rangeInBinary(views[view], binLength))
            dropped.insert(view);
    if (dropped.empty())
        return;

    bool relocatable = true;
    for (const auto& view : views)
        relocatable &= !view.is_object() || !view.contains("extensions");
    if (document.contains("extensionsUsed") && document["extensionsUsed"].is_array())
        for (const auto& name : document["extensionsUsed"])
            relocatable &= name.is_string() && kRelocatableExtensions.contains(name.get<std::string>());

    char* bin = rest.data() + kChunkHeaderSize;
    if (!relocatable) {
        for (const std::size_t view : dropped) {
            const auto [offset, length] = *rangeInBinary(views[view], binLength);
            std::fill(bin + offset, bin + offset + length, '\0');
        }
        return;
    }

    // Copy the kept views of buffer 0 into a new chunk, each on a 4-byte boundary (the
    // largest component size, so every accessor stays aligned), and renumber the views.
    QByteArray packed;
    json keptViews = json::array();
    std::vector<std::optional<std::size_t>> renumbered(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (dropped.contains(i))
            continue;
        json view = views[i];
        if (const auto range = rangeInBinary(view, binLength)) {
            packed.append(QByteArray((4 - packed.size() % 4) % 4, '\0'));
            view["byteOffset"] = packed.size();
            packed.append(bin + range->first, qsizetype(range->second));
        }
        renumbered[i] = keptViews.size();
        keptViews.push_back(std::move(view));
    }
    views = std::move(keptViews);
    forEachObject(document, [&](json& object) {
        const auto it = object.find("bufferView");
        if (it == object.end())
            return;
        if (const auto index = indexValue(*it); index && *index < renumbered.size() && renumbered[*index])
            *it = *renumbered[*index];
    });
    document["buffers"][0]["byteLength"] = packed.size();
    packed.append(QByteArray((4 - packed.size() % 4) % 4, '\0'));

    QByteArray chunk(kChunkHeaderSize, '\0');
    detail::putU32(chunk.data(), std::uint32_t(packed.size()));
    detail::putU32(chunk.data() + 4, kBinChunk);
    rest = chunk + packed + rest.mid(kChunkHeaderSize + qsizetype(binLength));
}

} // namespace

core::Result<QByteArray> strip(const QByteArray& glb)
{
    if (glb.size() < kHeaderSize)
        return exportFailed(kTooSmall);
    if (detail::getU32(glb.constData()) != kMagic)
        return exportFailed(kBadMagic);

    // Find the JSON chunk; chunks before it (which glTF does not allow) are not copied.
    qsizetype offset = kHeaderSize;
    qsizetype jsonStart = -1;
    qsizetype jsonEnd = -1;
    while (glb.size() - offset >= kChunkHeaderSize) {
        const std::uint32_t length = detail::getU32(glb.constData() + offset);
        const std::uint32_t type = detail::getU32(glb.constData() + offset + 4);
        const qsizetype end = offset + kChunkHeaderSize + qsizetype(length);
        if (end > glb.size())
            return exportFailed(kNoJson);
        if (type == kJsonChunk) {
            jsonStart = offset + kChunkHeaderSize;
            jsonEnd = end;
            break;
        }
        offset = end;
    }
    if (jsonStart < 0)
        return exportFailed(kNoJson);

    json document = json::parse(glb.constData() + jsonStart, glb.constData() + jsonEnd, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return exportFailed(kNoJson);

    const std::set<std::string> extensionsBefore = extensionNamesIn(document);
    if (document.contains("materials") && document["materials"].is_array()
        && std::all_of(document["materials"].begin(), document["materials"].end(),
                       [](const json& m) { return m.is_object(); })) {
        for (auto& material : document["materials"])
            material = neutralize(std::move(material));
    }

    std::set<std::size_t> imageViews;
    if (document.contains("images") && document["images"].is_array())
        for (const auto& image : document["images"])
            if (image.is_object() && image.contains("bufferView"))
                if (const auto view = indexValue(image["bufferView"]))
                    imageViews.insert(*view);
    document.erase("images");
    document.erase("textures");
    document.erase("samplers");

    // Extensions that appeared in the file but no longer do (texture and material ones) leave
    // the declared lists; capability extensions that never appear as a key stay.
    const std::set<std::string> extensionsAfter = extensionNamesIn(document);
    for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
        if (!document.contains(list) || !document[list].is_array())
            continue;
        json kept = json::array();
        for (const auto& name : document[list])
            if (!name.is_string() || !extensionsBefore.contains(name.get<std::string>())
                || extensionsAfter.contains(name.get<std::string>()))
                kept.push_back(name);
        if (kept.empty())
            document.erase(list);
        else
            document[list] = std::move(kept);
    }

    QByteArray rest = glb.mid(jsonEnd);
    dropImageBytes(document, rest, imageViews);

    // Keys come out sorted: nlohmann's objects are ordered maps.
    QByteArray text = QByteArray::fromStdString(document.dump(-1, ' ', false, json::error_handler_t::replace));
    text.append(QByteArray((4 - text.size() % 4) % 4, ' '));

    const qsizetype total = kHeaderSize + kChunkHeaderSize + text.size() + rest.size();
    if (total > qsizetype(UINT32_MAX))
        return exportFailed(QStringLiteral("The geometry-only copy would be too large for a GLB file."));
    QByteArray out(kHeaderSize + kChunkHeaderSize, '\0');
    detail::putU32(out.data(), kMagic);
    detail::putU32(out.data() + 4, kVersion);
    detail::putU32(out.data() + 8, std::uint32_t(total));
    detail::putU32(out.data() + 12, std::uint32_t(text.size()));
    detail::putU32(out.data() + 16, kJsonChunk);
    out.reserve(total);
    out.append(text);
    out.append(rest);
    return out;
}

core::Result<QString> stripped(const QString& glbPath)
{
    QFile file(glbPath);
    if (!file.open(QIODevice::ReadOnly))
        return exportFailed(
            QStringLiteral("\u201C%1\u201D couldn't be read: %2").arg(QFileInfo(glbPath).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    const auto geometry = strip(bytes);
    if (!geometry)
        return geometry.error();
    const QString name = QStringLiteral("geom-%1.glb").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const auto written = writeExportFile(path, geometry.value());
    if (!written)
        return written.error();
    return path;
}

} // namespace sculptory::exporting::GlbTextureStripper
