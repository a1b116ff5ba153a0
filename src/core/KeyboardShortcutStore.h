#pragma once

#include "core/KeyBinding.h"
#include "core/ShortcutCommand.h"
#include "core/ShortcutProblem.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace sculptory::core {

class UserDefaults;

// The effective binding of each command; nothing for a command the user cleared.
using ShortcutBindings = std::map<ShortcutCommand, std::optional<KeyBinding>>;

// The user's changes to the commands' key combinations. A command without an override uses
// its default binding; an override that is the cleared binding leaves it without a key.
//
// The overrides are read once, when the store is made, and every accepted change is written
// at once, as JSON data under "keyboardShortcutOverrides". Changes that would clash with the
// desktop or with another command, or leave the Activity window command without a key, are
// refused with a `ShortcutProblem` and change nothing. Lives on the GUI thread.
class KeyboardShortcutStore : public QObject {
    Q_OBJECT

public:
    // Keyed by command id. Entries whose names are no command id are kept and written back,
    // but nothing uses them.
    using Overrides = QMap<QString, KeyBinding>;

    static constexpr const char* kOverridesKey = "keyboardShortcutOverrides";

    // Stored data that does not decode is ignored as a whole (and left in place until the
    // next change is written).
    explicit KeyboardShortcutStore(UserDefaults& defaults, QObject* parent = nullptr);

    const Overrides& overrides() const { return m_overrides; }

    std::optional<KeyBinding> binding(ShortcutCommand command) const;
    ShortcutBindings allBindings() const;
    // True for any override, even a cleared one or one equal to the default.
    bool isCustomised(ShortcutCommand command) const;
    int changedCount() const;

    // Gives `binding` to `command`, or clears it when `binding` is nothing.
    std::optional<ShortcutProblem> assign(const std::optional<KeyBinding>& binding, ShortcutCommand command);
    // Like assign, but takes the combination away from the command that holds it (which is
    // then cleared), unless that command must keep its key.
    std::optional<ShortcutProblem> replace(const KeyBinding& binding, ShortcutCommand command);
    // Returns the command to its default, clearing another command that holds that default.
    std::optional<ShortcutProblem> reset(ShortcutCommand command);
    // Restore Defaults.
    void resetAll();

    // The check behind assign and replace: the first rule that refuses `binding` for
    // `command` given the bindings in `existing`.
    static std::optional<ShortcutProblem> problem(const std::optional<KeyBinding>& binding, ShortcutCommand command,
                                                  const ShortcutBindings& existing);
    // The first command in list order other than `other` whose binding in `existing` is
    // `binding`.
    static std::optional<ShortcutCommand> holder(const KeyBinding& binding, ShortcutCommand other,
                                                 const ShortcutBindings& existing);

signals:
    void overridesChanged();

private:
    void setOverrides(Overrides overrides);
    void persist();

    UserDefaults& m_defaults;
    Overrides m_overrides;
};

} // namespace sculptory::core
