#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace sculptory::core {

// Statistics of a finished model.
struct MeshStats {
    std::int64_t triangles = 0;
    std::int64_t textureSize = 0; // texture edge in pixels; below 1 means no texture
    std::int64_t fileSizeBytes = 0;

    // One line such as "123.5k tris · 2K textures · 4.4 MB".
    QString summary() const;

    nlohmann::json toJson() const;
    // All three keys are required integers; anything else gives no value.
    static std::optional<MeshStats> fromJson(const nlohmann::json& json);

    friend bool operator==(const MeshStats&, const MeshStats&) = default;
};

} // namespace sculptory::core
