#pragma once

#include "core/ShortcutCommand.h"

#include <QString>

#include <optional>

namespace sculptory::core {

// Why a key combination is refused for a command. Two problems are equal when their kind and
// what they name are equal.
class ShortcutProblem {
public:
    enum class Kind {
        reserved,        // the desktop or the application itself owns the combination
        conflict,        // another command already has it
        ownerNeedsKey,   // the command holding it must always keep a key
        needsModifier,   // a plain character key would be swallowed while typing
        cannotBeCleared, // the command must always keep a key
    };

    static ShortcutProblem reserved(QString name) { return ShortcutProblem(Kind::reserved, std::move(name), {}); }
    static ShortcutProblem conflict(ShortcutCommand holder) { return ShortcutProblem(Kind::conflict, {}, holder); }
    static ShortcutProblem ownerNeedsKey(ShortcutCommand holder)
    {
        return ShortcutProblem(Kind::ownerNeedsKey, {}, holder);
    }
    static ShortcutProblem needsModifier() { return ShortcutProblem(Kind::needsModifier, {}, {}); }
    static ShortcutProblem cannotBeCleared() { return ShortcutProblem(Kind::cannotBeCleared, {}, {}); }

    Kind kind() const { return m_kind; }
    // The owner's name, for `reserved`.
    const QString& reservedName() const { return m_reservedName; }
    // The command named, for `conflict` and `ownerNeedsKey`.
    std::optional<ShortcutCommand> command() const { return m_command; }

    // The sentence shown to the user.
    QString message() const;

    friend bool operator==(const ShortcutProblem&, const ShortcutProblem&) = default;

private:
    ShortcutProblem(Kind kind, QString reservedName, std::optional<ShortcutCommand> command)
        : m_kind(kind), m_reservedName(std::move(reservedName)), m_command(command)
    {
    }

    Kind m_kind;
    QString m_reservedName;
    std::optional<ShortcutCommand> m_command;
};

} // namespace sculptory::core
