#pragma once

// Strict reading of the application's own JSON records: a missing or null optional key gives
// an absent value; a missing required key, a value of the wrong kind or an enumeration text
// that is no raw value fails the whole record. Include only from .cpp files.

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace sculptory::core {

class JsonFieldReader {
public:
    // A value that is not an object fails at once.
    explicit JsonFieldReader(const nlohmann::json& object);

    // False once any read failed; the record then does not decode.
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString requiredString(const char* key);
    std::optional<QString> optionalString(const char* key);

    // Whole numbers in [min, max]; a JSON number with a fraction fails.
    std::int64_t requiredInteger(const char* key, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                 std::int64_t max = std::numeric_limits<std::int64_t>::max());
    std::optional<std::int64_t> optionalInteger(const char* key,
                                                std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                                std::int64_t max = std::numeric_limits<std::int64_t>::max());

    double requiredDouble(const char* key);
    std::optional<double> optionalDouble(const char* key);

    bool requiredBool(const char* key);
    std::optional<bool> optionalBool(const char* key);

    // The raw JSON value under key, or null when missing or null.
    const nlohmann::json* optionalValue(const char* key) const;
    const nlohmann::json* requiredValue(const char* key);

    // Enumerations stored by raw value: convert(text) returns an optional case.
    template <typename Convert>
    auto requiredRaw(const char* key, Convert convert) -> decltype(convert(QString()))
    {
        const QString text = requiredString(key);
        if (!m_ok)
            return std::nullopt;
        auto value = convert(text);
        if (!value)
            m_ok = false;
        return value;
    }

    template <typename Convert>
    auto optionalRaw(const char* key, Convert convert) -> decltype(convert(QString()))
    {
        const std::optional<QString> text = optionalString(key);
        if (!text)
            return std::nullopt;
        auto value = convert(*text);
        if (!value)
            m_ok = false;
        return value;
    }

private:
    const nlohmann::json& m_object;
    bool m_ok = true;
};

// Whole-number reading shared by the strict reader and lenient protocol readers: integers,
// and floating-point numbers without a fraction, within the range of int64.
std::optional<std::int64_t> jsonWholeNumber(const nlohmann::json& value);

inline std::string toStd(const QString& text) { return text.toStdString(); }
inline QString fromStd(const std::string& text) { return QString::fromStdString(text); }

} // namespace sculptory::core
