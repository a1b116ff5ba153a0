/*
 * Orders names by walking two case-folded strings side by side and comparing runs of ASCII digits
 * by value. Both public overloads end in `compareFolded`, which hands each pair of digit runs to
 * `compareDigitRuns`. They differ only in when the folding happens: on every call for plain views,
 * or once per name through `NaturalKey`.
 */
#include "ui/library/NaturalCompare.h"

namespace sculptory::ui::library {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares two runs of ASCII digits by value without converting them (a run can be longer
// than any integer type holds).
int compareDigitRuns(QStringView a, QStringView b)
{
    auto skipZeros = [](QStringView run) {
        // Stops before the last digit, so "000" becomes "0" rather than an empty run.
        qsizetype i = 0;
        while (i + 1 < run.size() && run[i] == u'0')
            ++i;
        return run.mid(i);
    };
    const QStringView x = skipZeros(a);
    const QStringView y = skipZeros(b);
    // Without leading zeros the longer run is the larger number: "007" against "10" becomes "7"
    // against "10", and one digit sorts before two. Runs of equal length are decided by their
    // first differing digit.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// Both arguments are already case-folded.
int compareFolded(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Both runs start here in full: earlier digits were consumed as whole runs, and a digit
        // facing a non-digit is a difference that returns below. In "model 2" against "model 10"
        // the runs are "2" and "10", so the first name sorts earlier.
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            if (const int c = compareDigitRuns(a.sliced(i, endA - i), b.sliced(j, endB - j)))
                return c;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is a prefix of the other, apart from leading zeros, and the shorter sorts first:
    // "part" before "part 2". Zero does not mean identical text, since "a1" and "a01" also compare
    // equal.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

NaturalKey::NaturalKey(const QString& name)
    : folded(name.toCaseFolded())
{
}

int naturalCompare(QStringView a, QStringView b)
{
    // The folded temporaries live until the end of this full expression, so the views passed on
    // stay valid. Both names are folded again on each call; use keys when sorting many.
    return compareFolded(a.toString().toCaseFolded(), b.toString().toCaseFolded());
}

int naturalCompare(const NaturalKey& a, const NaturalKey& b)
{
    return compareFolded(a.folded, b.folded);
}

} // namespace sculptory::ui::library
