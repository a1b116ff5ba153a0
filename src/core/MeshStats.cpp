/*
 * Formats a model's statistics as one line and converts them to and from JSON, where both
 * directions must use the same three keys.
 */
#include "core/MeshStats.h"

#include "core/Formatting.h"
#include "core/JsonFields.h"

namespace sculptory::core {

QString MeshStats::summary() const
{
    // 999 gives "999 tris", 1000 gives "1.0k tris" and 123456 gives "123.5k tris".
    QString text = triangles < 1000 ? QStringLiteral("%1 tris").arg(triangles)
                                    : QString::asprintf("%.1fk tris", double(triangles) / 1000.0);
    text += QStringLiteral(" \u00B7 ");
    // The shift divides by 1024, so an edge of 2048 gives "2K".
    if (textureSize >= 1)
        text += QStringLiteral("%1K textures \u00B7 ").arg(textureSize >> 10);
    text += formatByteCount(fileSizeBytes);
    return text;
}

nlohmann::json MeshStats::toJson() const
{
    return {{"triangles", triangles}, {"textureSize", textureSize}, {"fileSizeBytes", fileSizeBytes}};
}

std::optional<MeshStats> MeshStats::fromJson(const nlohmann::json& json)
{
    JsonFieldReader reader(json);
    MeshStats stats;
    stats.triangles = reader.requiredInteger("triangles");
    stats.textureSize = reader.requiredInteger("textureSize");
    stats.fileSizeBytes = reader.requiredInteger("fileSizeBytes");
    // One check after the three reads covers them all, so partly read statistics are never
    // returned.
    if (!reader.ok())
        return std::nullopt;
    return stats;
}

} // namespace sculptory::core
