/*
 * Turns the bytes of a binary USD crate file into a Usda::Layer. Reader::read checks the header,
 * finds six sections through the table of contents and loads them into tables of tokens, strings,
 * fields, field sets, paths and specs. They refer to each other by index, so the loading order
 * matters: a loader checks its indices against tables filled before it. buildLayer then joins the
 * specs into a prim tree and has unpack decode values from their 64-bit words as they are needed.
 * Damage throws Crate::Damaged, which the free function read turns into an error text.
 */
#include "scene/detail/CrateFile.h"

#include "scene/detail/CrateCoding.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <set>

namespace sculptory::scene::detail::Crate {

namespace {

using Usda::Layer;
using Usda::Prim;
using Usda::Property;
using Usda::Value;

// The numbers are the type byte of a stored value word, so the unnumbered entries depend on their
// position: counting on from Bool = 1 makes Token 11 and Dictionary 31. A name inserted among them
// would shift the types after it, up to TokenVector.
enum Type : int {
    Bool = 1, UChar, Int, UInt, Int64, UInt64, Half, Float, Double, String, Token, AssetPath,
    Matrix2d, Matrix3d, Matrix4d, Quatd, Quatf, Quath, Vec2d, Vec2f, Vec2h, Vec2i, Vec3d, Vec3f, Vec3h,
    Vec3i, Vec4d, Vec4f, Vec4h, Vec4i, Dictionary, TokenListOp, StringListOp, PathListOp,
    TokenVector = 41, Specifier = 42, Variability = 44, TimeSamples = 46, DoubleVector = 48,
    ValueBlock = 51, TimeCode = 56,
};

enum SpecType { Attribute = 1, Prim_ = 6, PseudoRoot = 7, Relationship = 8 };

constexpr std::uint64_t kInvalid = ~std::uint64_t(0);

// Element layout of the vector, matrix and quaternion types: component count and byte width.
struct Shape { int components; int width; char kind; }; // kind: 'f' float, 'i' int, 'h' half, 'd' double

std::optional<Shape> shapeOf(int type)
{
    switch (type) {
    case Bool: case UChar: return Shape{1, 1, 'u'};
    case Int: return Shape{1, 4, 'i'};
    case UInt: return Shape{1, 4, 'u'};
    case Int64: return Shape{1, 8, 'i'};
    case UInt64: return Shape{1, 8, 'u'};
    case Half: return Shape{1, 2, 'h'};
    case Float: return Shape{1, 4, 'f'};
    case Double: case TimeCode: return Shape{1, 8, 'f'};
    case Matrix2d: return Shape{4, 8, 'f'};
    case Matrix3d: return Shape{9, 8, 'f'};
    case Matrix4d: return Shape{16, 8, 'f'};
    case Quatd: return Shape{4, 8, 'f'};
    case Quatf: return Shape{4, 4, 'f'};
    case Quath: return Shape{4, 2, 'h'};
    case Vec2d: return Shape{2, 8, 'f'};
    case Vec2f: return Shape{2, 4, 'f'};
    case Vec2h: return Shape{2, 2, 'h'};
    case Vec2i: return Shape{2, 4, 'i'};
    case Vec3d: return Shape{3, 8, 'f'};
    case Vec3f: return Shape{3, 4, 'f'};
    case Vec3h: return Shape{3, 2, 'h'};
    case Vec3i: return Shape{3, 4, 'i'};
    case Vec4d: return Shape{4, 8, 'f'};
    case Vec4f: return Shape{4, 4, 'f'};
    case Vec4h: return Shape{4, 2, 'h'};
    case Vec4i: return Shape{4, 4, 'i'};
    default: return std::nullopt;
    }
}

// Widens an IEEE half by scaling its integer mantissa; 1024 is the implied leading bit. 0x3C00 has
// exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1, and 0xC000 gives -2. Exponent 0 has no
// implied bit, so 0x0001 is 2^-24.
double halfToDouble(std::uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    double v;
    if (exponent == 0)
        v = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        v = mantissa ? NAN : INFINITY;
    else
        v = std::ldexp(mantissa + 1024, exponent - 25);
    return (h & 0x8000) ? -v : v;
}

// One scalar component at `p`, by shape.
double component(const char* p, const Shape& s)
{
    switch (s.width) {
    case 1: return static_cast<unsigned char>(*p);
    case 2: { std::uint16_t v; std::memcpy(&v, p, 2); return halfToDouble(v); }
    case 4:
        if (s.kind == 'f') { float v; std::memcpy(&v, p, 4); return v; }
        if (s.kind == 'i') { std::int32_t v; std::memcpy(&v, p, 4); return v; }
        { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    default:
        if (s.kind == 'f') { double v; std::memcpy(&v, p, 8); return v; }
        if (s.kind == 'i') { std::int64_t v; std::memcpy(&v, p, 8); return double(v); }
        { std::uint64_t v; std::memcpy(&v, p, 8); return double(v); }
    }
}

// Quaternions are stored imaginary part first; the text form and our readers put the real part first.
void realFirst(std::vector<double>& numbers, std::size_t from)
{
    // Shifts from the back so that no number is overwritten before it is copied: stored 0, 0, 0, 1
    // (the identity) becomes 1, 0, 0, 0. A trailing group of fewer than four is left alone.
    for (std::size_t i = from; i + 4 <= numbers.size(); i += 4) {
        const double real = numbers[i + 3];
        numbers[i + 3] = numbers[i + 2];
        numbers[i + 2] = numbers[i + 1];
        numbers[i + 1] = numbers[i];
        numbers[i] = real;
    }
}

// One node of the path tree: its last name element and the slot of its parent, -1 at the top. A
// slot that no tree entry names keeps filled false, gives an empty path text and has its specs
// dropped.
struct PathRecord {
    std::int64_t parent = -1;
    std::uint32_t token = 0;
    bool isProperty = false;
    bool filled = false;
};

// One row of the spec table. fieldSet is the place in m_fieldSets where this spec's run of field
// indices starts, not the number of a set.
struct Spec {
    std::uint32_t path;
    std::uint32_t fieldSet;
    std::uint32_t type;
};

// Decodes one file, once: the loaders append to the member tables, so a second read on the same
// object would add to the first. The bytes are viewed, not copied, and must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    Layer read(Summary* summary);

private:
    // Bounds-checked access to the file.
    std::string_view slice(std::uint64_t at, std::uint64_t size) const
    {
        // Subtracting instead of forming at + size keeps a huge size from wrapping round to a
        // small sum. An empty slice right at the end of the file is allowed.
        if (at > m_bytes.size() || size > m_bytes.size() - at)
            throw Damaged("a record points outside the file");
        return m_bytes.substr(std::size_t(at), std::size_t(size));
    }
    template<typename T> T at(std::uint64_t offset) const
    {
        T v;
        std::memcpy(&v, slice(offset, sizeof(T)).data(), sizeof(T));
        return v;
    }
    // A count that must fit in what is left of the file at `offset`, given each item's least size.
    std::uint64_t count(std::uint64_t offset, std::uint64_t leastItemSize, std::uint64_t value) const
    {
        // Dividing avoids an overflowing product: with 100 bytes left and items of 4 bytes, 25
        // passes and 26 throws. An offset past the end leaves 0 bytes, so then just a count of 0
        // passes.
        const std::uint64_t left = offset <= m_bytes.size() ? m_bytes.size() - offset : 0;
        if (leastItemSize != 0 && value > left / leastItemSize)
            throw Damaged("a count is larger than the file can hold");
        return value;
    }
    // Layouts switch by minor version: 4 compresses the tables, 5 drops the rank word of arrays
    // and 7 widens their counts to 64 bits.
    bool atLeast(int minor) const { return m_minor >= minor || m_major > 0; }

    std::vector<std::int32_t> compressedInts(std::uint64_t& offset, std::uint64_t n);
    std::vector<std::int64_t> compressedInts64(std::uint64_t& offset, std::uint64_t n);
    void readTokens(std::uint64_t start);
    void readStrings(std::uint64_t start);
    void readFields(std::uint64_t start);
    void readFieldSets(std::uint64_t start);
    void readPaths(std::uint64_t start);
    void readSpecs(std::uint64_t start);
    void fillPath(std::uint64_t slot, std::int64_t parent, std::int64_t token, bool isProperty);

    const std::string& token(std::uint64_t index) const
    {
        if (index >= m_tokens.size())
            throw Damaged("a token index is out of range");
        return m_tokens[std::size_t(index)];
    }
    const std::string& string(std::uint64_t index) const
    {
        if (index >= m_strings.size())
            throw Damaged("a string index is out of range");
        return token(m_strings[std::size_t(index)]);
    }
    std::string pathText(std::uint64_t slot);

    Value unpack(std::uint64_t rep, int depth);
    Value unpackArray(int type, std::uint64_t offset, bool compressed);
    // The effective list of a list op whose items are 32-bit indices, each turned into a text.
    std::vector<std::string> listOp(std::uint64_t offset, const std::function<std::string(std::uint32_t)>& item);
    Value dictionary(std::uint64_t offset, int depth);
    std::vector<std::string> tokenVector(std::uint64_t offset);

    Layer buildLayer();

    std::string_view m_bytes;
    int m_major = 0, m_minor = 0, m_patch = 0;
    std::vector<std::string> m_tokens;
    std::vector<std::uint32_t> m_strings;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_fields; // name token, value word
    // The field sets end to end, each a run of indices into m_fields closed by 0xFFFFFFFF.
    std::vector<std::uint32_t> m_fieldSets;
    std::vector<PathRecord> m_paths;
    // Texts built so far, by path slot; empty means not built yet or an unfilled slot. buildLayer
    // sizes it, so pathText must not run earlier.
    std::vector<std::string> m_pathTexts;
    std::vector<Spec> m_specs;
    // Nested values unpacked so far: dictionaries can share entries, so a small hostile file
    // could otherwise make the unpacking grow without end.
    std::uint64_t m_nestedValues = 0;
};

// Reads one length-prefixed block and moves offset past it, so consecutive lists can be read by
// calling this in a row. The offset moves for n == 0 too, since an empty list still has its size
// word.
std::vector<std::int32_t> Reader::compressedInts(std::uint64_t& offset, std::uint64_t n)
{
    const auto size = at<std::uint64_t>(offset);
    const std::string_view block = slice(offset + 8, size);
    offset += 8 + size;
    if (n == 0)
        return {};
    // n gives just an upper bound for the encoded size, hence the inexact decompression; for 5
    // integers that is 26 bytes. decodeInts32 throws if too little came out.
    const std::string decoded = decompress(block, encodedBound(n, 4), false);
    return decodeInts32(decoded, n);
}

std::vector<std::int64_t> Reader::compressedInts64(std::uint64_t& offset, std::uint64_t n)
{
    const auto size = at<std::uint64_t>(offset);
    const std::string_view block = slice(offset + 8, size);
    offset += 8 + size;
    if (n == 0)
        return {};
    const std::string decoded = decompress(block, encodedBound(n, 8), false);
    return decodeInts64(decoded, n);
}

void Reader::readTokens(std::uint64_t start)
{
    const auto n = at<std::uint64_t>(start);
    std::string text;
    if (atLeast(4)) {
        const auto uncompressed = at<std::uint64_t>(start + 8);
        const auto compressedSize = at<std::uint64_t>(start + 16);
        text = decompress(slice(start + 24, compressedSize), uncompressed);
    } else {
        const auto size = at<std::uint64_t>(start + 8);
        text = std::string(slice(start + 16, size));
    }
    // Each token takes at least its closing NUL, so a true count cannot exceed the length of the
    // text. This also bounds the reserve below.
    if (n > text.size())
        throw Damaged("the token table holds fewer tokens than it says");
    m_tokens.reserve(std::size_t(n));
    std::size_t from = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::size_t end = text.find('\0', from);
        if (end == std::string::npos)
            throw Damaged("the token table ends early");
        m_tokens.emplace_back(text, from, end - from);
        from = end + 1;
    }
}

void Reader::readStrings(std::uint64_t start)
{
    const auto n = count(start + 8, 4, at<std::uint64_t>(start));
    m_strings.resize(std::size_t(n));
    if (n)
        std::memcpy(m_strings.data(), slice(start + 8, n * 4).data(), std::size_t(n * 4));
    for (std::uint32_t t : m_strings)
        token(t);
}

// A field is a name token paired with the 64-bit word of its value. The values stay packed here,
// and unpack decodes them when buildLayer asks.
void Reader::readFields(std::uint64_t start)
{
    std::uint64_t offset = start;
    if (atLeast(4)) {
        const auto n = at<std::uint64_t>(offset);
        offset += 8;
        // Each field takes a ValueRep of 8 bytes once decompressed; bound by what LZ4 can expand to.
        if (n > (m_bytes.size() + 16) * 255 / 8)
            throw Damaged("the field table is larger than the file can hold");
        const auto names = compressedInts(offset, n);
        const auto repsSize = at<std::uint64_t>(offset);
        const std::string reps = n ? decompress(slice(offset + 8, repsSize), n * 8) : std::string();
        m_fields.reserve(std::size_t(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t rep;
            std::memcpy(&rep, reps.data() + i * 8, 8);
            m_fields.emplace_back(std::uint32_t(names[i]), rep);
        }
    } else {
        const auto n = count(start + 8, 16, at<std::uint64_t>(start));
        for (std::uint64_t i = 0; i < n; ++i)
            m_fields.emplace_back(at<std::uint32_t>(start + 8 + i * 16 + 4), at<std::uint64_t>(start + 8 + i * 16 + 8));
    }
    for (const auto& field : m_fields)
        token(field.first);
}

void Reader::readFieldSets(std::uint64_t start)
{
    const auto n = at<std::uint64_t>(start);
    if (atLeast(4)) {
        std::uint64_t offset = start + 8;
        for (std::int32_t v : compressedInts(offset, n))
            m_fieldSets.push_back(std::uint32_t(v));
    } else {
        count(start + 8, 4, n);
        m_fieldSets.resize(std::size_t(n));
        if (n)
            std::memcpy(m_fieldSets.data(), slice(start + 8, n * 4).data(), std::size_t(n * 4));
    }
    // 0xFFFFFFFF closes a set; anything else must be a field that readFields has loaded.
    // buildLayer relies on this and indexes m_fields without a check.
    for (std::uint32_t f : m_fieldSets)
        if (f != 0xFFFFFFFFu && f >= m_fields.size())
            throw Damaged("a field set names a field that does not exist");
}

// Stores one tree entry below the root. A slot named twice keeps its last record, and such repeats
// can make parent links circular, which pathText guards against.
void Reader::fillPath(std::uint64_t slot, std::int64_t parent, std::int64_t tokenIndex, bool isProperty)
{
    if (slot >= m_paths.size())
        throw Damaged("the path tree names a slot out of range");
    // Called for the range check alone: pathText and buildLayer index m_tokens with this number
    // directly.
    token(std::uint64_t(tokenIndex));
    m_paths[std::size_t(slot)] = PathRecord{parent, std::uint32_t(tokenIndex), isProperty, true};
}

void Reader::readPaths(std::uint64_t start)
{
    const auto numPaths = at<std::uint64_t>(start);
    if (atLeast(4)) {
        const auto numEncoded = at<std::uint64_t>(start + 8);
        if (numEncoded > numPaths)
            throw Damaged("the path tree has more entries than paths");
        // Slots no entry fills stay empty; a table far larger than the file is a lie.
        if (numPaths - numEncoded > m_bytes.size())
            throw Damaged("the path table is larger than the file can hold");
        std::uint64_t offset = start + 16;
        // Three parallel lists, one item per tree entry in depth-first order: the slot to fill,
        // the name token (negated for a property) and the jump that tells where child and sibling
        // are.
        const auto pathSlots = compressedInts(offset, numEncoded);
        const auto elements = compressedInts(offset, numEncoded);
        const auto jumps = compressedInts(offset, numEncoded);
        m_paths.resize(std::size_t(numPaths));
        // Pending sibling subtrees: (entry, parent slot).
        std::vector<std::pair<std::uint64_t, std::int64_t>> pending;
        if (numEncoded)
            pending.emplace_back(0, -1);
        // Wrong jumps can make subtrees overlap, so that the same entries are walked again and
        // again; no more steps than there are entries are allowed.
        std::uint64_t visited = 0;
        while (!pending.empty()) {
            auto [k, parent] = pending.back();
            pending.pop_back();
            while (true) {
                if (k >= numEncoded || ++visited > numEncoded)
                    throw Damaged("the path tree is malformed");
                const std::uint64_t slot = std::uint32_t(pathSlots[k]);
                if (parent < 0 && k == 0) {
                    if (slot >= numPaths)
                        throw Damaged("the path tree names a slot out of range");
                    m_paths[std::size_t(slot)] = PathRecord{-1, 0, false, true};
                } else {
                    // The sign marks properties: -7 is a property named by token 7, while 7 is a
                    // prim or other element with that name.
                    const std::int64_t t = elements[k];
                    fillPath(slot, parent, t < 0 ? -t : t, t < 0);
                }
                // A jump above 0 means a child at k + 1 and a sibling at k + jump; 0 means a
                // sibling only, -1 a child only, anything lower neither. For a root with children
                // A and B, where A has one child, the jumps are -1, 2, -2, -2: A at 1 sets B at 3
                // aside, and A's child at 2 ends the run.
                const std::int32_t jump = jumps[k];
                const bool hasChild = jump > 0 || jump == -1;
                const bool hasSibling = jump >= 0;
                if (hasChild && hasSibling)
                    pending.emplace_back(k + std::uint64_t(jump), parent);
                if (hasChild)
                    parent = std::int64_t(slot);
                if (!hasChild && !hasSibling)
                    break;
                ++k;
            }
        }
        return;
    }
    // Older files: a tree of fixed-size headers, siblings found by absolute offset.
    const std::uint64_t headerSize = m_minor == 0 && m_major == 0 && m_patch > 0 && m_minor < 1 ? 16 : 12;
    count(start + 8, headerSize, numPaths);
    m_paths.resize(std::size_t(numPaths));
    std::vector<std::pair<std::uint64_t, std::int64_t>> pending{{start + 8, -1}};
    std::uint64_t visited = 0;
    while (!pending.empty()) {
        auto [offset, parent] = pending.back();
        pending.pop_back();
        while (true) {
            if (++visited > numPaths)
                throw Damaged("the path tree is malformed");
            const std::uint64_t base = offset + (headerSize == 16 ? 4 : 0);
            const auto slot = at<std::uint32_t>(base);
            const auto element = at<std::uint32_t>(base + 4);
            // Bit 0 means a child follows, bit 1 that there is a sibling, bit 2 that the entry is
            // a property.
            const auto bits = at<std::uint8_t>(base + 8);
            offset += headerSize;
            if (parent < 0) {
                if (slot >= numPaths)
                    throw Damaged("the path tree names a slot out of range");
                m_paths[slot] = PathRecord{-1, 0, false, true};
            } else {
                fillPath(slot, parent, element, bits & 0x04);
            }
            const bool hasChild = bits & 0x01, hasSibling = bits & 0x02;
            if (hasChild && hasSibling) {
                // With both, the sibling's absolute offset stands between this header and the
                // child. For a 12-byte header at 100 it is read at 112, and the child's header at
                // 120.
                pending.emplace_back(at<std::uint64_t>(offset), parent);
                offset += 8;
            }
            if (hasChild)
                parent = slot;
            if (!hasChild && !hasSibling)
                break;
        }
    }
}

void Reader::readSpecs(std::uint64_t start)
{
    const auto n = at<std::uint64_t>(start);
    if (atLeast(4)) {
        std::uint64_t offset = start + 8;
        const auto paths = compressedInts(offset, n);
        const auto sets = compressedInts(offset, n);
        const auto types = compressedInts(offset, n);
        for (std::uint64_t i = 0; i < n; ++i)
            m_specs.push_back(Spec{std::uint32_t(paths[i]), std::uint32_t(sets[i]), std::uint32_t(types[i])});
    } else {
        const std::uint64_t size = (m_major == 0 && m_minor == 0) ? 16 : 12;
        const std::uint64_t skip = size == 16 ? 4 : 0;
        count(start + 8, size, n);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t base = start + 8 + i * size + skip;
            m_specs.push_back(Spec{at<std::uint32_t>(base), at<std::uint32_t>(base + 4), at<std::uint32_t>(base + 8)});
        }
    }
    for (const Spec& spec : m_specs)
        if (spec.path >= m_paths.size() || spec.fieldSet >= m_fieldSets.size())
            throw Damaged("a spec points outside the path or field tables");
}

std::string Reader::pathText(std::uint64_t slot)
{
    if (slot >= m_paths.size())
        throw Damaged("a path index is out of range");
    if (!m_pathTexts[std::size_t(slot)].empty() || !m_paths[std::size_t(slot)].filled)
        return m_pathTexts[std::size_t(slot)];
    // Walk up to the root, then build the texts downwards (no recursion on hostile depth).
    std::vector<std::size_t> chain;
    std::size_t s = std::size_t(slot);
    while (true) {
        // A chain without repeats cannot be longer than the table, so a longer one is a loop.
        if (chain.size() > m_paths.size())
            throw Damaged("the path tree loops");
        chain.push_back(s);
        const PathRecord& record = m_paths[s];
        // Stops early at an ancestor whose text is known; the loop below then joins only what is
        // missing.
        if (record.parent < 0 || !m_pathTexts[s].empty())
            break;
        s = std::size_t(record.parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathRecord& record = m_paths[*it];
        std::string& text = m_pathTexts[*it];
        if (!text.empty())
            continue;
        if (record.parent < 0) {
            text = "/";
            continue;
        }
        const std::string& parent = m_pathTexts[std::size_t(record.parent)];
        const std::string& name = m_tokens[record.token];
        // Below /A a property becomes /A.size, a prim /A/B, and an element that opens with a
        // bracket /A{v=x}. A prim inside the last follows without a slash, as /A{v=x}B, and
        // directly below the root the slash is not doubled.
        if (record.isProperty)
            text = parent + "." + name;
        else if (!name.empty() && (name[0] == '{' || name[0] == '['))
            text = parent + name;
        else if (parent == "/")
            text = "/" + name;
        else if (!parent.empty() && parent.back() == '}')
            text = parent + name;
        else
            text = parent + "/" + name;
    }
    return m_pathTexts[std::size_t(slot)];
}

// Flattens a list op into one list, as if there were no weaker list for it to edit; deleted and
// ordered items are stepped over without being used.
std::vector<std::string> Reader::listOp(std::uint64_t offset, const std::function<std::string(std::uint32_t)>& item)
{
    const auto header = at<std::uint8_t>(offset);
    offset += 1;
    std::vector<std::string> explicitItems, added, prepended, appended;
    // Lists follow in this order whatever their bits: explicit, added, prepended, appended, deleted, ordered.
    const std::pair<int, std::vector<std::string>*> lists[] = {
        {0x02, &explicitItems}, {0x04, &added}, {0x20, &prepended}, {0x40, &appended}, {0x08, nullptr}, {0x10, nullptr}};
    for (const auto& [bit, into] : lists) {
        if (!(header & bit))
            continue;
        const auto n = count(offset + 8, 4, at<std::uint64_t>(offset));
        offset += 8;
        for (std::uint64_t i = 0; i < n; ++i, offset += 4)
            if (into)
                into->push_back(item(at<std::uint32_t>(offset)));
    }
    // Bit 0 makes the list explicit: it is the whole result, even when it is empty.
    if (header & 0x01)
        return explicitItems;
    // Prepended items come first, then added and appended ones not yet present: {A, B}, {B, C} and
    // {A, D} give A, B, C, D.
    std::vector<std::string> effective = prepended;
    for (auto* list : {&added, &appended})
        for (const std::string& item : *list)
            if (std::find(effective.begin(), effective.end(), item) == effective.end())
                effective.push_back(item);
    return effective;
}

Value Reader::dictionary(std::uint64_t offset, int depth)
{
    const auto n = count(offset + 8, 12, at<std::uint64_t>(offset));
    offset += 8;
    Value v;
    v.kind = Value::Kind::dictionary;
    for (std::uint64_t i = 0; i < n; ++i) {
        // The budget covers the whole file, not one dictionary: 1000 bytes allow 64 * 1000 + 4096
        // = 68096 nested values.
        if (++m_nestedValues > 64 * std::uint64_t(m_bytes.size()) + 4096)
            throw Damaged("its values refer to each other without end");
        std::string key = string(at<std::uint32_t>(offset));
        // The nested value: a relative jump over its own out-of-line data to its ValueRep.
        const std::uint64_t position = offset + 4;
        const auto jump = at<std::int64_t>(position);
        // The jump counts from its own position, so less than 8 would land inside the jump word or
        // before it. With the word at 100 and a jump of 8, the value word is at 108 and the next
        // entry at 116.
        if (jump < 8 || std::uint64_t(jump) > m_bytes.size())
            throw Damaged("a dictionary entry points outside the file");
        const std::uint64_t repAt = position + std::uint64_t(jump);
        v.items.push_back(unpack(at<std::uint64_t>(repAt), depth + 1));
        v.keys.push_back(std::move(key));
        offset = repAt + 8;
    }
    return v;
}

std::vector<std::string> Reader::tokenVector(std::uint64_t offset)
{
    const auto n = count(offset + 8, 4, at<std::uint64_t>(offset));
    std::vector<std::string> out;
    for (std::uint64_t i = 0; i < n; ++i)
        out.push_back(token(at<std::uint32_t>(offset + 8 + i * 4)));
    return out;
}

// Reads the element count, then the elements. Texts come as 32-bit indices, numbers as raw
// elements or, for some scalar types, in a compressed form. Numbers end up as doubles in one flat
// list, with tupleSize telling how many belong together.
Value Reader::unpackArray(int type, std::uint64_t offset, bool compressed)
{
    Value v;
    if (!atLeast(5))
        offset += 4; // the rank word, always 1
    std::uint64_t n;
    if (atLeast(7)) { n = at<std::uint64_t>(offset); offset += 8; }
    else { n = at<std::uint32_t>(offset); offset += 4; }

    if (type == Token || type == String || type == AssetPath) {
        count(offset, 4, n);
        v.kind = Value::Kind::list;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto index = at<std::uint32_t>(offset + i * 4);
            Value item;
            item.kind = type == Token ? Value::Kind::token : type == String ? Value::Kind::text : Value::Kind::asset;
            item.text = type == Token ? token(index) : string(index);
            v.items.push_back(std::move(item));
        }
        return v;
    }
    const auto shape = shapeOf(type);
    if (!shape)
        return v;
    v.kind = Value::Kind::numbers;
    v.tupleSize = shape->components;
    const bool isInteger = type == Int || type == UInt || type == Int64 || type == UInt64;
    const bool isReal = type == Half || type == Float || type == Double;
    // Shorter arrays are read as plain data even with the compressed bit set, so 15 Ints are taken
    // below as 60 raw bytes.
    if (compressed && n >= 16 && isInteger) {
        // Each integer takes at least 2 bits of codes; the bound is checked in decoding.
        // Reserved only once decoded: the count itself is not to be trusted.
        if (type == Int64 || type == UInt64) {
            const auto decoded = compressedInts64(offset, n);
            v.numbers.reserve(decoded.size());
            for (std::int64_t x : decoded)
                v.numbers.push_back(type == UInt64 ? double(std::uint64_t(x)) : double(x));
        } else {
            const auto decoded = compressedInts(offset, n);
            v.numbers.reserve(decoded.size());
            for (std::int32_t x : decoded)
                v.numbers.push_back(type == UInt ? double(std::uint32_t(x)) : double(x));
        }
        return v;
    }
    if (compressed && n >= 16 && isReal) {
        const auto code = at<std::uint8_t>(offset);
        offset += 1;
        // Code i holds whole numbers as compressed integers. Code t holds a table of values and
        // one index into it per element, so a table of 0.5 and 2 with indices starting 1, 0, 1
        // gives 2, 0.5, 2 and so on.
        if (code == 'i') {
            for (std::int32_t x : compressedInts(offset, n))
                v.numbers.push_back(x);
        } else if (code == 't') {
            const auto lutSize = count(offset + 4, std::uint64_t(shape->width), at<std::uint32_t>(offset));
            std::vector<double> lut;
            for (std::uint64_t i = 0; i < lutSize; ++i)
                lut.push_back(component(slice(offset + 4 + i * shape->width, shape->width).data(), *shape));
            offset += 4 + lutSize * shape->width;
            for (std::int32_t x : compressedInts(offset, n)) {
                if (std::uint32_t(x) >= lut.size())
                    throw Damaged("a lookup index is out of range");
                v.numbers.push_back(lut[std::uint32_t(x)]);
            }
        } else {
            throw Damaged("a compressed array has an unknown encoding");
        }
        return v;
    }
    const std::uint64_t elementSize = std::uint64_t(shape->components) * shape->width;
    // Checked before the products are formed, so n * elementSize cannot overflow. Two Vec3f take 2
    // * 12 = 24 bytes and give 6 numbers.
    count(offset, elementSize, n);
    const std::string_view raw = slice(offset, n * elementSize);
    v.numbers.resize(std::size_t(n * shape->components));
    if (shape->kind == 'f' && shape->width == 4) { // points, normals, coordinates: the bulk of a mesh
        for (std::size_t i = 0; i < v.numbers.size(); ++i) {
            float f;
            std::memcpy(&f, raw.data() + i * 4, 4);
            v.numbers[i] = f;
        }
    } else {
        for (std::size_t i = 0; i < v.numbers.size(); ++i)
            v.numbers[i] = component(raw.data() + i * shape->width, *shape);
    }
    if (type == Quatd || type == Quatf || type == Quath)
        realFirst(v.numbers, 0);
    return v;
}

// Decodes a value word. Bit 63 marks an array, 62 a value held in the word itself, 61 compression;
// bits 48 to 55 give the type and the low 48 bits the payload, which is a file offset or the
// inlined value. 0x400B000000000005 is inlined, type 11 (Token), payload 5: the text of token 5.
Value Reader::unpack(std::uint64_t rep, int depth)
{
    // Dictionaries and time samples call back into this function one level deeper, so this bounds
    // the recursion.
    if (depth > 32)
        throw Damaged("values nest too deeply");
    const bool isArray = rep >> 63;
    const bool isInlined = (rep >> 62) & 1;
    const bool isCompressed = (rep >> 61) & 1;
    const int type = int((rep >> 48) & 0xFF);
    const std::uint64_t payload = rep & 0xFFFFFFFFFFFFull;
    const std::uint32_t low = std::uint32_t(payload);
    Value v;

    if (isArray) {
        // Payload 0 stands for an empty array. It cannot be an offset, since the file's signature
        // is there.
        if (payload == 0) {
            v.kind = Value::Kind::numbers;
            if (type == Token || type == String || type == AssetPath)
                v.kind = Value::Kind::list;
            return v;
        }
        return unpackArray(type, payload, isCompressed);
    }
    switch (type) {
    case Token: v.kind = Value::Kind::token; v.text = token(low); return v;
    case String: v.kind = Value::Kind::text; v.text = string(low); return v;
    case AssetPath:
        v.kind = Value::Kind::asset;
        v.text = isInlined ? token(low) : string(at<std::uint32_t>(payload));
        return v;
    case Specifier: case Variability:
        v.kind = Value::Kind::number; v.number = low; return v;
    case ValueBlock: return v;
    case TokenVector: {
        v.kind = Value::Kind::list;
        for (std::string& t : tokenVector(payload)) {
            Value item;
            item.kind = Value::Kind::token;
            item.text = std::move(t);
            v.items.push_back(std::move(item));
        }
        return v;
    }
    case PathListOp: case TokenListOp: case StringListOp: {
        v.kind = Value::Kind::list;
        // The type picks the table an index refers to. Paths are built through pathText, so
        // m_pathTexts must be sized before a path list is unpacked.
        const auto text = [&](std::uint32_t index) {
            return type == PathListOp ? pathText(index) : type == TokenListOp ? token(index) : string(index);
        };
        for (std::string& p : listOp(payload, text)) {
            Value item;
            item.kind = type == PathListOp ? Value::Kind::path : type == TokenListOp ? Value::Kind::token : Value::Kind::text;
            item.text = std::move(p);
            v.items.push_back(std::move(item));
        }
        return v;
    }
    case Dictionary:
        if (payload == 0) { // the empty dictionary is inlined
            v.kind = Value::Kind::dictionary;
            return v;
        }
        return dictionary(payload, depth);
    case DoubleVector: {
        const auto n = count(payload + 8, 8, at<std::uint64_t>(payload));
        v.kind = Value::Kind::numbers;
        for (std::uint64_t i = 0; i < n; ++i)
            v.numbers.push_back(at<double>(payload + 8 + i * 8));
        return v;
    }
    case TimeSamples: {
        // The default of an animated attribute is its first sample.
        const auto timesOffset = payload + std::uint64_t(at<std::int64_t>(payload));
        (void)timesOffset;
        // Both jumps count from where they are stored. With payload 200 and a first jump of 40,
        // the value word of the times is at 240 and q is 248; a jump of 8 there leads to the
        // sample count at 256 and the first sample's word at 264.
        const std::uint64_t q = payload + std::uint64_t(at<std::int64_t>(payload)) + 8;
        const std::uint64_t values = q + std::uint64_t(at<std::int64_t>(q));
        const auto n = count(values + 8, 8, at<std::uint64_t>(values));
        if (n == 0)
            return v;
        return unpack(at<std::uint64_t>(values + 8), depth + 1);
    }
    default: break;
    }
    const auto shape = shapeOf(type);
    if (!shape)
        return v; // unknown or unneeded types are skipped
    v.kind = shape->components == 1 ? Value::Kind::number : Value::Kind::numbers;
    v.tupleSize = shape->components;
    std::vector<double> numbers;
    if (isInlined) {
        if (shape->components == 1) {
            // An inlined value has 32 bits, so 8-byte types are stored narrowed: doubles as
            // floats, Int64 as a 32-bit integer whose sign is kept. They must be handled before
            // the last case, where component may read no more than the 4 bytes of low.
            if (type == Double || type == TimeCode) { float f; std::memcpy(&f, &low, 4); numbers.push_back(f); }
            else if (type == Int64) numbers.push_back(std::int32_t(low));
            else if (type == UInt64) numbers.push_back(low);
            else if (type == Half) numbers.push_back(halfToDouble(std::uint16_t(low)));
            else if (type == Bool || type == UChar) numbers.push_back(low & 0xFF);
            else numbers.push_back(component(reinterpret_cast<const char*>(&low), *shape));
        } else if (type == Vec2h) {
            numbers = {halfToDouble(std::uint16_t(low)), halfToDouble(std::uint16_t(low >> 16))};
        } else if (type == Matrix2d || type == Matrix3d || type == Matrix4d) {
            const int side = type == Matrix2d ? 2 : type == Matrix3d ? 3 : 4;
            // An inlined matrix holds just its diagonal, one signed byte per entry: 0x01010101 is
            // the 4 by 4 identity, with ones at places 0, 5, 10 and 15.
            numbers.assign(std::size_t(side * side), 0.0);
            for (int i = 0; i < side; ++i)
                numbers[std::size_t(i * side + i)] = std::int8_t(low >> (8 * i));
        } else {
            // Components that are small whole numbers take a signed byte each, lowest first:
            // 0x00FF0000 is (0, 0, -1) for a Vec3f.
            for (int i = 0; i < shape->components && i < 4; ++i)
                numbers.push_back(std::int8_t(low >> (8 * i)));
        }
    } else {
        const std::string_view raw = slice(payload, std::uint64_t(shape->components) * shape->width);
        for (int i = 0; i < shape->components; ++i)
            numbers.push_back(component(raw.data() + i * shape->width, *shape));
        if (type == Quatd || type == Quatf || type == Quath)
            realFirst(numbers, 0);
    }
    if (shape->components == 1)
        v.number = numbers.empty() ? 0.0 : numbers.front();
    else
        v.numbers = std::move(numbers);
    return v;
}

// Joins the tables: collects the fields of each spec, lists specs under their parents, then fills
// the prim tree from the pseudo-root down. A prim or property whose parent has no spec is not
// reached and is left out.
Layer Reader::buildLayer()
{
    m_pathTexts.assign(m_paths.size(), std::string());
    // Fields of each spec, by path slot.
    struct Entry { const Spec* spec; std::map<std::string, std::uint64_t> fields; };
    std::map<std::uint32_t, Entry> bySlot;
    for (const Spec& spec : m_specs) {
        if (bySlot.count(spec.path) || !m_paths[spec.path].filled)
            continue; // a repeated or empty path is dropped
        Entry entry{&spec, {}};
        // A run ends at its marker or at the end of the table, and a repeated name keeps its last
        // value. With 2, 5, marker, 7, marker, a spec starting at 3 gets field 7 alone.
        for (std::size_t i = spec.fieldSet; i < m_fieldSets.size() && m_fieldSets[i] != 0xFFFFFFFFu; ++i)
            entry.fields[token(m_fields[m_fieldSets[i]].first)] = m_fields[m_fieldSets[i]].second;
        bySlot.emplace(spec.path, std::move(entry));
    }
    auto field = [&](const Entry& entry, const char* name) -> std::optional<Value> {
        const auto found = entry.fields.find(name);
        if (found == entry.fields.end())
            return std::nullopt;
        return unpack(found->second, 0);
    };
    // Fields that are read by name below or dropped; the others land in metadata. A name read
    // below but missing here would show up in both places.
    static const std::set<std::string> kStructural{"specifier", "typeName", "primChildren", "properties", "default",
                                                   "timeSamples", "targetPaths", "connectionPaths", "variability",
                                                   "custom", "targetChildren", "connectionChildren"};

    // Children of each prim slot, in spec order; primChildren reorders them where present.
    std::map<std::int64_t, std::vector<std::uint32_t>> primChildren, properties;
    // The map walks slots in ascending number, and that becomes the children's first order.
    // Entries at the top have no parent to be listed under.
    for (const auto& [slot, entry] : bySlot) {
        const PathRecord& record = m_paths[slot];
        if (record.parent < 0)
            continue;
        if (entry.spec->type == Prim_)
            primChildren[record.parent].push_back(slot);
        else if (entry.spec->type == Attribute || entry.spec->type == Relationship)
            properties[record.parent].push_back(slot);
    }

    Layer layer;
    std::function<void(std::uint32_t, Prim&, int)> fill = [&](std::uint32_t slot, Prim& prim, int depth) {
        if (depth > 256)
            throw Damaged("prims nest too deeply");
        const Entry& entry = bySlot.at(slot);
        prim.name = m_tokens[m_paths[slot].token];
        const auto specifier = field(entry, "specifier");
        // A prim without specifier is an over. The stored number is checked before it is
        // used: any value but the three a specifier can take (a float far out of the range
        // of int among them) makes the file damaged.
        double s = 1;
        if (specifier) {
            s = specifier->number;
            if (specifier->kind != Value::Kind::number || !(s == 0 || s == 1 || s == 2))
                throw Damaged("a prim's specifier is none of def, over and class");
        }
        prim.specifier = s == 0 ? "def" : s == 2 ? "class" : "over";
        if (const auto type = field(entry, "typeName"))
            prim.typeName = type->text;
        for (const auto& [name, rep] : entry.fields)
            if (!kStructural.count(name))
                prim.metadata[name] = unpack(rep, 0);
        for (std::uint32_t p : properties[slot]) {
            const Entry& pe = bySlot.at(p);
            Property property;
            if (pe.spec->type == Relationship)
                property.typeName = "rel";
            else if (const auto type = field(pe, "typeName"))
                property.typeName = type->text;
            // A default beats time samples; samples are used when the default is absent or holds
            // no value.
            if (auto value = field(pe, "default"); value && value->kind != Value::Kind::none)
                property.value = std::move(*value);
            else if (auto sampled = field(pe, "timeSamples"))
                property.value = std::move(*sampled);
            for (const char* key : {"targetPaths", "connectionPaths"})
                if (auto list = field(pe, key))
                    for (const Value& item : list->items)
                        property.targets.push_back(item.text);
            for (const auto& [name, rep] : pe.fields)
                if (!kStructural.count(name))
                    property.metadata[name] = unpack(rep, 0);
            prim.properties[m_tokens[m_paths[p].token]] = std::move(property);
        }
        std::vector<std::uint32_t> children = primChildren[slot];
        if (const auto order = field(entry, "primChildren")) {
            std::vector<std::uint32_t> ordered;
            // With children A, B, C by slot and the order C, A the result is C, A, B: named ones
            // first, the rest after them, so none is lost. The find keeps a name listed twice from
            // adding its prim twice.
            for (const Value& name : order->items)
                for (std::uint32_t c : children)
                    if (m_tokens[m_paths[c].token] == name.text && std::find(ordered.begin(), ordered.end(), c) == ordered.end())
                        ordered.push_back(c);
            for (std::uint32_t c : children)
                if (std::find(ordered.begin(), ordered.end(), c) == ordered.end())
                    ordered.push_back(c);
            children = std::move(ordered);
        }
        for (std::uint32_t c : children) {
            Prim child;
            fill(c, child, depth + 1);
            prim.children.push_back(std::move(child));
        }
    };

    // The pseudo-root stands for the layer: its metadata and children are taken over, its own name
    // and specifier dropped. A file without one gives an empty layer, not an error.
    for (const auto& [slot, entry] : bySlot) {
        if (entry.spec->type != PseudoRoot)
            continue;
        Prim root;
        fill(slot, root, 0);
        layer.metadata = std::move(root.metadata);
        layer.prims = std::move(root.children);
        break;
    }
    return layer;
}

Layer Reader::read(Summary* summary)
{
    // The length test comes first so that the version bytes and the offset at 16 can be read.
    if (m_bytes.size() < 88 || !isCrate(m_bytes))
        throw Damaged("the file is cut short");
    m_major = static_cast<unsigned char>(m_bytes[8]);
    m_minor = static_cast<unsigned char>(m_bytes[9]);
    m_patch = static_cast<unsigned char>(m_bytes[10]);
    if (m_major != 0 || m_minor > 11)
        throw Damaged("it is a newer version of the binary form");
    const auto tocOffset = at<std::uint64_t>(16);
    if (tocOffset >= m_bytes.size())
        throw Damaged("the file is cut short");
    const auto sections = count(tocOffset + 8, 32, at<std::uint64_t>(tocOffset));
    std::map<std::string, std::uint64_t> starts;
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::string_view record = slice(tocOffset + 8 + i * 32, 32);
        const std::string name(record.data(), strnlen(record.data(), 16));
        const auto start = at<std::uint64_t>(tocOffset + 8 + i * 32 + 16);
        const auto size = at<std::uint64_t>(tocOffset + 8 + i * 32 + 24);
        // Called for the check alone: the whole section must lie in the file.
        slice(start, size);
        // emplace keeps the first of two sections with the same name.
        starts.emplace(name, start);
    }
    for (const char* name : {"TOKENS", "STRINGS", "FIELDS", "FIELDSETS", "PATHS", "SPECS"})
        if (!starts.count(name))
            throw Damaged(std::string("it has no ") + name + " section");
    // The order matters: strings, fields and paths check against tokens, field sets against
    // fields, and specs against paths and field sets.
    readTokens(starts["TOKENS"]);
    readStrings(starts["STRINGS"]);
    readFields(starts["FIELDS"]);
    readFieldSets(starts["FIELDSETS"]);
    readPaths(starts["PATHS"]);
    readSpecs(starts["SPECS"]);
    // Filled before the tree is built, so the counts are there even if buildLayer throws.
    if (summary)
        *summary = Summary{m_major, m_minor, m_patch, m_tokens.size(), m_strings.size(), m_fields.size(),
                           m_fieldSets.size(), m_paths.size(), m_specs.size()};
    return buildLayer();
}

} // namespace

bool isCrate(std::string_view bytes)
{
    // substr shortens to what is there, so input under 8 bytes compares unequal instead of
    // throwing.
    return bytes.substr(0, 8) == "PXR-USDC";
}

// Turns the failures caught below into nullopt and a phrase that can follow a subject, such as: is
// damaged (the token table ends early). Both error and summary may be null.
std::optional<Usda::Layer> read(std::string_view bytes, std::string* error, Summary* summary)
{
    try {
        return Reader(bytes).read(summary);
    } catch (const Damaged& damaged) {
        if (error)
            *error = std::string("is damaged (") + damaged.what() + ")";
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "is too large to read";
    } catch (const std::logic_error&) { // out_of_range, length_error
        if (error)
            *error = "is damaged (a record refers to nothing)";
    }
    return std::nullopt;
}

} // namespace sculptory::scene::detail::Crate
