#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sculptory::ui::windows {

// What changed in one released version.
struct ReleaseNote {
    QString version; // as shown to the user; unique in the table
    QStringList highlights;

    friend bool operator==(const ReleaseNote&, const ReleaseNote&) = default;
};

// The release notes built into the program and the rule that picks the ones a user has not
// seen yet. Pure; any thread may use them.
namespace ReleaseNotes {

// Every released version, newest first.
const QList<ReleaseNote>& all();

// Whether `candidate` is strictly newer than `reference`. Everything after the first "-" is
// ignored, parts compare as numbers, missing trailing parts count as 0 and a part that is not
// a number counts as 0.
bool isVersion(const QString& candidate, const QString& reference);

// The rows of `table` (newest first) newer than `lastSeen`; every row when `lastSeen` is empty.
QList<ReleaseNote> notes(const QList<ReleaseNote>& table, const QString& lastSeen);
// The same of the program's own notes.
QList<ReleaseNote> notes(const QString& lastSeen);

} // namespace ReleaseNotes
} // namespace sculptory::ui::windows
