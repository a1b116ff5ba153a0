#include "scene/detail/UsdNames.h"

namespace sculptory::scene::detail {

QString usdIdentifier(const QString& name, const QString& fallback)
{
    QString identifier;
    identifier.reserve(name.size() + 1);
    for (QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        identifier += plain ? c : QLatin1Char('_');
    }
    if (identifier.isEmpty())
        return fallback;
    if (identifier.front().isDigit())
        identifier.prepend(QLatin1Char('_'));
    return identifier;
}

QString UsdSiblingNames::take(const QString& name, const QString& fallback)
{
    const QString base = usdIdentifier(name, fallback);
    QString candidate = base;
    for (int counter = 1; !m_taken.insert(candidate).second; ++counter)
        candidate = base + QLatin1Char('_') + QString::number(counter);
    return candidate;
}

} // namespace sculptory::scene::detail
