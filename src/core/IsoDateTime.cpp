#include "core/IsoDateTime.h"

#include <QTimeZone>

namespace sculptory::core {

namespace {

// Days from 1970-01-01 to a valid date of the proleptic Gregorian calendar, as QDate counts
// them (the civil-from-days count of H. Hinnant's date algorithms, in reverse).
constexpr qint64 daysSinceEpoch(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
static_assert(daysSinceEpoch(1970, 1, 1) == 0);
static_assert(daysSinceEpoch(2000, 3, 1) == 11017);

// Reads "yyyy-MM-ddThh:mm:ss", an optional fraction of a second, a zone ("Z", "+hh:mm",
// "-hh:mm") and at most one line break, from text of any character width. Read by hand:
// history files hold thousands of dates and this runs once for each.
template <typename Char>
std::optional<QDateTime> parseDateTimeChars(const Char* text, qsizetype size, SecondFraction fraction)
{
    qsizetype at = 0;
    bool ok = true;
    // Reads `count` digits and returns their value; any other character clears `ok`.
    const auto number = [&](int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++at) {
            if (at >= size || text[at] < Char('0') || text[at] > Char('9')) {
                ok = false;
                return 0;
            }
            value = value * 10 + int(text[at] - Char('0'));
        }
        return value;
    };
    const auto literal = [&](char expected) {
        if (at >= size || text[at] != Char(expected))
            ok = false;
        ++at;
    };

    const int year = number(4);
    literal('-');
    const int month = number(2);
    literal('-');
    const int day = number(2);
    literal('T');
    const int hour = number(2);
    literal(':');
    const int minute = number(2);
    literal(':');
    const int second = number(2);
    if (!ok)
        return std::nullopt;

    if (fraction == SecondFraction::dropped && at + 1 < size && text[at] == Char('.')
        && text[at + 1] >= Char('0') && text[at + 1] <= Char('9')) {
        for (++at; at < size && text[at] >= Char('0') && text[at] <= Char('9'); ++at) {
        }
    }

    int offsetSeconds = 0;
    if (at < size && text[at] == Char('Z')) {
        ++at;
    } else if (at < size && (text[at] == Char('+') || text[at] == Char('-'))) {
        const bool west = text[at] == Char('-');
        ++at;
        const int hours = number(2);
        literal(':');
        const int minutes = number(2);
        if (!ok || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (west ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (at < size && text[at] == Char('\n'))
        ++at;
    if (at != size)
        return std::nullopt;

    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    // The instant counted here: a QDateTime built from a date, a time and a zone costs several
    // times the rest of the reading.
    const qint64 seconds =
        daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
}

} // namespace

QString formatIsoDateTime(const QDateTime& dateTime)
{
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDateTime(const QString& text, SecondFraction fraction)
{
    return parseDateTimeChars(text.utf16(), text.size(), fraction);
}

std::optional<QDateTime> parseIsoDateTimeUtf8(std::string_view text, SecondFraction fraction)
{
    return parseDateTimeChars(text.data(), qsizetype(text.size()), fraction);
}

} // namespace sculptory::core
