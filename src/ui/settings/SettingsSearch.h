#pragma once

// The Settings window's search: a fixed keyword index per pane, the match counts the sidebar
// shows, the rule that picks the pane to show, and the looser test the panes use to mark and
// tint what matches inside them. Pure: no state beyond the index, built once.

#include "ui/settings/SettingsPane.h"
#include "ui/theme/Theme.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace sculptory::ui::settings::SettingsSearch {

// Spaces and tabs (space separators included) removed at both ends; line breaks stay.
QString trimmed(const QString& text);

// The keywords of every pane, in order. The Shortcuts list is made from the command and
// fixed-shortcut titles, so it follows them.
const QMap<Pane, QStringList>& index();

// Per pane, how many of its keywords (plus its title) contain the trimmed query, ignoring case
// but not accents. Panes without a match have no entry; an empty trimmed query gives none.
QMap<Pane, int> matches(const QString& query);

// Whether the trimmed query is not empty.
bool searching(const QString& query);

// The first pane in sidebar order that matches; none when not searching or nothing matches.
std::optional<Pane> firstMatch(const QString& query);

// The pane to show after the query changed: the current one while it matches (or while
// nothing matches at all), else the first match.
Pane selectionAfterQueryChange(Pane current, const QString& query);

// Where the trimmed query occurs in `text`, ignoring case and accents: (start, length) of
// every occurrence from left to right, without overlaps.
QList<std::pair<qsizetype, qsizetype>> matchRanges(const QString& query, const QString& text);

// Whether any of `texts` contains the trimmed query, ignoring case and accents; false for an
// empty query.
bool anyContains(const QStringList& texts, const QString& query);

// The background behind marked characters, and the tint of a matching row.
TwoToneColor markColour();
TwoToneColor rowTint();

} // namespace sculptory::ui::settings::SettingsSearch
