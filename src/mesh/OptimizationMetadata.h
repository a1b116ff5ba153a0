#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sculptory::mesh {

// The record of one model version, stored as "optimization.json" in its version folder.
// The fields are named as the file's keys. Every writer (smart optimiser, box crop,
// retopology) fills all twelve; readers require all twelve and ignore further keys.
struct OptimizationMetadata {
    QString source_model;                      // file name of the model the version was made from
    QString created_at;                        // ISO 8601, UTC, whole seconds, "Z"
    QString preset;                            // what made the version
    QString quality;                           // strength, "custom", "crop", …
    std::int64_t texture_size = 0;             // largest texture side of the version, pixels
    bool preserve_silhouette = false;
    std::int64_t original_file_size_bytes = 0; // 0 when unknown
    std::int64_t optimized_file_size_bytes = 0;
    std::int64_t original_polygon_count = 0;
    std::int64_t optimized_polygon_count = 0;  // what the version list shows
    QStringList tools_used;                    // in the order applied
    QStringList warnings;                      // user-facing notes, in the order produced

    // The form `created_at` takes.
    static QString timestamp(const QDateTime& date);

    nlohmann::json toJson() const;
    // Nothing when a key is missing or null, or holds a value of another kind.
    static std::optional<OptimizationMetadata> fromJson(const nlohmann::json& json);

    // Pretty-printed JSON with the keys in sorted order: the same record always gives the
    // same bytes.
    QByteArray encoded() const;
    static std::optional<OptimizationMetadata> decode(const QByteArray& bytes);
    // The record of the file at `path`; nothing when it is missing or does not decode.
    static std::optional<OptimizationMetadata> read(const QString& path);
    // Writes the file whole, replacing any file of that name. On failure returns false and
    // sets `errorText` when given.
    bool write(const QString& path, QString* errorText = nullptr) const;

    friend bool operator==(const OptimizationMetadata&, const OptimizationMetadata&) = default;
};

} // namespace sculptory::mesh
