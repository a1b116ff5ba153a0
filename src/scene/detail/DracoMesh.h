#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Draco's decoder lives in a plug-in (src/scene/plugin/DracoDecode.cpp), loaded the first
// time a file holds a Draco-compressed mesh: the library is large, and every program that
// reads models would otherwise map and relocate it at each start for files that rarely use it.
// Only standard types cross between the module and the plug-in.
namespace sculptory::scene::detail {

// One attribute the glTF primitive asks of the compressed mesh.
struct DracoAttributeRequest {
    std::string name;     // the glTF attribute name ("POSITION", "TEXCOORD_0", ...)
    int uniqueId = -1;    // Draco's id of the attribute
    bool normalized = false; // the accessor's word: integer data stands for 0..1 (or −1..1)
};

// One Draco-compressed primitive, decoded: each attribute found with its values as packed
// floats and its component count (1 to 4; others are left out), and the triangle indices.
struct DracoPrimitive {
    struct Attribute {
        std::vector<float> values;
        int components = 0;
    };
    std::map<std::string, Attribute> attributes;
    std::vector<std::uint32_t> indices;
    std::int64_t vertexCount = 0;
};

// The plug-in's one entry, found by kDecodeDracoSymbol: decodes `size` bytes into `out`;
// false when the data is damaged.
using DecodeDracoMesh = bool (*)(const unsigned char* data, std::size_t size,
                                 const std::vector<DracoAttributeRequest>& attributes, DracoPrimitive* out);
inline constexpr char kDecodeDracoSymbol[] = "sculptoryDecodeDracoMesh";

// The entry, the plug-in loaded on the first call; null when it cannot be loaded, with the
// loader's reason in `why`.
DecodeDracoMesh dracoDecoder(std::string* why = nullptr);

} // namespace sculptory::scene::detail
