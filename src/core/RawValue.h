#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace sculptory::core {

// Enumerations with raw values (stored in files, exchanged with engines) keep one table of
// case and text; these two lookups give exact, case-sensitive conversion both ways.
template <typename E, std::size_t N>
using RawValueTable = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N>
QString rawValueOf(const RawValueTable<E, N>& table, E value)
{
    for (const auto& [item, raw] : table) {
        if (item == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

template <typename E, std::size_t N>
std::optional<E> caseForRawValue(const RawValueTable<E, N>& table, QStringView raw)
{
    for (const auto& [item, text] : table) {
        if (raw == QLatin1StringView(text))
            return item;
    }
    return std::nullopt;
}

} // namespace sculptory::core
