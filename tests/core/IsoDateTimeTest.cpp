#include "core/IsoDateTime.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>

using namespace sculptory::core;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Every form is read the same from a QString and from UTF-8 bytes; a fraction of a second
// reads only where it is dropped.
TEST(IsoDateTime, ReadsTheInternetFormAndNothingElse)
{
    const QDateTime seven = utc(2026, 3, 4, 5, 6, 7);
    struct Case {
        const char* text;
        std::optional<QDateTime> refused; // the fraction refused
        std::optional<QDateTime> dropped; // the fraction dropped
    };
    const Case cases[] = {
        {"2026-03-04T05:06:07Z", seven, seven},
        {"2026-03-04T07:36:07+02:30", seven, seven},
        {"2026-03-03T23:06:07-06:00", seven, seven},
        {"2026-03-04T05:06:07+00:00", seven, seven},
        {"2026-03-04T05:06:07-00:00", seven, seven},
        {"2026-03-04T05:06:07Z\n", seven, seven}, // one line break after the zone, as always
        {"2026-03-04T05:06:07.250Z", std::nullopt, seven},
        {"2026-03-04T05:06:07.999999999+01:00", std::nullopt, utc(2026, 3, 4, 4, 6, 7)},
        {"2026-03-04T05:06:07.5Z\n", std::nullopt, seven},
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59), utc(2024, 2, 29, 23, 59, 59)},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0), utc(1, 1, 1, 0, 0, 0)},
        {"2026-03-04T05:06:07", std::nullopt, std::nullopt},     // no zone
        {"2026-03-04T05:06:07.Z", std::nullopt, std::nullopt},   // a point without digits
        {"2026-03-04T05:06:07.5", std::nullopt, std::nullopt},   // a fraction without zone
        {"2026-03-04T05:06:07.5.5Z", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07Z\r\n", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07Z\n\n", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07Z ", std::nullopt, std::nullopt},
        {"2026-03-04t05:06:07z", std::nullopt, std::nullopt},
        {"2026-03-04", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07+02", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07+24:00", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:07+02:60", std::nullopt, std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-03-04T24:00:00Z", std::nullopt, std::nullopt},
        {"2026-03-04T05:06:60Z", std::nullopt, std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt, std::nullopt},
        {"\xd9\xa2" "026-03-04T05:06:07Z", std::nullopt, std::nullopt}, // an Arabic-Indic digit
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(parseIsoDateTime(text), c.refused);
        EXPECT_EQ(parseIsoDateTimeUtf8(c.text), c.refused);
        EXPECT_EQ(parseIsoDateTime(text, SecondFraction::dropped), c.dropped);
        EXPECT_EQ(parseIsoDateTimeUtf8(c.text, SecondFraction::dropped), c.dropped);
        if (const auto read = parseIsoDateTimeUtf8(c.text, SecondFraction::dropped)) {
            EXPECT_EQ(read->timeSpec(), Qt::UTC);
        }
    }
}

// The instant is counted by hand: it must agree with Qt's calendar on every kind of day
// (leap days, the turns of centuries, both ends of the four-digit years) and with the zone.
TEST(IsoDateTime, ReadsTheSameInstantAsQtsCalendar)
{
    int checked = 0;
    for (int year = 1; year <= 9999; year += year < 1700 || year > 2400 ? 7 : 1) {
        const QDate days[] = {QDate(year, 1, 1).addDays((year * 37) % 365), QDate(year, 2, QDate::isLeapYear(year) ? 29 : 28),
                              QDate(year, 3, 1), QDate(year, 12, 31)};
        for (const QDate& day : days) {
            const int offset = checked % 3 == 0 ? 0 : (checked % 7 - 3) * 3600 + (checked % 2) * 1800;
            const QTime time(checked % 24, checked % 60, (checked * 7) % 60);
            const QDateTime local(day, time, QTimeZone(offset));
            // At no offset, the form the application writes ("Z"), read by a path of its own.
            const QString zone = offset == 0 ? QStringLiteral("Z")
                                             : (offset < 0 ? u'-' : u'+') + QTime(0, 0).addSecs(std::abs(offset)).toString(QStringLiteral("HH:mm"));
            const QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone;
            SCOPED_TRACE(text.toStdString());
            const auto read = parseIsoDateTimeUtf8(text.toStdString());
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, local.toUTC());
            EXPECT_EQ(read->date(), local.toUTC().date());
            EXPECT_EQ(read->timeSpec(), Qt::UTC);
            ++checked;
        }
    }
    EXPECT_GT(checked, 8000);
}

TEST(IsoDateTime, WritesUtcWithWholeSeconds)
{
    const QDateTime date = QDateTime(QDate(2026, 3, 4), QTime(7, 6, 7, 250), QTimeZone(7200));
    EXPECT_EQ(formatIsoDateTime(date), "2026-03-04T05:06:07Z");
    EXPECT_EQ(parseIsoDateTime(formatIsoDateTime(date)), utc(2026, 3, 4, 5, 6, 7));
}

} // namespace
