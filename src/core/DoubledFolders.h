#pragma once

#include <QString>
#include <QStringList>

// Earlier versions named both an organisation and an application "Sculptory", so each
// standard folder gained a second level: ~/.local/share/Sculptory/Sculptory,
// ~/.cache/Sculptory/Sculptory. The program now keeps one level; these functions bring what
// an earlier version left in the doubled folders up to it, losing nothing.
namespace sculptory::core::DoubledFolders {

struct MergeOutcome {
    int moved = 0;          // entries moved into place, a folder counting once
    QStringList renamed;    // incoming files kept beside a different file of the same name
    QStringList leftBehind; // entries that could not be moved (left where they were)
    bool sourceRemoved = false;
};

// Moves everything under `from` into `into`. An entry `into` lacks is renamed there whole;
// folders in both are merged the same way, entry by entry; of two files with one name, the
// incoming copy is dropped when both hold the same bytes and is otherwise kept beside the
// other as "<name> (2).<suffix>" (or the next free number). `from` is removed once empty.
// Nothing is written across drives: an entry whose rename fails stays where it was.
MergeOutcome mergeInto(const QString& from, const QString& into);

// Merges the doubled data, cache and configuration folders of this user into their
// parents. Call once at start, before anything reads or writes these folders.
void mergeStandardFolders(const QString& applicationName);

} // namespace sculptory::core::DoubledFolders
