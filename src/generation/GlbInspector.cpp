/*
 * Extracts triangle counts, texture presence and image sizes from a binary glTF. Each public
 * function parses the file anew through readDocument, which yields the JSON and the place of the
 * binary chunk, and nothing is kept between calls. The counting helpers need only that JSON, while
 * the image helpers go back to disk for a few header bytes. stats parses once and hands the same
 * document to each measurement. Input that does not fit ends in an empty result, or false for the
 * texture question.
 */
#include "generation/GlbInspector.h"

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QDir>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace sculptory::generation::GlbInspector {

namespace {

using nlohmann::json;

// The 12-byte GLB header plus the 8-byte length and type that open the first chunk.
constexpr qint64 kHeaderBytes = 20;
// Enough of an embedded image for its size: PNG keeps it in the first 24 bytes, JPEG in a
// frame header that follows its metadata segments.
constexpr qint64 kImagePrefixBytes = 256 * 1024;

// An offset of -1 means no binary chunk was found; sideOfImage must test for it before adding a
// view's offset.
struct GlbDocument {
    json document;
    qint64 binChunkOffset = -1; // file offset of the binary chunk's data, when there is one
    qint64 binChunkLength = 0;
};

// Gives a document whose root is a JSON object, which the helpers below rely on. A missing binary
// chunk is no failure, since triangles can be counted without it.
std::optional<GlbDocument> readDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    if (fileSize <= kHeaderBytes)
        return std::nullopt;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() != kHeaderBytes || !header.startsWith("glTF"))
        return std::nullopt;
    // The JSON chunk's length, stored little-endian. It is widened to 64 bits before the addition
    // so that a huge value cannot wrap past the size check.
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 12);
    if (length == 0 || kHeaderBytes + qint64(length) > fileSize)
        return std::nullopt;
    const QByteArray text = file.read(length);
    if (text.size() != qint64(length))
        return std::nullopt;
    GlbDocument glb;
    // With exceptions turned off, malformed JSON gives a discarded value, which the is_object test
    // then rejects.
    glb.document = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!glb.document.is_object())
        return std::nullopt;
    // The binary chunk follows the JSON chunk, padded to four bytes by the writer.
    const qint64 next = kHeaderBytes + length;
    // With 1000 bytes of JSON, the chunk header lies at 1020 and its data starts at 1028. The
    // constant is the glTF type tag "BIN" followed by a zero byte.
    if (next + 8 <= fileSize && file.seek(next)) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() == 8 && qFromLittleEndian<quint32>(chunk.constData() + 4) == 0x004E4942) {
            glb.binChunkOffset = next + 8;
            glb.binChunkLength = qFromLittleEndian<quint32>(chunk.constData());
        }
    }
    return glb;
}

// An empty array passes too, so callers that need an element must test for that themselves.
bool isArrayOfObjects(const json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& e) { return e.is_object(); });
}

// Only whole JSON numbers count; a value written as 3.0 or "3" is treated like a missing key.
std::optional<std::int64_t> integer(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

// Checks the index against the array before using it, as it comes straight from the file. The
// elements must already be known to be objects.
std::optional<std::int64_t> accessorCount(const json& accessors, std::optional<std::int64_t> index)
{
    if (!index || *index < 0 || *index >= std::int64_t(accessors.size()))
        return std::nullopt;
    return integer(accessors[std::size_t(*index)], "count");
}

// Adds up the primitives as the meshes define them; a mesh placed by several nodes is counted
// once. Odd meshes or primitives are skipped rather than failing the file.
std::optional<std::int64_t> countTriangles(const json& document)
{
    const auto accessors = document.find("accessors");
    const auto meshes = document.find("meshes");
    if (accessors == document.end() || meshes == document.end() || !isArrayOfObjects(*accessors)
        || !isArrayOfObjects(*meshes))
        return std::nullopt;
    std::int64_t total = 0;
    for (const json& mesh : *meshes) {
        const auto primitives = mesh.find("primitives");
        if (primitives == mesh.end() || !primitives->is_array())
            continue;
        for (const json& primitive : *primitives) {
            if (!primitive.is_object())
                continue;
            // A missing mode passes, because glTF defaults to 4, the triangle list.
            if (const auto mode = integer(primitive, "mode"); mode && *mode != 4)
                continue; // lines, points, strips and fans are not counted
            // Three indices make one triangle, so a count of 36 adds 12. Without a usable index
            // count, vertices are taken in threes: 300 positions add 100.
            std::optional<std::int64_t> count = accessorCount(*accessors, integer(primitive, "indices"));
            if (!count) {
                const auto attributes = primitive.find("attributes");
                if (attributes != primitive.end() && attributes->is_object())
                    count = accessorCount(*accessors, integer(*attributes, "POSITION"));
            }
            if (count && *count > 0)
                total += *count / 3;
        }
    }
    // Zero becomes no result, which makes stats give none for a model without triangles.
    if (total <= 0)
        return std::nullopt;
    return total;
}

// Either list is enough, but an empty one declares nothing.
bool declaresTexture(const json& document)
{
    for (const char* key : {"images", "textures"}) {
        const auto it = document.find(key);
        if (it != document.end() && isArrayOfObjects(*it) && !it->empty())
            return true;
    }
    return false;
}

// Takes the bytes by value because QBuffer works on a pointer to them, and they must outlive the
// reader. The size comes from the image header, without decoding pixels.
std::optional<int> sideOfImageBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return std::max(size.width(), size.height());
}

// Tries the image's sources in turn: a view into the binary chunk, a data URI, then a file beside
// the model. An image with a bufferView that fails ends with none; its uri is not tried.
std::optional<int> sideOfImage(const json& image, const json& document, const GlbDocument& glb, const QString& path)
{
    if (const auto view = integer(image, "bufferView")) {
        const auto views = document.find("bufferViews");
        if (views == document.end() || !views->is_array() || *view < 0 || *view >= std::int64_t(views->size()))
            return std::nullopt;
        const json& bufferView = (*views)[std::size_t(*view)];
        // Only buffer 0, the one held in the binary chunk, can be read here; a view that names no
        // buffer is taken to mean it.
        if (!bufferView.is_object() || integer(bufferView, "buffer").value_or(0) != 0 || glb.binChunkOffset < 0)
            return std::nullopt;
        // A missing offset means the start of the chunk, as in glTF, whereas a missing length
        // becomes 0 and is refused below.
        const std::int64_t offset = integer(bufferView, "byteOffset").value_or(0);
        const std::int64_t length = integer(bufferView, "byteLength").value_or(0);
        if (offset < 0 || length <= 0 || offset + length > glb.binChunkLength)
            return std::nullopt;
        QFile file(path);
        // View offsets count from the chunk's data: with data at 1028, an offset of 500 is read at
        // 1528.
        if (!file.open(QIODevice::ReadOnly) || !file.seek(glb.binChunkOffset + offset))
            return std::nullopt;
        return sideOfImageBytes(file.read(std::min<qint64>(length, kImagePrefixBytes)));
    }
    const auto uri = image.find("uri");
    if (uri == image.end() || !uri->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(uri->get<std::string>());
    if (text.startsWith(QLatin1String("data:"))) {
        // Everything up to the comma describes the data; only base64 payloads are decoded.
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma < 0 || !text.left(comma).endsWith(QLatin1String(";base64")))
            return std::nullopt;
        return sideOfImageBytes(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
    }
    // A file beside the model; only its name is taken, so a path in the model cannot reach
    // elsewhere.
    const QString name = QFileInfo(QUrl::fromPercentEncoding(text.toUtf8())).fileName();
    // A URI ending in a slash leaves no file name, and the model's folder itself must not be
    // opened as an image.
    if (name.isEmpty())
        return std::nullopt;
    QImageReader reader(QFileInfo(path).dir().filePath(name));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return std::max(size.width(), size.height());
}

std::optional<int> largestSide(const GlbDocument& glb, const QString& path)
{
    const json& document = glb.document;
    const auto images = document.find("images");
    if (images == document.end() || !images->is_array())
        return std::nullopt;
    std::optional<int> largest;
    // Images that cannot be measured are passed over, so one bad entry does not hide the size of
    // the others.
    for (const json& image : *images) {
        if (!image.is_object())
            continue;
        if (const auto side = sideOfImage(image, document, glb, path))
            largest = std::max(largest.value_or(0), *side);
    }
    return largest;
}

} // namespace

std::optional<std::int64_t> triangleCount(const QString& path)
{
    const auto glb = readDocument(path);
    return glb ? countTriangles(glb->document) : std::nullopt;
}

bool hasTexture(const QString& path)
{
    const auto glb = readDocument(path);
    return glb && declaresTexture(glb->document);
}

std::optional<int> largestTextureSide(const QString& path)
{
    const auto glb = readDocument(path);
    return glb ? largestSide(*glb, path) : std::nullopt;
}

std::optional<core::MeshStats> stats(const QString& glbPath, core::GenerationPreset preset)
{
    const QFileInfo info(glbPath);
    if (!info.isFile())
        return std::nullopt;
    const auto glb = readDocument(glbPath);
    if (!glb)
        return std::nullopt;
    // The triangle count is the one measurement stats insists on; an unreadable image only leads
    // to the preset's side.
    const auto triangles = countTriangles(glb->document);
    if (!triangles)
        return std::nullopt;
    core::MeshStats stats;
    stats.triangles = *triangles;
    stats.fileSizeBytes = info.size();
    // Without a declared texture, textureSize keeps its default from MeshStats.
    if (declaresTexture(glb->document)) {
        const int presetSide = preset == core::GenerationPreset::fast ? 1024 : 2048;
        stats.textureSize = largestSide(*glb, glbPath).value_or(presetSide);
    }
    return stats;
}

} // namespace sculptory::generation::GlbInspector
