/*
 * Turns the bytes of a PLY file into a scene with at most one mesh. `parse` reads the text header
 * into a list of elements, then walks the body once, in declared order, with a single
 * `ValueReader`. The functions for the elements share that reader, and each must leave it exactly
 * where the next element starts. Vertices fill the `MeshArrays`, faces and strips add triangles
 * over them, and other elements are read past, because the body has no offsets to jump by. Bad
 * data is thrown as `ReadError` and becomes a failed result in `parse`; triangles with unusable
 * indices are dropped only after the whole body is read.
 */
#include "scene/PlyReader.h"

#include "scene/SceneLimits.h"
#include "scene/detail/MeshArrays.h"
#include "scene/detail/ModelFolder.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/TextScanner.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sculptory::scene::PlyReader {

namespace {

// Furthest offset, in bytes, at which `end_header` may begin. It bounds the text that
// `parseHeader` copies and splits into lines.
constexpr qsizetype kLongestHeader = 1 << 20;

enum class Format { ascii, littleEndian, bigEndian };
enum class Type { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// Both spellings of a type, such as `uchar` and `uint8`, give the same result. An unknown name
// gives nothing, which `parseHeader` reports as a damaged line.
std::optional<Type> typeNamed(std::string_view name)
{
    static const std::pair<std::string_view, Type> kNames[] = {
        {"char", Type::int8},     {"int8", Type::int8},       {"uchar", Type::uint8},    {"uint8", Type::uint8},
        {"short", Type::int16},   {"int16", Type::int16},     {"ushort", Type::uint16},  {"uint16", Type::uint16},
        {"int", Type::int32},     {"int32", Type::int32},     {"uint", Type::uint32},    {"uint32", Type::uint32},
        {"float", Type::float32}, {"float32", Type::float32}, {"double", Type::float64}, {"float64", Type::float64}};
    for (const auto& [text, type] : kNames)
        if (text == name)
            return type;
    return std::nullopt;
}

// Size in the binary formats only; in text a value takes as many characters as it was written
// with.
int sizeOf(Type type)
{
    switch (type) {
    case Type::int8:
    case Type::uint8: return 1;
    case Type::int16:
    case Type::uint16: return 2;
    case Type::int32:
    case Type::uint32:
    case Type::float32: return 4;
    case Type::float64: return 8;
    }
    return 1;
}

// The value that stands for full intensity in a colour of this type.
double colourScale(Type type)
{
    // Signed types share the scale of the unsigned type of their width, and floating-point colours
    // are taken to run from 0 to 1 already. A `uint16` of 13107 therefore becomes 13107 / 65535 =
    // 0.2.
    switch (type) {
    case Type::uint8:
    case Type::int8: return 255.0;
    case Type::uint16:
    case Type::int16: return 65535.0;
    case Type::uint32:
    case Type::int32: return 4294967295.0;
    default: return 1.0;
    }
}

// For a list, `type` is the type of the items and `countType` that of the count stored before them
// in each record. For a scalar, `countType` has no meaning.
struct Property {
    std::string name;
    Type type = Type::float32;
    bool isList = false;
    Type countType = Type::uint8;
};

// `properties` keeps the order of the header, which is also the order of the values inside each
// record, so an index into it serves as a position in the record too.
struct Element {
    std::string name;
    std::int64_t count = 0;
    std::vector<Property> properties;

    // The fewest bytes one record can take: binary scalars and list counts; in text, one
    // character and a separator per value.
    std::int64_t smallestRecord(Format format) const
    {
        // A list adds only its count, since it may be empty: a binary face with a `uchar` count
        // and `int` indices has a minimum of 1 byte, not 13. The result is at least 1 even without
        // properties, because `parseHeader` divides by it.
        std::int64_t bytes = 0;
        for (const Property& p : properties)
            bytes += format == Format::ascii ? 2 : sizeOf(p.isList ? p.countType : p.type);
        return std::max<std::int64_t>(bytes, 1);
    }
};

struct Header {
    Format format = Format::ascii;
    std::vector<Element> elements;
    // The rest of the line after `comment TextureFile`, so a name with single spaces such as `my
    // skin.png` stays whole. Empty when the header names none; the last such comment wins.
    QString textureFile;
    qsizetype bodyStart = 0;
};

// Carries the reason for refusing a file up to `parse`, the one place that catches it.
class ReadError {
public:
    explicit ReadError(QString reason) : reason(std::move(reason)) {}
    QString reason;
};

// Checks the whole header before any value of the body is read. An unknown keyword refuses the
// file rather than being skipped, because a misread layout would shift everything that follows.
Header parseHeader(const QByteArray& bytes)
{
    if (!bytes.startsWith("ply\n") && !bytes.startsWith("ply\r\n"))
        throw ReadError(QStringLiteral("it isn't a PLY file"));
    const qsizetype marker = bytes.indexOf("end_header");
    if (marker < 0 || marker > kLongestHeader)
        throw ReadError(QStringLiteral("its header has no end"));
    // The body begins after the newline that ends the marker's line, so a carriage return before
    // it does not count as data.
    qsizetype bodyStart = bytes.indexOf('\n', marker);
    if (bodyStart < 0)
        throw ReadError(QStringLiteral("it holds a header and nothing else"));
    Header header;
    header.bodyStart = bodyStart + 1;
    bool formatSeen = false;
    const QList<QByteArray> lines = bytes.left(marker).split('\n');
    for (qsizetype l = 1; l < lines.size(); ++l) {
        // `simplified` also removes the carriage return of files with Windows line ends, and an
        // empty line still splits into one empty word, so `front` is valid.
        const QList<QByteArray> words = lines[l].simplified().split(' ');
        const QByteArray& keyword = words.front();
        const auto damaged = [&]() { return ReadError(QStringLiteral("its header is damaged on line %1").arg(l + 1)); };
        if (keyword.isEmpty() || keyword == "obj_info") {
            continue;
        } else if (keyword == "comment") {
            // Several tools name the model's texture this way.
            if (words.size() >= 3 && words[1].toLower() == "texturefile")
                header.textureFile = QString::fromUtf8(lines[l].simplified()).section(QLatin1Char(' '), 2);
        } else if (keyword == "format") {
            if (words.size() < 2)
                throw damaged();
            if (words[1] == "ascii")
                header.format = Format::ascii;
            else if (words[1] == "binary_little_endian")
                header.format = Format::littleEndian;
            else if (words[1] == "binary_big_endian")
                header.format = Format::bigEndian;
            else
                throw ReadError(QStringLiteral("its data format \u201C%1\u201D is unknown").arg(QString::fromUtf8(words[1].left(40))));
            formatSeen = true;
        } else if (keyword == "element") {
            bool ok = false;
            // A line without exactly three words leaves `ok` false and is refused together with
            // counts that are not whole numbers.
            const qlonglong count = words.size() == 3 ? words[2].toLongLong(&ok) : -1;
            if (!ok || count < 0)
                throw damaged();
            header.elements.push_back({words[1].toStdString(), count, {}});
        } else if (keyword == "property") {
            // A property belongs to the element declared last, so one that comes before any
            // element has nowhere to go.
            if (header.elements.empty())
                throw damaged();
            Property property;
            // Five words, as in `property list uchar int vertex_indices`: count type, item type,
            // name. Floating-point count types are refused because the count drives loops and
            // sizes.
            if (words.size() == 5 && words[1] == "list") {
                const auto countType = typeNamed(words[2].toStdString());
                const auto itemType = typeNamed(words[3].toStdString());
                if (!countType || !itemType || *countType == Type::float32 || *countType == Type::float64)
                    throw damaged();
                property = {words[4].toStdString(), *itemType, true, *countType};
            } else if (words.size() == 3) {
                const auto type = typeNamed(words[1].toStdString());
                if (!type)
                    throw damaged();
                property = {words[2].toStdString(), *type, false, Type::uint8};
            } else {
                throw damaged();
            }
            header.elements.back().properties.push_back(std::move(property));
        } else {
            throw damaged();
        }
    }
    if (!formatSeen)
        throw ReadError(QStringLiteral("its header names no data format"));

    // Every declared count must fit in what follows the header, before any of it is
    // allocated: a short file cannot make the reader reserve gigabytes.
    const std::int64_t body = bytes.size() - header.bodyStart;
    // Bytes claimed by the elements checked so far, at their smallest. It cannot exceed `body +
    // 1`, so the difference below stays at zero or more.
    std::int64_t needed = 0;
    for (const Element& element : header.elements) {
        const std::int64_t record = element.smallestRecord(header.format);
        // The extra byte allows for the last text value having no separator: `1 2 3` is 5 bytes,
        // yet counts as 3 × 2 = 6. Dividing instead of multiplying keeps a huge count from
        // overflowing. With 100 bytes of binary data and 12-byte vertices, 101 / 12 allows 8 of
        // them; they claim 96, which leaves room for at most 5 faces of one byte. This is only a
        // lower bound, so the later reads still check the end for themselves.
        if (element.count > (body + 1 - needed) / record)
            throw ReadError(QStringLiteral("it declares %1 %2 elements, more than its %3 bytes of data can hold")
                                .arg(element.count)
                                .arg(QString::fromStdString(element.name).left(40))
                                .arg(body));
        needed += element.count * record;
    }
    return header;
}

// Reads the body's values one by one, in the file's own format; every read is checked
// against the end of the data.
class ValueReader {
public:
    // Text and binary data have separate positions: `m_text` advances for text, `m_at` for binary.
    // Only the one that fits `m_format` moves.
    ValueReader(const QByteArray& bytes, qsizetype start, Format format)
        : m_at(bytes.constData() + start), m_end(bytes.constData() + bytes.size()), m_format(format),
          m_text(bytes.constData() + start, bytes.size() - start)
    {
    }

    // Returns a double because it holds every value of all eight types exactly, 32-bit integers
    // included. In text the declared type is not applied, so a `uchar` written as 300 comes back
    // as 300 and callers must check ranges themselves.
    double read(Type type)
    {
        if (m_format == Format::ascii) {
            double value;
            if (m_text.atEnd())
                throw ReadError(QStringLiteral("its data ends early"));
            if (!m_text.number(value))
                throw ReadError(QStringLiteral("its data is damaged near line %1").arg(m_text.line()));
            return value;
        }
        const int size = sizeOf(type);
        if (m_end - m_at < size)
            throw ReadError(QStringLiteral("its data ends early"));
        unsigned char raw[8];
        std::memcpy(raw, m_at, std::size_t(size));
        m_at += size;
        // After this the bytes are in little-endian order for both binary formats; `load` copies
        // them unchanged and so relies on a little-endian host.
        if (m_format == Format::bigEndian)
            std::reverse(raw, raw + size);
        switch (type) {
        case Type::int8: return double(std::int8_t(raw[0]));
        case Type::uint8: return double(raw[0]);
        case Type::int16: return double(load<std::int16_t>(raw));
        case Type::uint16: return double(load<std::uint16_t>(raw));
        case Type::int32: return double(load<std::int32_t>(raw));
        case Type::uint32: return double(load<std::uint32_t>(raw));
        case Type::float32: return double(load<float>(raw));
        case Type::float64: return load<double>(raw);
        }
        return 0.0;
    }

    // Binary data: where the next value starts, how many bytes are left, and a step past
    // bytes a caller has read itself.
    bool isLittleEndian() const { return m_format == Format::littleEndian; }
    const char* cursor() const { return m_at; }
    std::int64_t left() const { return m_end - m_at; }
    // Unchecked: the caller must have compared the distance with `left()` first.
    void advance(std::int64_t bytes) { m_at += bytes; }

    // How many values a list of this many items can still find, so that a count in the
    // data cannot run past it.
    void checkListRoom(double count, Type itemType)
    {
        // Text needs a character and a separator per item, except that the last may lack the
        // separator: 5 remaining bytes can hold (5 + 1) / 2 = 3 items. Binary items have a fixed
        // size. Callers do this check before they size a buffer from the count or loop over it.
        const std::int64_t left = m_format == Format::ascii ? (m_text.atEnd() ? 0 : std::int64_t(m_end - m_text.position()) + 1) / 2
                                                            : std::int64_t(m_end - m_at) / sizeOf(itemType);
        if (count < 0 || count > double(left))
            throw ReadError(QStringLiteral("its data ends early"));
    }

private:
    template <typename T>
    static T load(const unsigned char* raw)
    {
        T value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

    const char* m_at;
    const char* m_end;
    Format m_format;
    detail::TextScanner m_text;
};

// Which vertex property feeds which attribute component: positions (slots 0–2), normals
// (3–5), colours (6–9, alpha last) and texture coordinates (10, 11); −1 where none does.
struct VertexLayout {
    // Only the first slot of each group has a name; the others are reached by adding, so y is `x +
    // 1`, blue is `red + 2` and t is `u + 1`. The order must match the rows of `kNames`.
    enum Slot { x = 0, nx = 3, red = 6, alpha = 9, u = 10, slotCount = 12 };
    std::array<int, slotCount> slot{};

    explicit VertexLayout(const Element& vertex)
    {
        static const std::array<std::initializer_list<std::string_view>, slotCount> kNames{{
            {"x"}, {"y"}, {"z"},
            {"nx", "normal_x"}, {"ny", "normal_y"}, {"nz", "normal_z"},
            {"red", "r", "diffuse_red"}, {"green", "g", "diffuse_green"}, {"blue", "b", "diffuse_blue"},
            {"alpha", "a", "diffuse_alpha"},
            {"s", "u", "texture_u", "texture_s"}, {"t", "v", "texture_v", "texture_t"},
        }};
        slot.fill(-1);
        // The first scalar property whose name fits takes the slot, so when a file has both `s`
        // and `u`, the one declared earlier is used. Lists are passed over, which lets the readers
        // treat every filled slot as a single value. For properties x, y, z, s, t, slots 10 and 11
        // become 3 and 4.
        for (std::size_t s = 0; s < slotCount; ++s)
            for (int i = 0; i < int(vertex.properties.size()) && slot[s] < 0; ++i) {
                const Property& p = vertex.properties[std::size_t(i)];
                if (!p.isList && std::find(kNames[s].begin(), kNames[s].end(), p.name) != kNames[s].end())
                    slot[s] = i;
            }
    }
    bool has(int first, int count) const
    {
        return std::all_of(slot.begin() + first, slot.begin() + first + count, [](int i) { return i >= 0; });
    }
    // Valid only for a slot that `has` confirms; an empty one holds −1, which would turn into an
    // enormous index.
    std::size_t at(int s) const { return std::size_t(slot[std::size_t(s)]); }
};

// Copies instead of casting the pointer, since values in a packed record need not be aligned for
// their type.
template <typename T>
T loadAt(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The same conversion as `ValueReader::read`, but without a bounds check or a cursor: the caller
// must know that the whole value lies inside the data.
double loadLittleEndian(const char* at, Type type)
{
    switch (type) {
    case Type::int8: return double(loadAt<std::int8_t>(at));
    case Type::uint8: return double(loadAt<std::uint8_t>(at));
    case Type::int16: return double(loadAt<std::int16_t>(at));
    case Type::uint16: return double(loadAt<std::uint16_t>(at));
    case Type::int32: return double(loadAt<std::int32_t>(at));
    case Type::uint32: return double(loadAt<std::uint32_t>(at));
    case Type::float32: return double(loadAt<float>(at));
    case Type::float64: return loadAt<double>(at);
    }
    return 0.0;
}

// The common binary case, read straight from the bytes: little-endian vertices without
// lists, so every record has the same size and every attribute its offset. The whole
// element is checked against the data once. False (nothing read) for any other layout.
bool readFixedVertices(ValueReader& reader, const Element& element, const VertexLayout& layout,
                       const std::array<float, 256>& srgbBytes, detail::MeshArrays& mesh)
{
    using Slot = VertexLayout::Slot;
    // Each `return false` comes before the cursor moves, so `readVertices` can start the element
    // again value by value.
    if (!reader.isLittleEndian())
        return false;
    std::vector<std::int64_t> offsets;
    std::int64_t recordSize = 0;
    for (const Property& p : element.properties) {
        if (p.isList)
            return false;
        offsets.push_back(recordSize);
        recordSize += sizeOf(p.type);
    }
    const auto count = std::size_t(element.count);
    // This one check covers every access in the loop below. Dividing avoids the overflow that
    // `count * recordSize` could cause.
    if (std::int64_t(count) > reader.left() / std::max<std::int64_t>(recordSize, 1))
        throw ReadError(QStringLiteral("its data ends early"));
    // Both helpers need a filled slot. x, y and z are ensured by `readVertices`, the optional
    // groups by their arrays not being empty, and alpha is tested separately because it may be
    // absent beside a colour.
    const auto offsetOf = [&](int slot) { return offsets[layout.at(slot)]; };
    const auto typeOf = [&](int slot) { return element.properties[layout.at(slot)].type; };
    // True when x, y and z are neighbouring 32-bit floats in that order, the usual layout, so that
    // one 12-byte copy replaces three conversions. Other properties may come before or after them.
    const bool packedFloats = typeOf(Slot::x) == Type::float32 && typeOf(Slot::x + 1) == Type::float32
                              && typeOf(Slot::x + 2) == Type::float32 && offsetOf(Slot::x + 1) == offsetOf(Slot::x) + 4
                              && offsetOf(Slot::x + 2) == offsetOf(Slot::x) + 8;
    const bool normals = !mesh.normals.empty();
    const bool colours = !mesh.colors.empty();
    const bool texcoords = !mesh.texcoords.empty();
    const char* record = reader.cursor();
    for (std::size_t v = 0; v < count; ++v, record += recordSize) {
        if (packedFloats) {
            std::memcpy(&mesh.positions[3 * v], record + offsetOf(Slot::x), 12);
        } else {
            for (int k = 0; k < 3; ++k)
                mesh.positions[3 * v + std::size_t(k)] = float(loadLittleEndian(record + offsetOf(Slot::x + k), typeOf(Slot::x + k)));
        }
        if (normals)
            for (int k = 0; k < 3; ++k)
                mesh.normals[3 * v + std::size_t(k)] = float(loadLittleEndian(record + offsetOf(Slot::nx + k), typeOf(Slot::nx + k)));
        if (colours) {
            for (int k = 0; k < 3; ++k) {
                const Type type = typeOf(Slot::red + k);
                const char* at = record + offsetOf(Slot::red + k);
                // Bytes take the table's result, which saves a conversion per channel; other types
                // are scaled to 0–1, clamped and converted here.
                mesh.colors[4 * v + std::size_t(k)] =
                    type == Type::uint8 ? srgbBytes[std::uint8_t(*at)]
                                        : Color::srgbToLinear(float(std::clamp(loadLittleEndian(at, type) / colourScale(type), 0.0, 1.0)));
            }
            // Alpha is scaled but not converted from sRGB, as it is a coverage and not a colour.
            // Without an alpha property the vertex is opaque.
            mesh.colors[4 * v + 3] =
                !layout.has(Slot::alpha, 1)
                    ? 1.0f
                    : float(std::clamp(loadLittleEndian(record + offsetOf(Slot::alpha), typeOf(Slot::alpha)) / colourScale(typeOf(Slot::alpha)), 0.0, 1.0));
        }
        if (texcoords) {
            mesh.texcoords[2 * v] = float(loadLittleEndian(record + offsetOf(Slot::u), typeOf(Slot::u)));
            mesh.texcoords[2 * v + 1] = 1.0f - float(loadLittleEndian(record + offsetOf(Slot::u + 1), typeOf(Slot::u + 1)));
        }
    }
    // The loop moved its own pointer and not the reader, so the reader has to step over the
    // element here for the next one to start in the right place.
    reader.advance(std::int64_t(count) * recordSize);
    return true;
}

void readVertices(ValueReader& reader, const Element& element, detail::MeshArrays& mesh)
{
    const VertexLayout layout(element);
    using Slot = VertexLayout::Slot;
    if (!layout.has(Slot::x, 3))
        throw ReadError(QStringLiteral("its vertices have no x, y and z"));
    // An optional attribute is used only when its group is complete: normals without `nz`, or
    // colours without `blue`, are ignored as a whole. Alpha does not count towards the colour
    // group.
    const bool normals = layout.has(Slot::nx, 3);
    const bool colours = layout.has(Slot::red, 3);
    const bool texcoords = layout.has(Slot::u, 2);
    const auto count = std::size_t(element.count);
    // The arrays must have their size before `readFixedVertices` runs: it writes by index and
    // takes an empty array to mean that the file lacks the attribute.
    mesh.positions.resize(count * 3);
    if (normals)
        mesh.normals.resize(count * 3);
    if (colours)
        mesh.colors.resize(count * 4);
    if (texcoords)
        mesh.texcoords.resize(count * 2);

    // The linear value of each possible colour byte, worked out once for both paths instead of per
    // vertex.
    std::array<float, 256> srgbBytes{};
    for (int i = 0; i < 256; ++i)
        srgbBytes[std::size_t(i)] = Color::srgbToLinear(float(i) / 255.0f);
    if (readFixedVertices(reader, element, layout, srgbBytes, mesh))
        return;
    // Holds one vertex at a time, indexed like `properties`. All values of a record are read
    // before any is used, because attributes may be declared in any order. Entries of list
    // properties stay unused.
    std::vector<double> record(element.properties.size());
    for (std::size_t v = 0; v < count; ++v) {
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const Property& property = element.properties[p];
            if (property.isList) {
                // A list has no place in a vertex, but its items must still be read to reach the
                // next property.
                const double items = reader.read(property.countType);
                reader.checkListRoom(items, property.type);
                for (std::int64_t k = 0; k < std::int64_t(items); ++k)
                    reader.read(property.type);
                continue;
            }
            record[p] = reader.read(property.type);
        }
        for (int k = 0; k < 3; ++k)
            mesh.positions[3 * v + std::size_t(k)] = float(record[layout.at(Slot::x + k)]);
        if (normals)
            for (int k = 0; k < 3; ++k)
                mesh.normals[3 * v + std::size_t(k)] = float(record[layout.at(Slot::nx + k)]);
        if (colours) {
            for (int k = 0; k < 3; ++k) {
                const Property& property = element.properties[layout.at(Slot::red + k)];
                const double value = record[layout.at(Slot::red + k)];
                // Text may give a byte any number: only one in range picks from the table.
                const bool byte = property.type == Type::uint8 && value >= 0.0 && value <= 255.0;
                mesh.colors[4 * v + std::size_t(k)] = byte
                                             ? srgbBytes[std::size_t(value)]
                                             : Color::srgbToLinear(float(std::clamp(value / colourScale(property.type), 0.0, 1.0)));
            }
            mesh.colors[4 * v + 3] =
                !layout.has(Slot::alpha, 1)
                    ? 1.0f
                    : float(std::clamp(record[layout.at(Slot::alpha)] / colourScale(element.properties[layout.at(Slot::alpha)].type), 0.0, 1.0));
        }
        if (texcoords) {
            mesh.texcoords[2 * v] = float(record[layout.at(Slot::u)]);
            mesh.texcoords[2 * v + 1] = 1.0f - float(record[layout.at(Slot::u + 1)]); // PLY counts v from the bottom
        }
    }
}

// Faces (polygons) or triangle strips (index lists where −1 starts a new strip).
void readFaces(ValueReader& reader, const Element& element, detail::MeshArrays& mesh)
{
    const bool strips = element.name == "tristrips";
    // The first list with one of the two known names. If it stays −1, the records are still read
    // to their end but give no triangles.
    int indexProperty = -1;
    for (int i = 0; i < int(element.properties.size()); ++i) {
        const Property& p = element.properties[std::size_t(i)];
        if (p.isList && indexProperty < 0 && (p.name == "vertex_indices" || p.name == "vertex_index"))
            indexProperty = i;
    }
    const auto vertexCount = std::uint64_t(mesh.vertexCount());
    // Indices past the vertices (negative ones included) become this value, which the
    // final check drops with their face.
    constexpr std::uint32_t kOutside = 0xFFFFFFFFu;
    // Room for one triangle per face; polygons with more corners make the array grow. The count
    // was checked against the file's size in `parseHeader`, so this stays in proportion to the
    // data.
    if (!strips)
        mesh.triangles.reserve(std::size_t(element.count) * 3);
    // The common binary case: faces that hold nothing but their index list, little-endian
    // with a one-byte count and 32-bit indices. Negative indices wrap past the vertex count
    // and are dropped with their face at the end, like any index out of range.
    if (!strips && reader.isLittleEndian() && element.properties.size() == 1 && indexProperty == 0
        && element.properties[0].countType == Type::uint8
        && (element.properties[0].type == Type::int32 || element.properties[0].type == Type::uint32)) {
        // A one-byte count is at most 255, so a polygon always fits.
        std::uint32_t polygon[256];
        for (std::int64_t f = 0; f < element.count; ++f) {
            if (reader.left() < 1)
                throw ReadError(QStringLiteral("its data ends early"));
            const auto n = std::size_t(std::uint8_t(*reader.cursor()));
            // The count byte is taken off first, then the indices must fit in what is left: a quad
            // needs 1 + 4 × 4 = 17 bytes in all.
            if (reader.left() - 1 < std::int64_t(n) * 4)
                throw ReadError(QStringLiteral("its data ends early"));
            const char* at = reader.cursor() + 1;
            // A triangle needs no fan, so its 12 bytes go straight to the end of the index array.
            if (n == 3) {
                const std::size_t end = mesh.triangles.size();
                mesh.triangles.resize(end + 3);
                std::memcpy(&mesh.triangles[end], at, 12);
            } else {
                std::memcpy(polygon, at, n * 4);
                detail::appendFan(mesh.triangles, polygon, n);
            }
            reader.advance(1 + std::int64_t(n) * 4);
        }
        return;
    }
    std::vector<std::uint32_t> corners;
    for (std::int64_t f = 0; f < element.count; ++f) {
        for (int p = 0; p < int(element.properties.size()); ++p) {
            const Property& property = element.properties[std::size_t(p)];
            if (!property.isList) {
                reader.read(property.type);
                continue;
            }
            const double items = reader.read(property.countType);
            reader.checkListRoom(items, property.type);
            const auto n = std::size_t(items);
            if (p != indexProperty) {
                for (std::size_t k = 0; k < n; ++k)
                    reader.read(property.type);
                continue;
            }
            corners.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const double index = reader.read(property.type);
                // The range is tested on the double, before the conversion that a negative or too
                // large value would not survive. In strips −1 gets a value of its own, so that a
                // separator can be told from a bad index; in ordinary faces it is just out of
                // range.
                corners[k] = index >= 0 && index < double(vertexCount) ? std::uint32_t(index)
                             : strips && index == -1                   ? kOutside - 1
                                                                       : kOutside;
            }
            if (!strips) {
                detail::appendFan(mesh.triangles, corners.data(), n);
                continue;
            }
            // Every other triangle of a strip runs the other way round.
            std::size_t start = 0;
            // Runs one step past the end so that the last strip is closed like one that ends at a
            // separator. For 0 1 2 3 −1 4 5 6, k = 4 emits (0, 1, 2) and (2, 1, 3), and k = 8
            // emits (4, 5, 6).
            for (std::size_t k = 0; k <= n; ++k) {
                if (k < n && corners[k] != kOutside - 1)
                    continue;
                // Counting from `start` makes the winding begin afresh with each strip. Fewer than
                // three corners give no triangle, so doubled separators do no harm.
                for (std::size_t t = start; t + 2 < k; ++t) {
                    const bool even = (t - start) % 2 == 0;
                    mesh.triangles.insert(mesh.triangles.end(), {corners[even ? t : t + 1], corners[even ? t + 1 : t], corners[t + 2]});
                }
                start = k + 1;
            }
        }
    }
}

// Goes through the element value by value, because lists give records different lengths and text
// has no fixed sizes at all.
void skipElement(ValueReader& reader, const Element& element)
{
    for (std::int64_t r = 0; r < element.count; ++r)
        for (const Property& property : element.properties) {
            if (!property.isList) {
                reader.read(property.type);
                continue;
            }
            const double items = reader.read(property.countType);
            reader.checkListRoom(items, property.type);
            for (std::int64_t k = 0; k < std::int64_t(items); ++k)
                reader.read(property.type);
        }
}

} // namespace

core::Result<Scene> parse(const QByteArray& bytes, const QString& path)
{
    detail::MeshArrays mesh;
    QString textureFile;
    try {
        const Header header = parseHeader(bytes);
        textureFile = header.textureFile;
        ValueReader reader(bytes, header.bodyStart, header.format);
        bool vertices = false;
        for (const Element& element : header.elements) {
            // Only the first `vertex` element is used. Faces need the vertex count to check their
            // indices, so those declared before the vertices are skipped.
            if (element.name == "vertex" && !vertices) {
                readVertices(reader, element, mesh);
                vertices = true;
            } else if ((element.name == "face" || element.name == "tristrips") && vertices) {
                readFaces(reader, element, mesh);
            } else {
                skipElement(reader, element);
            }
        }
        if (!vertices)
            throw ReadError(QStringLiteral("it has no vertices"));
    } catch (const ReadError& error) {
        return detail::unreadableModel(path, error.reason);
    }
    // Taken before the unusable triangles go, to tell a file whose triangles were all bad from one
    // that had none. The first is refused; the second, such as a point cloud, gives an empty
    // scene.
    const std::size_t total = mesh.triangles.size() / 3;
    mesh.dropUnusableTriangles();
    const QString name = QFileInfo(path).completeBaseName();
    // Asked now, because the next statement moves the arrays out of `mesh`.
    const bool hasTexcoords = !mesh.texcoords.empty();
    GeometryPtr geometry = std::move(mesh).makeGeometry(name);
    if (!geometry && total > 0)
        return detail::unreadableModel(
            path, QStringLiteral("none of its %1 faces uses vertices that exist and have finite coordinates").arg(total));
    Scene scene;
    if (!geometry)
        return scene;
    // A texture is of no use without coordinates. If `folder.read` returns nothing, the mesh is
    // kept without a material instead of the whole file being refused.
    if (hasTexcoords && !textureFile.isEmpty()) {
        const detail::ModelFolder folder(QFileInfo(path).absolutePath());
        if (auto image = folder.read(textureFile)) {
            auto material = std::make_shared<Material>();
            material->diffuse.contents = MaterialImage::fromEncoded(std::move(*image), QFileInfo(textureFile).fileName());
            material->metalness.contents = 0.0f;
            material->roughness.contents = 0.9f;
            geometry->materials.push_back(std::move(material));
        }
    }
    NodePtr node = Node::make(name);
    node->geometry = std::move(geometry);
    scene.rootNode().addChild(std::move(node));
    return scene;
}

// Adds the `SceneLimits` check, which a direct call of `parse` does not make.
core::Result<Scene> read(const QString& path)
{
    return SceneLimits::checked(detail::parseMapped(path, parse), path);
}

} // namespace sculptory::scene::PlyReader
