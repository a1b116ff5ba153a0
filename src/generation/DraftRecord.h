#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sculptory::generation {

// One saved draft: the generator's unfinished input, whose images lie in a folder named
// by the id.
struct DraftRecord {
    QString id;
    QString name;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString presetRaw; // "fast", "balanced" or "quality"
    bool useFixedSeed = false;
    QString seedText;
    bool hasPrepared = false;
    QList<bool> viewsHavePrepared; // one per extra view, in order

    nlohmann::json toJson() const;
    // All nine keys are required; dates in the whole-second ISO-8601 form.
    static std::optional<DraftRecord> fromJson(const nlohmann::json& json);

    friend bool operator==(const DraftRecord&, const DraftRecord&) = default;
};

} // namespace sculptory::generation
