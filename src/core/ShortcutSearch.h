#pragma once

#include "core/KeyBinding.h"
#include "core/ShortcutCommand.h"

#include <QString>

#include <optional>

// Whether a rebindable command belongs in the shortcut list filtered by what the user typed:
// by its title, by the text of its combination, or, when the query reads as a key
// combination in words or symbols ("ctrl shift z", "ctrl+space", "shift"), by comparing
// that combination with the command's binding.
namespace sculptory::core::ShortcutSearch {

// A query read as a key combination.
struct KeyQuery {
    std::optional<QString> key; // a named key or one lower-case character; none for modifiers only
    ShortcutModifiers modifiers;

    friend bool operator==(const KeyQuery&, const KeyQuery&) = default;
};

// Nothing when the query is not a key combination. A lone character is not one: it is
// searched as text only.
std::optional<KeyQuery> keyQuery(const QString& query);

// Whether `command`, whose effective binding is `binding` (nothing when cleared), is listed
// for `query`. An empty query lists every command.
bool matches(ShortcutCommand command, const std::optional<KeyBinding>& binding, const QString& query);

} // namespace sculptory::core::ShortcutSearch
