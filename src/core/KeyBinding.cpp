/*
 * Translates a key combination between its stored text and integer, Qt's key types and the labels
 * shown to the user. One table of named keys serves both directions: qtKeyOf goes from text to Qt
 * key for display and attachment, namedKey from a key press back to text. Modifiers are converted
 * bit by bit, since the stored bits are independent of Qt's flag values.
 */
#include "core/KeyBinding.h"

#include "core/JsonFields.h"

#include <array>
#include <climits>
#include <utility>

namespace sculptory::core {

namespace {

struct NamedKey {
    const char* name;
    Qt::Key qtKey;
};

// These names are compared with the stored key text, so renaming one would make existing records
// fall through to the single-character path in qtKeyOf. The order is also the one namedKeys()
// returns.
constexpr std::array<NamedKey, 12> kNamedKeys{{
    {"space", Qt::Key_Space},
    {"return", Qt::Key_Return},
    {"tab", Qt::Key_Tab},
    {"escape", Qt::Key_Escape},
    {"left", Qt::Key_Left},
    {"right", Qt::Key_Right},
    {"up", Qt::Key_Up},
    {"down", Qt::Key_Down},
    {"home", Qt::Key_Home},
    {"end", Qt::Key_End},
    {"pageup", Qt::Key_PageUp},
    {"pagedown", Qt::Key_PageDown},
}};

// The order Qt uses when it writes a key sequence, so key caps read like the menus.
constexpr std::array<std::pair<int, const char*>, 4> kModifierNames{{
    {ShortcutModifiers::kMeta, "Meta"},
    {ShortcutModifiers::kCtrl, "Ctrl"},
    {ShortcutModifiers::kAlt, "Alt"},
    {ShortcutModifiers::kShift, "Shift"},
}};

int qtKeyOf(const QString& key)
{
    if (key.isEmpty())
        return Qt::Key_Space;
    for (const NamedKey& named : kNamedKeys) {
        if (key == QLatin1StringView(named.name))
            return named.qtKey;
    }
    // Qt names a character key by its upper-case code point. The recording control only
    // stores single characters; a longer text from elsewhere attaches its first one.
    const uint codePoint = key.toUcs4().constFirst();
    // "n" (U+006E) becomes U+004E, the value of Qt::Key_N; "1" and "," have no upper case and pass
    // unchanged. constFirst above needs a non-empty key, which the early return ensures.
    return static_cast<int>(QChar::toUpper(codePoint));
}

} // namespace

QStringList ShortcutModifiers::names() const
{
    QStringList names;
    // The order comes from the table, not from the bit values: a rawValue of 9 gives "Meta", then
    // "Ctrl".
    for (const auto& [bit, name] : kModifierNames) {
        if (rawValue & bit)
            names.append(QString::fromLatin1(name));
    }
    return names;
}

Qt::KeyboardModifiers ShortcutModifiers::qtModifiers() const
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, rawValue & kCtrl);
    modifiers.setFlag(Qt::ShiftModifier, rawValue & kShift);
    modifiers.setFlag(Qt::AltModifier, rawValue & kAlt);
    modifiers.setFlag(Qt::MetaModifier, rawValue & kMeta);
    return modifiers;
}

ShortcutModifiers ShortcutModifiers::fromQt(Qt::KeyboardModifiers modifiers)
{
    ShortcutModifiers result;
    if (modifiers & Qt::ControlModifier)
        result.rawValue |= kCtrl;
    if (modifiers & Qt::ShiftModifier)
        result.rawValue |= kShift;
    if (modifiers & Qt::AltModifier)
        result.rawValue |= kAlt;
    if (modifiers & Qt::MetaModifier)
        result.rawValue |= kMeta;
    return result;
}

const QStringList& KeyBinding::namedKeys()
{
    static const QStringList names = [] {
        QStringList list;
        for (const NamedKey& named : kNamedKeys)
            list.append(QString::fromLatin1(named.name));
        return list;
    }();
    return names;
}

std::optional<QString> KeyBinding::namedKey(int qtKey)
{
    // Enter on the keypad is Return; Shift+Tab arrives as Backtab.
    if (qtKey == Qt::Key_Enter)
        qtKey = Qt::Key_Return;
    else if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    for (const NamedKey& named : kNamedKeys) {
        if (named.qtKey == qtKey)
            return QString::fromLatin1(named.name);
    }
    return std::nullopt;
}

QString KeyBinding::keyText() const
{
    if (key.isEmpty())
        return {};
    return QKeySequence(qtKeyOf(key)).toString(QKeySequence::NativeText);
}

QString KeyBinding::displayText() const
{
    return keySequence().toString(QKeySequence::NativeText);
}

// An empty key still adds a cap with empty text, whereas displayText() shows Space for it, because
// keySequence() goes straight to qtKeyOf.
QStringList KeyBinding::keycaps() const
{
    QStringList caps = modifiers.names();
    caps.append(keyText());
    return caps;
}

QKeySequence KeyBinding::keySequence() const
{
    return QKeySequence(QKeyCombination(modifiers.qtModifiers(), static_cast<Qt::Key>(qtKeyOf(key))));
}

nlohmann::json KeyBinding::toJson() const
{
    // Members sort by name, which writes "key" before "modifiers" as the stored form has it.
    return nlohmann::json{{"key", toStd(key)}, {"modifiers", modifiers.rawValue}};
}

std::optional<KeyBinding> KeyBinding::fromJson(const nlohmann::json& value)
{
    JsonFieldReader reader(value);
    KeyBinding binding;
    binding.key = reader.requiredString("key");
    // The range limits make the narrowing to int lossless. Unknown bits are kept: 17 acts as Ctrl,
    // yet does not compare equal to a binding with modifiers 1.
    binding.modifiers.rawValue = static_cast<int>(reader.requiredInteger("modifiers", INT_MIN, INT_MAX));
    if (!reader.ok())
        return std::nullopt;
    return binding;
}

} // namespace sculptory::core
