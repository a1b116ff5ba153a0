#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace fernway {

// What killed the host's last run, as the crash capture wrote it. Every field may be absent.
struct PendingCrash {
    std::optional<QString> exceptionName;   // the exception's name, or the signal's ("SIGSEGV")
    std::optional<QString> exceptionReason;
    std::optional<QString> stackTrace;      // call-stack symbols, one per line
    std::optional<QString> platform;
    std::optional<QString> osVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QDateTime> crashedAt;

    friend bool operator==(const PendingCrash&, const PendingCrash&) = default;

    // The record as JSON: keys named after the fields, absent fields left out, "crashedAt"
    // as seconds since 2001-01-01 00:00:00 UTC.
    nlohmann::json toJson() const;
    // Nothing when `json` is not an object or a present key has the wrong kind.
    static std::optional<PendingCrash> fromJson(const nlohmann::json& json);
};

// Seconds between 1970-01-01 and 2001-01-01, the reference date of "crashedAt".
inline constexpr double kReferenceDateOffset = 978307200.0;

} // namespace fernway
