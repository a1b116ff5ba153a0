#pragma once

// The order people expect of names in a file manager: letter case is ignored and runs of
// digits compare by their value, so "model 2" comes before "Model 10". Independent of the
// process locale, so the order is the same on every machine.

#include <QString>
#include <QStringView>

namespace sculptory::ui::library {

// A name prepared once for many comparisons (case-folded).
struct NaturalKey {
    QString folded;

    explicit NaturalKey(const QString& name);
};

// Negative, zero or positive as `a` sorts before, with or after `b`. Digit runs compare by
// value (leading zeros do not count); everything else compares case-folded, code point by
// code point. Names that differ only in case compare equal.
int naturalCompare(QStringView a, QStringView b);
int naturalCompare(const NaturalKey& a, const NaturalKey& b);

} // namespace sculptory::ui::library
