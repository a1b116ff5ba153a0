#include "PendingCrash.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <cmath>

namespace fernway {

namespace {

using TextField = std::optional<QString> PendingCrash::*;

constexpr std::pair<const char*, TextField> kTextFields[] = {
    {"exceptionName", &PendingCrash::exceptionName}, {"exceptionReason", &PendingCrash::exceptionReason},
    {"stackTrace", &PendingCrash::stackTrace},       {"platform", &PendingCrash::platform},
    {"osVersion", &PendingCrash::osVersion},         {"deviceModel", &PendingCrash::deviceModel},
    {"appVersion", &PendingCrash::appVersion},       {"buildNumber", &PendingCrash::buildNumber},
};

// The crash time is sent in whole milliseconds with the fraction cut off toward zero, so it
// is cut here already. A time this record wrote itself (a whole millisecond) comes back from
// its seconds a hair below that millisecond, so a value within a microsecond of a whole one is
// that one.
qint64 wholeMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    const double nearest = std::round(milliseconds);
    return qint64(std::abs(milliseconds - nearest) < 1e-3 ? nearest : std::trunc(milliseconds));
}

} // namespace

nlohmann::json PendingCrash::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, field] : kTextFields) {
        if (this->*field)
            json[key] = (this->*field)->toStdString();
    }
    if (crashedAt)
        json["crashedAt"] = double(crashedAt->toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    return json;
}

std::optional<PendingCrash> PendingCrash::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    PendingCrash crash;
    for (const auto& [key, field] : kTextFields) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            continue;
        if (!it->is_string())
            return std::nullopt;
        crash.*field = QString::fromStdString(it->get<std::string>());
    }
    if (const auto it = json.find("crashedAt"); it != json.end() && !it->is_null()) {
        if (!it->is_number())
            return std::nullopt;
        const double seconds = it->get<double>() + kReferenceDateOffset;
        crash.crashedAt = QDateTime::fromMSecsSinceEpoch(wholeMilliseconds(seconds), QTimeZone::utc());
    }
    return crash;
}

} // namespace fernway
