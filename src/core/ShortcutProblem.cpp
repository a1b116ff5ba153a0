/*
 * Builds the user-facing sentence for a refused key combination, choosing the text by the
 * problem's kind and filling in the name or command title stored with it.
 */
#include "core/ShortcutProblem.h"

namespace sculptory::core {

QString ShortcutProblem::message() const
{
    switch (m_kind) {
    case Kind::reserved:
        return m_reservedName + QStringLiteral(" already uses this. Pick another combination.");
    case Kind::conflict:
        // Dereferencing needs no check: the constructor is private, and the factories for this
        // kind and `ownerNeedsKey` both pass a command.
        return QLatin1Char('"') + title(*m_command)
               + QStringLiteral("\" already uses this. Change that one first, or pick another combination.");
    case Kind::ownerNeedsKey:
        return QLatin1Char('"') + title(*m_command)
               + QStringLiteral("\" always needs a key, so it cannot give this one up. Pick another combination.");
    case Kind::needsModifier:
        return QStringLiteral("Add Ctrl, Alt or Meta. On its own this key would be swallowed while typing.");
    case Kind::cannotBeCleared:
        return QStringLiteral("This one needs a key. Assign a different combination instead of clearing it.");
    }
    return {};
}

} // namespace sculptory::core
