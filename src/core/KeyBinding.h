#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::core {

// A set of modifier keys kept as one integer, the form stored in the shortcut overrides.
// The bit values are part of that stored form. Bits other than these four stay in the value
// but name no key.
struct ShortcutModifiers {
    static constexpr int kCtrl = 1;
    static constexpr int kShift = 2;
    static constexpr int kAlt = 4;
    static constexpr int kMeta = 8;

    int rawValue = 0;

    bool contains(int bits) const { return (rawValue & bits) == bits; }

    // The names of the keys present, in the order the desktop shows them: "Meta", "Ctrl",
    // "Alt", "Shift".
    QStringList names() const;

    Qt::KeyboardModifiers qtModifiers() const;
    // The set of a key event's modifiers (keypad and group-switch flags are not keys).
    static ShortcutModifiers fromQt(Qt::KeyboardModifiers modifiers);

    friend bool operator==(ShortcutModifiers, ShortcutModifiers) = default;
};

// One key combination: a named key ("space", "return", ...) or a single character in lower
// case ("n", "1", ","), with its modifiers. An empty key with no modifiers marks a command
// the user cleared.
struct KeyBinding {
    QString key;
    ShortcutModifiers modifiers;

    static KeyBinding cleared() { return KeyBinding{}; }
    bool isCleared() const { return key.isEmpty() && modifiers.rawValue == 0; }

    // The twelve named keys, in a fixed order.
    static const QStringList& namedKeys();
    bool isNamedKey() const { return namedKeys().contains(key); }

    // The named key a key press reports (Qt::Key_Return and Qt::Key_Enter both give
    // "return"); nothing for every other key.
    static std::optional<QString> namedKey(int qtKey);

    // The key alone as the desktop names it: "Space", "Return", "PgUp", "N", ",".
    QString keyText() const;
    // The whole combination as menus show it: "Ctrl+N", "Space", "Ctrl+Shift+Z".
    QString displayText() const;
    // Labels drawn as key caps: each modifier, then the key ("Ctrl", "Shift", "L").
    QStringList keycaps() const;
    // The combination attached to buttons and menu items. An empty key attaches Space.
    QKeySequence keySequence() const;

    // {"key": text, "modifiers": integer}; reading requires both members.
    nlohmann::json toJson() const;
    static std::optional<KeyBinding> fromJson(const nlohmann::json& value);

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

} // namespace sculptory::core
