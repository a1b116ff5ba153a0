#include "engines/PackVersionOrder.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace sculptory::engines {

namespace {

// A part split into its leading signed whole number ("11" of "11-tex") and the rest.
struct NumberedPart {
    qint64 number;
    QString rest;
};

// None when the part does not begin with an optional sign and at least one digit, or when
// that number does not fit in 64 bits.
std::optional<NumberedPart> leadingNumber(const QString& part)
{
    qsizetype end = (!part.isEmpty() && (part.front() == u'+' || part.front() == u'-')) ? 1 : 0;
    const qsizetype firstDigit = end;
    while (end < part.size() && part.at(end) >= u'0' && part.at(end) <= u'9')
        ++end;
    if (end == firstDigit)
        return std::nullopt;
    bool ok = false;
    const qint64 number = part.left(end).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return NumberedPart{number, part.mid(end)};
}

// Unicode order of the canonically composed texts.
int compareText(const QString& x, const QString& y)
{
    return QString::compare(x.normalized(QString::NormalizationForm_C), y.normalized(QString::NormalizationForm_C),
                            Qt::CaseSensitive);
}

} // namespace

bool packVersionLess(const QString& a, const QString& b)
{
    // Empty parts count: "3..11" has three parts.
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString x = i < left.size() ? left.at(i) : QStringLiteral("0");
        const QString y = i < right.size() ? right.at(i) : QStringLiteral("0");
        const std::optional<NumberedPart> nx = leadingNumber(x);
        const std::optional<NumberedPart> ny = leadingNumber(y);
        // Parts that both start with a number rank by that number first, so "9" comes
        // before "11-tex" and "9a" before "10a"; the rest of the part breaks a tie
        // ("11" before "11-tex").
        if (nx && ny) {
            if (nx->number != ny->number)
                return nx->number < ny->number;
            if (const int order = compareText(nx->rest, ny->rest); order != 0)
                return order < 0;
            continue;
        }
        if (const int order = compareText(x, y); order != 0)
            return order < 0;
    }
    return false;
}

} // namespace sculptory::engines
