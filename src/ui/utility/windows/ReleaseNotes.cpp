/*
 * Compares dotted version numbers and picks the release notes that are newer than the last version
 * a user saw. The one-argument notes passes the built-in table to the other, which asks isVersion
 * about each row and keeps the table's order. Nothing is stored between calls.
 */
#include "ui/utility/windows/ReleaseNotes.h"

#include <QStringView>

#include <cstdint>
#include <limits>
#include <vector>

namespace sculptory::ui::windows::ReleaseNotes {

namespace {

// An optional "+" and at least one ASCII digit, within the signed 64-bit range; 0 otherwise.
std::int64_t partValue(QStringView piece)
{
    if (piece.startsWith(u'+'))
        piece = piece.mid(1);
    if (piece.isEmpty())
        return 0;
    std::int64_t value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined. For digit 8 the value
        // so far may be at most (max - 8) / 10; a larger one makes the whole part 0.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::int64_t> parts(const QString& version)
{
    // The text before the suffix: the first non-empty piece between "-" separators.
    QStringView base;
    // Empty pieces are skipped, so "-1.2-beta" also gives "1.2"; an empty string gives no parts at
    // all.
    for (const QStringView piece : QStringView(version).split(u'-', Qt::SkipEmptyParts)) {
        base = piece;
        break;
    }
    std::vector<std::int64_t> result;
    for (const QStringView piece : base.split(u'.', Qt::SkipEmptyParts))
        result.push_back(partValue(piece));
    return result;
}

} // namespace

bool isVersion(const QString& candidate, const QString& reference)
{
    const std::vector<std::int64_t> a = parts(candidate);
    const std::vector<std::int64_t> b = parts(reference);
    // The first differing part settles it: "1.10" is newer than "1.9" because 10 > 9. "1.2" and
    // "1.2.0" never differ, so neither is newer.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QList<ReleaseNote> notes(const QList<ReleaseNote>& table, const QString& lastSeen)
{
    if (lastSeen.isEmpty())
        return table;
    QList<ReleaseNote> unseen;
    for (const ReleaseNote& note : table) {
        if (isVersion(note.version, lastSeen))
            unseen.append(note);
    }
    return unseen;
}

QList<ReleaseNote> notes(const QString& lastSeen)
{
    return notes(all(), lastSeen);
}

} // namespace sculptory::ui::windows::ReleaseNotes
