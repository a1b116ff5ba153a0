#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the import library read from a model file, as plain records with no pointer into the
// library, so that the forked parse (IsolatedRun.h) can hand it back as bytes and the
// application builds its scene without parsing the file again. Only what the scene takes is
// kept: geometry, the material slots plain formats describe, embedded textures and the
// node tree.
namespace sculptory::scene::detail {

struct ImportedMesh {
    std::string name;
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex, or empty
    std::vector<std::vector<float>> texcoordSets; // 2 per vertex each, v counted from the image's top row
    std::vector<float> colors;    // 4 per vertex as the file stores them (sRGB), or empty
    std::vector<std::uint32_t> triangles, lines, points; // indices below the vertex count
    std::uint32_t material = 0;
};

struct ImportedMaterial {
    std::optional<std::string> name;
    std::optional<std::array<float, 3>> diffuse;
    std::optional<std::array<float, 3>> emissive;
    std::optional<float> opacity;
    std::string diffuseTexture; // a file name, "*N" for embedded texture N, or empty
    std::string normalTexture;
};

struct ImportedNode {
    std::string name;
    std::array<float, 16> transform{}; // rows first
    std::vector<std::uint32_t> meshes;
    std::vector<std::uint32_t> children; // indices of later nodes
};

struct ImportedScene {
    std::vector<ImportedNode> nodes; // node 0 is the root
    std::vector<ImportedMesh> meshes;
    std::vector<ImportedMaterial> materials;
    std::vector<std::string> embeddedTextures; // encoded image bytes; empty for raw pixel ones
};

std::string encode(const ImportedScene& scene);
// The scene the bytes hold, or nothing when they are cut short or refer past their own
// records (every index is checked, so the builder can trust them).
std::optional<ImportedScene> decode(const std::string& bytes);

} // namespace sculptory::scene::detail
