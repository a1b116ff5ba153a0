/*
 * Turns a mesh held in flat arrays into the bytes of a one-mesh USD layer, returned as a string.
 * Value data goes out first, right behind a reserved header, while tables of tokens, paths,
 * fields, field sets and specs grow in memory; a field refers to its value by a 64-bit word that
 * holds either the value itself or its file offset. The tables then follow as named sections, and
 * last a table of contents whose position is patched into the header. The order matters: offsets
 * are read from the output's current length, and a token added after the token section is written
 * would be lost.
 */
#pragma once

// Writes one mesh as a binary USD layer (crate 0.8.0, the version phones and most tools
// write) for the benchmarks: LZ4-compressed structural sections, integer arrays in the
// delta coding, float arrays raw. Only what a mesh prim needs; no deduplication of values.

#include <lz4.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace sculptory::bench {

// The arrays are written as given. Faces may have any number of corners: counts {3, 4} take seven
// indices. Normals and st are labelled with "vertex" interpolation, which is why they need one
// entry per point.
struct CrateMesh {
    std::string name;
    std::vector<float> points;  // x y z
    std::vector<float> normals; // x y z per point
    std::vector<float> st;      // u v per point
    std::vector<std::int32_t> faceVertexCounts;
    std::vector<std::int32_t> faceVertexIndices;
};

// Use a fresh writer for each layer: write() fills the tables below and does not clear them.
class CrateLayerWriter {
public:
    std::string write(const CrateMesh& mesh)
    {
        // The header's 88 bytes must be in place before any value is appended, because stored
        // offsets count from the start of the output. Bytes 16 to 23 stay zero until the table of
        // contents has a position.
        m_out.assign(88, '\0');
        m_out.replace(0, 8, "PXR-USDC");
        m_out[9] = 8; // version 0.8.0

        // Prims and their fields.
        const std::uint32_t root = path(-1, 0, false); // element ignored for the root
        // The mesh name is interned first and so gets token 0. Properties are marked by a negative
        // element, a sign that index 0 could not carry, so their names must come later.
        const std::uint32_t prim = path(0, token(mesh.name), false);
        spec(root, 7, {{"upAxis", inlinedToken("Y")}, {"metersPerUnit", inlinedDouble(1.0)},
                       {"defaultPrim", inlinedToken(mesh.name)}, {"primChildren", tokenVector({mesh.name})}});
        spec(prim, 6, {{"specifier", rep(42, false, true, false, 0)}, {"typeName", inlinedToken("Mesh")}});
        // ints() and floats() append their data while the arguments are evaluated, so the word
        // each attribute receives already points at written bytes.
        attribute(prim, "faceVertexCounts", "int[]", ints(mesh.faceVertexCounts), {});
        attribute(prim, "faceVertexIndices", "int[]", ints(mesh.faceVertexIndices), {});
        attribute(prim, "normals", "normal3f[]", floats(24, mesh.normals, 3), {{"interpolation", inlinedToken("vertex")}});
        attribute(prim, "points", "point3f[]", floats(24, mesh.points, 3), {});
        attribute(prim, "primvars:st", "texCoord2f[]", floats(20, mesh.st, 2), {{"interpolation", inlinedToken("vertex")}});

        // The structural sections, then the table of contents.
        std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> sections;
        auto section = [&](const char* name, auto&& body) {
            const std::uint64_t start = m_out.size();
            body();
            sections.push_back({name, {start, m_out.size() - start}});
        };
        section("TOKENS", [&] {
            std::string text;
            for (const std::string& t : m_tokens)
                text += t + '\0';
            const std::string packed = compress(text);
            put<std::uint64_t>(m_tokens.size());
            // A raw LZ4 block does not record its uncompressed length, so that is stored ahead of
            // the packed size.
            put<std::uint64_t>(text.size());
            put<std::uint64_t>(packed.size());
            m_out += packed;
        });
        section("STRINGS", [&] { put<std::uint64_t>(0); });
        section("FIELDS", [&] {
            std::vector<std::int32_t> names;
            std::string reps;
            for (const auto& [name, value] : m_fields) {
                names.push_back(std::int32_t(name));
                reps.append(reinterpret_cast<const char*>(&value), 8);
            }
            put<std::uint64_t>(m_fields.size());
            compressedInts(names);
            const std::string packed = compress(reps);
            put<std::uint64_t>(packed.size());
            m_out += packed;
        });
        section("FIELDSETS", [&] {
            put<std::uint64_t>(m_fieldSets.size());
            compressedInts(m_fieldSets);
        });
        section("PATHS", [&] {
            // Depth-first: the root, the prim, then its properties as siblings.
            std::vector<std::int32_t> slots, elements, jumps;
            for (std::uint32_t i = 0; i < m_paths.size(); ++i) {
                slots.push_back(std::int32_t(i));
                elements.push_back(m_paths[i].element);
                const bool last = i + 1 == m_paths.size();
                // With five attributes there are seven paths and the jumps are -1, -1, 0, 0, 0, 0,
                // -2. This relies on slot 0 being the root, slot 1 the prim and all later slots
                // its attributes.
                jumps.push_back(i < 2 ? -1 : last ? -2 : 0); // -1 child only, 0 sibling only, -2 leaf
            }
            put<std::uint64_t>(m_paths.size());
            put<std::uint64_t>(m_paths.size());
            compressedInts(slots);
            compressedInts(elements);
            compressedInts(jumps);
        });
        section("SPECS", [&] {
            std::vector<std::int32_t> paths, sets, types;
            for (const auto& s : m_specs) {
                paths.push_back(std::int32_t(s[0]));
                sets.push_back(std::int32_t(s[1]));
                types.push_back(std::int32_t(s[2]));
            }
            put<std::uint64_t>(m_specs.size());
            compressedInts(paths);
            compressedInts(sets);
            compressedInts(types);
        });
        const std::uint64_t toc = m_out.size();
        put<std::uint64_t>(sections.size());
        for (const auto& [name, range] : sections) {
            // An entry takes 32 bytes: the name padded with zeros to 16, then start and size. The
            // longest name, FIELDSETS, has 9 characters and fits.
            char record[16] = {};
            std::memcpy(record, name.data(), name.size());
            m_out.append(record, 16);
            put<std::uint64_t>(range.first);
            put<std::uint64_t>(range.second);
        }
        std::memcpy(m_out.data() + 16, &toc, 8);
        return std::move(m_out);
    }

private:
    struct PathEntry {
        std::int32_t parent;
        std::int32_t element; // token index, negative for a property
    };

    // Copies the value's bytes in host order. Callers spell out T because it fixes the width
    // written.
    template <typename T>
    void put(T value)
    {
        m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    // Packs a value word: three flag bits at the top, the type from bit 48, and a 48-bit payload
    // that is the value when inlined and a file offset otherwise. Inlined token 3 gives
    // 0x400B000000000003.
    static std::uint64_t rep(int type, bool array, bool inlined, bool compressed, std::uint64_t payload)
    {
        return (std::uint64_t(array) << 63) | (std::uint64_t(inlined) << 62) | (std::uint64_t(compressed) << 61) |
               (std::uint64_t(type) << 48) | (payload & 0xFFFFFFFFFFFFull);
    }

    std::uint32_t token(const std::string& text)
    {
        // The current count is offered as the new index; when the text is already known, emplace
        // changes nothing and the earlier index is returned.
        const auto [it, added] = m_tokenIndex.emplace(text, std::uint32_t(m_tokens.size()));
        if (added)
            m_tokens.push_back(text);
        return it->second;
    }
    std::uint64_t inlinedToken(const std::string& text) { return rep(11, false, true, false, token(text)); }
    static std::uint64_t inlinedDouble(double value)
    {
        // The argument must be exactly representable as a float, or it would be rounded. 1.0
        // becomes the payload 0x3F800000.
        const float f = float(value); // doubles that are exact floats are inlined as floats
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return rep(9, false, true, false, bits);
    }
    std::uint64_t tokenVector(const std::vector<std::string>& items)
    {
        // token() touches only the token tables, not the output, so the count and the indices stay
        // contiguous from this offset.
        const std::uint64_t at = m_out.size();
        put<std::uint64_t>(items.size());
        for (const std::string& item : items)
            put<std::uint32_t>(token(item));
        return rep(41, false, false, false, at);
    }
    std::uint64_t floats(int type, const std::vector<float>& values, int components)
    {
        // Pads so that the count starts on an 8-byte boundary; the offset must be taken after the
        // padding.
        while (m_out.size() % 8)
            m_out += '\0';
        const std::uint64_t at = m_out.size();
        // The count is in elements, not floats: 12 floats of 3 components are 4 elements.
        put<std::uint64_t>(values.size() / components);
        m_out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
        return rep(type, true, false, false, at);
    }
    std::uint64_t ints(const std::vector<std::int32_t>& values)
    {
        const std::uint64_t at = m_out.size();
        put<std::uint64_t>(values.size());
        compressedInts(values);
        return rep(3, true, false, true, at);
    }

    std::uint32_t path(std::int32_t parent, std::uint32_t element, bool property)
    {
        m_paths.push_back({parent, property ? -std::int32_t(element) : std::int32_t(element)});
        return std::uint32_t(m_paths.size() - 1);
    }
    void spec(std::uint32_t slot, int type, const std::vector<std::pair<std::string, std::uint64_t>>& fields)
    {
        // A spec stores where its run of field indices starts, and -1 ends the run. The root's
        // four fields give 0, 1, 2, 3, -1, so the prim's run starts at 5 and the first attribute's
        // at 8.
        m_specs.push_back({slot, std::uint32_t(m_fieldSets.size()), std::uint32_t(type)});
        for (const auto& [name, value] : fields) {
            m_fieldSets.push_back(std::int32_t(m_fields.size()));
            m_fields.emplace_back(token(name), value);
        }
        m_fieldSets.push_back(-1);
    }
    void attribute(std::uint32_t prim, const std::string& name, const std::string& typeName, std::uint64_t value,
                   std::vector<std::pair<std::string, std::uint64_t>> metadata)
    {
        const std::uint32_t slot = path(std::int32_t(prim), token(name), true);
        metadata.insert(metadata.begin(), {{"typeName", inlinedToken(typeName)}, {"default", value}});
        spec(slot, 1, metadata);
    }

    // LZ4 block inside the chunk wrapper (one chunk: a leading zero byte).
    static std::string compress(const std::string& data)
    {
        // The buffer has LZ4's worst-case size plus the leading byte, so incompressible data still
        // fits.
        std::string packed(std::size_t(LZ4_compressBound(int(data.size()))) + 1, '\0');
        const int n = LZ4_compress_default(data.data(), packed.data() + 1, int(data.size()), int(packed.size() - 1));
        packed.resize(std::size_t(n) + 1);
        return packed;
    }

    // The delta coding: the most common difference, two-bit codes, then the differences that
    // differ from it as 8-, 16- or 32-bit integers; the whole compressed, size first.
    void compressedInts(const std::vector<std::int32_t>& values)
    {
        // For {3, 3, 3, 3} the differences are 3, 0, 0, 0 and the common one is 0. The codes fill
        // one byte, 0x01, followed by the single byte 3: six bytes with the 4-byte common value,
        // before LZ4.
        std::unordered_map<std::int32_t, std::size_t> tally;
        std::vector<std::int32_t> deltas(values.size());
        std::int32_t previous = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Subtracting as unsigned wraps, where a signed difference could overflow.
            deltas[i] = std::int32_t(std::uint32_t(values[i]) - std::uint32_t(previous));
            previous = values[i];
            ++tally[deltas[i]];
        }
        std::int32_t common = 0;
        std::size_t best = 0;
        // Ties go to the smaller difference, so the result does not depend on the hash map's
        // iteration order.
        for (const auto& [delta, n] : tally)
            if (n > best || (n == best && delta < common)) {
                common = delta;
                best = n;
            }
        std::string encoded(reinterpret_cast<const char*>(&common), 4);
        // Two bits per value, rounded up to whole bytes: five values need two.
        std::string codes((values.size() * 2 + 7) / 8, '\0'), rest;
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            const std::int32_t d = deltas[i];
            int code = 3;
            if (d == common) {
                code = 0;
            } else if (d >= INT8_MIN && d <= INT8_MAX) {
                code = 1;
                rest += char(std::int8_t(d));
            } else if (d >= INT16_MIN && d <= INT16_MAX) {
                code = 2;
                const std::int16_t v = std::int16_t(d);
                rest.append(reinterpret_cast<const char*>(&v), 2);
            } else {
                rest.append(reinterpret_cast<const char*>(&d), 4);
            }
            // Four codes share a byte, lowest bits first: value 5 lands in byte 1, shifted by 2.
            codes[i / 4] = char(codes[i / 4] | (code << (2 * (i % 4))));
        }
        const std::string packed = compress(encoded + codes + rest);
        put<std::uint64_t>(packed.size());
        m_out += packed;
    }

    std::string m_out;
    std::vector<std::string> m_tokens;
    std::map<std::string, std::uint32_t> m_tokenIndex;
    // Name token and value word; the position in this list is the index that field sets hold.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_fields;
    std::vector<std::int32_t> m_fieldSets;
    std::vector<PathEntry> m_paths;
    // Path slot, start of the run in m_fieldSets, and spec type.
    std::vector<std::array<std::uint32_t, 3>> m_specs;
};

} // namespace sculptory::bench
