/*
 * Makes names fit for USD prims and reads the number at the end of numbered ones. UsdSiblingNames
 * first cleans a name, then settles clashes on the cleaned form, since different names can become
 * the same identifier.
 */
#include "scene/detail/UsdNames.h"

#include <charconv>

namespace sculptory::scene::detail {

QString usdIdentifier(const QString& name, const QString& fallback)
{
    QString identifier;
    identifier.reserve(name.size() + 1);
    for (QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        // Only ASCII letters and digits are kept: "Käse 1" becomes "K_se_1".
        identifier += plain ? c : QLatin1Char('_');
    }
    if (identifier.isEmpty())
        return fallback;
    if (identifier.front().isDigit())
        identifier.prepend(QLatin1Char('_'));
    return identifier;
}

std::optional<int> numberAfter(std::string_view name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops quietly at the first odd character, as in "2x", and accepts a minus, so
    // both are tested here.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
        return std::nullopt;
    return number;
}

QString UsdSiblingNames::take(const QString& name, const QString& fallback)
{
    const QString base = usdIdentifier(name, fallback);
    if (m_taken.insert(base).second)
        return base;
    // The loop is needed because a numbered name may have been taken as it stands: after "Part_1"
    // and "Part", a second "Part" becomes "Part_2".
    int& number = m_nextNumber.try_emplace(base, 1).first->second;
    QString candidate;
    do
        candidate = base + QLatin1Char('_') + QString::number(number++);
    while (!m_taken.insert(candidate).second);
    return candidate;
}

} // namespace sculptory::scene::detail
