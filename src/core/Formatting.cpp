#include "core/Formatting.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace sculptory::core {

namespace {

struct Unit {
    const char* name;
    int fractionDigits; // larger units show more precision, as file managers do
};

constexpr std::array<Unit, 6> kUnits{{
    {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2},
}};

// Rounds to the given number of fraction digits and drops trailing zeros ("4.40" → "4.4").
QString trimmedNumber(double value, int fractionDigits)
{
    QString text = QString::number(value, 'f', fractionDigits);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString formatByteCount(std::int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        const auto count = static_cast<long long>(magnitude);
        return sign + QString::number(count) + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    double value = magnitude / 1000.0;
    std::size_t unit = 0;
    // Move up a unit while the rounded value would read 1000 or more ("1 MB", not "1000 KB").
    while (unit + 1 < kUnits.size()) {
        const double scale = std::pow(10.0, kUnits[unit].fractionDigits);
        if (std::round(value * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    return sign + trimmedNumber(value, kUnits[unit].fractionDigits) + QLatin1Char(' ')
           + QLatin1String(kUnits[unit].name);
}

QString formatDuration(double seconds)
{
    if (seconds < 90)
        return QString::asprintf("%.0f s", seconds);
    const auto whole = static_cast<long long>(seconds);
    const long long minutes = whole / 60;
    const long long rest = whole % 60;
    if (rest == 0)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(rest);
}

} // namespace sculptory::core
