/*
 * Gets meshopt- and Draco-compressed glTF files past the parser's objections and undoes the
 * compression. prepareForParser works on the raw file and so has to run before parsing; the other
 * functions work on the parsed model. decodeMeshoptViews rewrites the model in place and has to
 * run before accessors are read, since until then a view may still name a placeholder buffer.
 * Draco goes one primitive at a time: isDraco picks them out and decodeDraco returns a separate
 * mesh, leaving the model as it was. Failures come back as sentences for the user.
 */
#include "scene/detail/GltfCompression.h"

#include "scene/detail/DracoMesh.h"

#include <meshoptimizer.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace sculptory::scene::detail::GltfCompression {

namespace {

constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"

// The caller must know that four bytes exist at `at`, as nothing is checked here. memcpy is used
// because the address need not be aligned.
std::uint32_t u32At(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

void putU32(QByteArray& bytes, std::uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// A number out of the range of int gives -1, which no field accepts.
int intField(const tinygltf::Value& object, const char* key, int fallback)
{
    // An absent field and one of the wrong type both take the fallback. For required fields that
    // is -1, which the range checks of the callers then refuse.
    if (!object.Has(key) || !object.Get(key).IsNumber())
        return fallback;
    return intOf(object.Get(key)).value_or(-1);
}

std::string textField(const tinygltf::Value& object, const char* key)
{
    if (!object.Has(key) || !object.Get(key).IsString())
        return {};
    return object.Get(key).Get<std::string>();
}

} // namespace

std::optional<ViewBytes> viewBytes(const tinygltf::Model& model, int viewIndex)
{
    if (viewIndex < 0 || std::size_t(viewIndex) >= model.bufferViews.size())
        return std::nullopt;
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(viewIndex)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size())
        return std::nullopt;
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    // The offset is tested first so that the subtraction cannot wrap: with 100 bytes of data,
    // offset 40 and length 70, 70 > 60 refuses the view.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return std::nullopt;
    return ViewBytes{data.data() + view.byteOffset, view.byteLength};
}

namespace {

// The parser's two objections to compressed files, met in the JSON document: it copies a
// uri-less buffer from the BIN chunk, so a meshopt placeholder gets a size the chunk has
// (its bytes are never read); and it wants every index accessor to have a view, which a
// Draco primitive's has not (the compressed data holds the faces), so that primitive's
// index accessor is left out.
bool meetParserObjections(nlohmann::json& document, bool binary, qsizetype binLength)
{
    bool changed = false;
    // Buffer 0 is the one a GLB keeps in its BIN chunk, so the loop starts at 1. binLength has to
    // be above zero because the size of 1 set below must fit in the chunk.
    if (binary && binLength > 0 && document.contains("buffers") && document["buffers"].is_array())
        for (std::size_t i = 1; i < document["buffers"].size(); ++i) {
            nlohmann::json& buffer = document["buffers"][i];
            if (!buffer.is_object() || buffer.contains("uri"))
                continue;
            const auto extensions = buffer.find("extensions");
            if (extensions == buffer.end() || !extensions->is_object() || !extensions->contains("EXT_meshopt_compression"))
                continue;
            buffer["byteLength"] = 1;
            changed = true;
        }
    if (document.contains("meshes") && document["meshes"].is_array())
        for (nlohmann::json& mesh : document["meshes"]) {
            if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array())
                continue;
            for (nlohmann::json& primitive : mesh["primitives"]) {
                if (!primitive.is_object() || !primitive.contains("extensions") || !primitive["extensions"].is_object()
                    || !primitive["extensions"].contains("KHR_draco_mesh_compression"))
                    continue;
                // Only the primitive's reference goes; the entry in `accessors` stays, so the
                // numbers by which other objects name accessors keep their meaning. erase returns
                // 0 for a primitive without indices, which then doesn't count as a change.
                if (primitive.erase("indices") > 0)
                    changed = true;
            }
        }
    return changed;
}

} // namespace

QByteArray prepareForParser(const QByteArray& file)
{
    const bool binary = file.startsWith("glTF");
    QByteArray json = file;
    qsizetype binStart = 0;
    qsizetype binLength = 0;
    // The 20 bytes are the 12-byte header plus the length and type of the first chunk. The suffix
    // in 20ull makes the sum 64-bit, so a declared length near 4 GiB cannot wrap around and pass.
    // A GLB that fails these tests goes back unchanged.
    if (binary) {
        // Header (magic, version, length), then the JSON chunk and an optional BIN chunk.
        if (file.size() < 20 || u32At(file, 12) + 20ull > std::uint64_t(file.size()) || u32At(file, 16) != kJsonChunk)
            return file;
        const qsizetype jsonLength = u32At(file, 12);
        json = file.mid(20, jsonLength);
        binStart = 20 + jsonLength;
        if (binStart + 8 <= file.size() && u32At(file, binStart + 4) == kBinChunk)
            binLength = std::min<qsizetype>(u32At(file, binStart), file.size() - binStart - 8);
    }
    // A plain text search spares uncompressed files a JSON parse here. A chance match costs only
    // that parse, as the document itself is inspected below.
    if (!json.contains("EXT_meshopt_compression") && !json.contains("KHR_draco_mesh_compression"))
        return file;
    // The last argument turns parse exceptions off: broken JSON gives a discarded value, which is
    // not an object, so the file is returned as it came.
    nlohmann::json document = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (!document.is_object() || !meetParserObjections(document, binary, binLength))
        return file;
    QByteArray newJson = QByteArray::fromStdString(document.dump());
    if (!binary)
        return newJson;
    // GLB chunks end on a 4-byte boundary and JSON is padded with spaces: 1001 bytes become 1004.
    while (newJson.size() % 4 != 0)
        newJson.append(' ');
    // The old 12-byte header is reused, so its length field at offset 8 is stale until the total
    // is written over it at the end. What follows the JSON chunk is copied as it stands, chunk
    // headers included.
    QByteArray rebuilt = file.left(12);
    putU32(rebuilt, std::uint32_t(newJson.size()));
    putU32(rebuilt, kJsonChunk);
    rebuilt += newJson;
    rebuilt += file.mid(binStart);
    const std::uint32_t total = std::uint32_t(rebuilt.size());
    std::memcpy(rebuilt.data() + 8, &total, 4);
    return rebuilt;
}

std::optional<QString> decodeMeshoptViews(tinygltf::Model& model)
{
    for (tinygltf::BufferView& view : model.bufferViews) {
        const auto found = view.extensions.find("EXT_meshopt_compression");
        if (found == view.extensions.end())
            continue;
        const tinygltf::Value& settings = found->second;
        const int bufferIndex = intField(settings, "buffer", -1);
        const int offset = intField(settings, "byteOffset", 0);
        const int length = intField(settings, "byteLength", -1);
        const int stride = intField(settings, "byteStride", 0);
        const int count = intField(settings, "count", -1);
        const std::string mode = textField(settings, "mode");
        const std::string filter = textField(settings, "filter");
        // 256 is the largest vertex size meshoptimizer's vertex codec accepts. A missing stride
        // arrives here as 0 and is refused.
        if (bufferIndex < 0 || std::size_t(bufferIndex) >= model.buffers.size() || offset < 0 || length < 0 || count < 0
            || stride <= 0 || stride > 256)
            return QStringLiteral("a compressed buffer view is described wrongly");
        const std::vector<unsigned char>& source = model.buffers[std::size_t(bufferIndex)].data;
        if (std::size_t(offset) > source.size() || std::size_t(length) > source.size() - std::size_t(offset))
            return QStringLiteral("a compressed buffer view lies outside its buffer");
        // The decoded size must be something the encoded bytes can plausibly hold: the codecs
        // need at least a byte per vertex or per triangle, far less than the 256× below.
        const std::uint64_t decodedSize = std::uint64_t(count) * std::uint64_t(stride);
        // With 10 encoded bytes the limit is 10 * 256 + 4096 = 6656, so 1000 elements of 16 bytes
        // are refused. The test comes before the allocation, which a small file could otherwise
        // make huge.
        if (decodedSize > std::uint64_t(length) * 256 + 4096)
            return QStringLiteral("a compressed buffer view declares more data than it can hold");
        std::vector<unsigned char> decoded(decodedSize);
        const unsigned char* encoded = source.data() + offset;
        int status = -1;
        if (mode == "ATTRIBUTES") {
            if (stride % 4 != 0)
                return QStringLiteral("a compressed buffer view is described wrongly");
            status = meshopt_decodeVertexBuffer(decoded.data(), std::size_t(count), std::size_t(stride), encoded, std::size_t(length));
        } else if (mode == "TRIANGLES" && (stride == 2 || stride == 4) && count % 3 == 0) {
            status = meshopt_decodeIndexBuffer(decoded.data(), std::size_t(count), std::size_t(stride), encoded, std::size_t(length));
        } else if (mode == "INDICES" && (stride == 2 || stride == 4)) {
            status = meshopt_decodeIndexSequence(decoded.data(), std::size_t(count), std::size_t(stride), encoded, std::size_t(length));
        } else {
            return QStringLiteral("it uses a meshopt compression mode Sculptory doesn't know");
        }
        if (status != 0)
            return QStringLiteral("its meshopt-compressed data is damaged");
        // Filters turn the codec's output into the final values in place, so they can only run
        // once decoding has succeeded. With the index modes a filter is ignored.
        if (mode == "ATTRIBUTES" && !filter.empty() && filter != "NONE") {
            if (filter == "OCTAHEDRAL" && (stride == 4 || stride == 8))
                meshopt_decodeFilterOct(decoded.data(), std::size_t(count), std::size_t(stride));
            else if (filter == "QUATERNION" && stride == 8)
                meshopt_decodeFilterQuat(decoded.data(), std::size_t(count), std::size_t(stride));
            else if (filter == "EXPONENTIAL")
                meshopt_decodeFilterExp(decoded.data(), std::size_t(count), std::size_t(stride));
            else
                return QStringLiteral("it uses a meshopt filter Sculptory doesn't know");
        }
        tinygltf::Buffer made;
        made.data = std::move(decoded);
        // Growing `buffers` may move its elements, so `source` must not be used from here on;
        // `view` belongs to another vector and stays valid.
        model.buffers.push_back(std::move(made));
        view.buffer = int(model.buffers.size() - 1);
        view.byteOffset = 0;
        view.byteLength = std::size_t(decodedSize);
        view.byteStride = mode == "ATTRIBUTES" ? std::size_t(stride) : 0;
        // `settings` refers into the entry erased here, so this has to come after its last use.
        // Without the entry, a second call passes the view by.
        view.extensions.erase(found);
    }
    return std::nullopt;
}

bool isDraco(const tinygltf::Primitive& primitive)
{
    return primitive.extensions.count("KHR_draco_mesh_compression") > 0;
}

std::variant<DecodedPrimitive, QString> decodeDraco(const tinygltf::Model& model, const tinygltf::Primitive& primitive)
{
    // at() throws when the extension is absent, so isDraco must have been true for this primitive.
    const tinygltf::Value& settings = primitive.extensions.at("KHR_draco_mesh_compression");
    const auto bytes = viewBytes(model, intField(settings, "bufferView", -1));
    if (!bytes)
        return QStringLiteral("its Draco-compressed data lies outside its buffer");
    if (!settings.Has("attributes") || !settings.Get("attributes").IsObject())
        return QStringLiteral("its Draco-compressed mesh names no attributes");
    const tinygltf::Value& attributes = settings.Get("attributes");
    std::vector<DracoAttributeRequest> requests;
    for (const std::string& name : attributes.Keys()) {
        const std::optional<int> id = intOf(attributes.Get(name));
        // An attribute without a usable id is left out; it does not fail the primitive.
        if (!id || *id < 0)
            continue;
        // The accessor says whether integer data is normalised.
        bool normalized = false;
        if (const auto accessor = primitive.attributes.find(name);
            accessor != primitive.attributes.end() && accessor->second >= 0 && std::size_t(accessor->second) < model.accessors.size())
            normalized = model.accessors[std::size_t(accessor->second)].normalized;
        requests.push_back({name, *id, normalized});
    }

    std::string loadFailure;
    const DecodeDracoMesh decode = dracoDecoder(&loadFailure);
    if (!decode) {
        std::fprintf(stderr, "sculptory: the Draco plug-in could not be loaded: %s\n", loadFailure.c_str());
        return QStringLiteral("the part of Sculptory that reads Draco-compressed meshes is missing; reinstall Sculptory");
    }
    DecodedPrimitive made;
    if (!decode(bytes->data, bytes->size, requests, &made))
        return QStringLiteral("its Draco-compressed mesh is damaged");
    return made;
}

} // namespace sculptory::scene::detail::GltfCompression
