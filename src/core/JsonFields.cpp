/*
 * Turns the members of one JSON object into typed values while gathering failures in a single
 * flag. The typed reads look their key up through optionalValue, which treats a missing member and
 * a null one alike; requiredValue adds the failure for absence. A failed read still returns a
 * harmless value, so a caller can read a whole record in a row and test ok() once at the end.
 */
#include "core/JsonFields.h"

#include <cmath>

namespace sculptory::core {

std::optional<std::int64_t> jsonWholeNumber(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        // An unsigned value above the int64 maximum, such as 9223372036854775808, would turn
        // negative in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is the first double above the int64 range.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
            || number >= 9223372036854775808.0)
            return std::nullopt;
        // 3.0 gives 3 and 3.5 was refused above; the range test matters because casting an
        // out-of-range double is undefined behaviour.
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

JsonFieldReader::JsonFieldReader(const nlohmann::json& object)
    : m_object(object), m_ok(object.is_object())
{
}

// The pointer refers into the object the reader was built on, so it must not outlive that object.
const nlohmann::json* JsonFieldReader::optionalValue(const char* key) const
{
    if (!m_object.is_object())
        return nullptr;
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json* JsonFieldReader::requiredValue(const char* key)
{
    const nlohmann::json* value = optionalValue(key);
    if (!value)
        m_ok = false;
    return value;
}

QString JsonFieldReader::requiredString(const char* key)
{
    const nlohmann::json* value = requiredValue(key);
    if (!value)
        return {};
    if (!value->is_string()) {
        m_ok = false;
        return {};
    }
    return fromStd(value->get<std::string>());
}

std::optional<QString> JsonFieldReader::optionalString(const char* key)
{
    const nlohmann::json* value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        m_ok = false;
        return std::nullopt;
    }
    return fromStd(value->get<std::string>());
}

// The first lookup records absence; optionalInteger then looks again and checks kind and range. A
// returned 0 may be a stored 0 or a failure, which ok() tells apart.
std::int64_t JsonFieldReader::requiredInteger(const char* key, std::int64_t min, std::int64_t max)
{
    if (!requiredValue(key))
        return 0;
    return optionalInteger(key, min, max).value_or(0);
}

std::optional<std::int64_t> JsonFieldReader::optionalInteger(const char* key, std::int64_t min, std::int64_t max)
{
    const nlohmann::json* value = optionalValue(key);
    if (!value)
        return std::nullopt;
    const auto number = jsonWholeNumber(*value);
    if (!number || *number < min || *number > max) {
        m_ok = false;
        return std::nullopt;
    }
    return number;
}

double JsonFieldReader::requiredDouble(const char* key)
{
    if (!requiredValue(key))
        return 0;
    return optionalDouble(key).value_or(0);
}

std::optional<double> JsonFieldReader::optionalDouble(const char* key)
{
    const nlohmann::json* value = optionalValue(key);
    if (!value)
        return std::nullopt;
    // Integers count as numbers here, so a stored 3 reads as 3.0.
    if (!value->is_number()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->get<double>();
}

bool JsonFieldReader::requiredBool(const char* key)
{
    if (!requiredValue(key))
        return false;
    return optionalBool(key).value_or(false);
}

std::optional<bool> JsonFieldReader::optionalBool(const char* key)
{
    const nlohmann::json* value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->get<bool>();
}

} // namespace sculptory::core
