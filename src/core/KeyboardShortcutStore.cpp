/*
 * Keeps the user's key changes as a map of overrides laid over the default bindings. A change is
 * checked against the effective bindings, made on a copy of the map, swapped in by setOverrides,
 * which signals a real difference, and then written out by persist. A refusal returns before the
 * swap, so neither memory nor the stored data is touched. Clearing is an entry of its own,
 * distinct from having no entry, which means the default.
 */
#include "core/KeyboardShortcutStore.h"

#include "core/JsonFields.h"
#include "core/UserDefaults.h"

#include <algorithm>

namespace sculptory::core {

namespace {

// The name is the text handed to ShortcutProblem::reserved when a binding matches key and
// modifiers.
struct ReservedCombination {
    const char* key;
    int modifiers;
    const char* name;
};

// Combinations the desktop or the application's own menus already answer; tried in order,
// key and modifiers must both match exactly.
constexpr ReservedCombination kReserved[] = {
    {"q", ShortcutModifiers::kCtrl, "Quit"},
    {"w", ShortcutModifiers::kCtrl, "Close Window"},
    {"m", ShortcutModifiers::kCtrl, "Minimise"},
    {"h", ShortcutModifiers::kCtrl, "Hide Sculptory"},
    {",", ShortcutModifiers::kCtrl, "Settings"},
    {"space", ShortcutModifiers::kCtrl, "Input method switching"},
    {"tab", ShortcutModifiers::kCtrl, "App switching"},
    {"escape", 0, "Cancel"},
    {"x", ShortcutModifiers::kCtrl, "Cut"},
    {"c", ShortcutModifiers::kCtrl, "Copy"},
    {"v", ShortcutModifiers::kCtrl, "Paste"},
    {"a", ShortcutModifiers::kCtrl, "Select All"},
    {"p", ShortcutModifiers::kCtrl, "Print"},
    {"s", ShortcutModifiers::kCtrl, "Save"},
};

KeyboardShortcutStore::Overrides decodeOverrides(const QByteArray& data)
{
    // With exceptions turned off, malformed text yields a discarded value, which is no object and
    // so gives no overrides.
    const nlohmann::json document = nlohmann::json::parse(data.toStdString(), nullptr, false);
    if (!document.is_object())
        return {};
    KeyboardShortcutStore::Overrides overrides;
    for (const auto& [id, value] : document.items()) {
        const std::optional<KeyBinding> binding = KeyBinding::fromJson(value);
        // One entry that does not decode drops the whole set, including entries already read.
        if (!binding)
            return {};
        overrides.insert(fromStd(id), *binding);
    }
    return overrides;
}

} // namespace

KeyboardShortcutStore::KeyboardShortcutStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    if (const std::optional<QByteArray> data = m_defaults.dataValue(QLatin1StringView(kOverridesKey)))
        m_overrides = decodeOverrides(*data);
}

std::optional<KeyBinding> KeyboardShortcutStore::binding(ShortcutCommand command) const
{
    // There are three outcomes: no entry gives the default, a cleared entry gives nothing, and any
    // other entry is used as stored.
    const auto it = m_overrides.constFind(toRaw(command));
    if (it == m_overrides.constEnd())
        return defaultBinding(command);
    if (it->isCleared())
        return std::nullopt;
    return *it;
}

ShortcutBindings KeyboardShortcutStore::allBindings() const
{
    ShortcutBindings bindings;
    for (ShortcutCommand command : kAllShortcutCommands)
        bindings[command] = binding(command);
    return bindings;
}

bool KeyboardShortcutStore::isCustomised(ShortcutCommand command) const
{
    return m_overrides.contains(toRaw(command));
}

int KeyboardShortcutStore::changedCount() const
{
    // Counts over the known commands rather than taking the map's size, so entries with unknown
    // ids are left out.
    return static_cast<int>(std::count_if(kAllShortcutCommands.begin(), kAllShortcutCommands.end(),
                                          [this](ShortcutCommand command) { return isCustomised(command); }));
}

// Clearing must be asked for with an absent binding: KeyBinding::cleared() passed as a value has
// no modifiers and an empty key that is no named key, so it is refused as needing a modifier. The
// absent case is settled first because the later rules dereference the binding.
std::optional<ShortcutProblem> KeyboardShortcutStore::problem(const std::optional<KeyBinding>& binding,
                                                              ShortcutCommand command,
                                                              const ShortcutBindings& existing)
{
    if (!binding) {
        if (command == ShortcutCommand::activityWindow)
            return ShortcutProblem::cannotBeCleared();
        return std::nullopt;
    }
    // Named keys (Space, Return, the arrows, ...) may stand alone; a character may not.
    if (binding->modifiers.rawValue == 0 && !binding->isNamedKey())
        return ShortcutProblem::needsModifier();
    // Ctrl+S (modifiers 1) is refused here, while Ctrl+Shift+S (modifiers 3) goes on to the
    // conflict check. Escape alone passes the modifier rule as a named key but is stopped by this
    // table.
    for (const ReservedCombination& reserved : kReserved) {
        if (binding->key == QLatin1StringView(reserved.key) && binding->modifiers.rawValue == reserved.modifiers)
            return ShortcutProblem::reserved(QString::fromLatin1(reserved.name));
    }
    if (const std::optional<ShortcutCommand> other = holder(*binding, command, existing))
        return ShortcutProblem::conflict(*other);
    return std::nullopt;
}

std::optional<ShortcutCommand> KeyboardShortcutStore::holder(const KeyBinding& binding, ShortcutCommand other,
                                                             const ShortcutBindings& existing)
{
    for (ShortcutCommand command : kAllShortcutCommands) {
        // Skipping the command itself lets it be given the combination it already has without a
        // conflict.
        if (command == other)
            continue;
        const auto it = existing.find(command);
        // A command without a key holds an empty optional, which never equals a binding, so
        // cleared commands cannot conflict.
        if (it != existing.end() && it->second == binding)
            return command;
    }
    return std::nullopt;
}

std::optional<ShortcutProblem> KeyboardShortcutStore::assign(const std::optional<KeyBinding>& binding,
                                                             ShortcutCommand command)
{
    if (std::optional<ShortcutProblem> refused = problem(binding, command, allBindings()))
        return refused;
    Overrides changed = m_overrides;
    // Clearing stores an explicit cleared entry; removing the entry would bring the default back.
    changed.insert(toRaw(command), binding.value_or(KeyBinding::cleared()));
    setOverrides(std::move(changed));
    persist();
    return std::nullopt;
}

std::optional<ShortcutProblem> KeyboardShortcutStore::replace(const KeyBinding& binding, ShortcutCommand command)
{
    const std::optional<ShortcutProblem> refused = problem(binding, command, allBindings());
    if (!refused)
        return assign(binding, command);
    if (refused->kind() != ShortcutProblem::Kind::conflict)
        return refused;
    // Conflict is the last rule in problem(), so reaching this point means the modifier and
    // reserved rules already passed and just the holder stands in the way.
    const ShortcutCommand holder = *refused->command();
    if (holder == ShortcutCommand::activityWindow)
        return ShortcutProblem::ownerNeedsKey(holder);
    Overrides changed = m_overrides;
    // Both edits go into one copy, so listeners get a single signal and never see two commands
    // sharing the combination.
    changed.insert(toRaw(holder), KeyBinding::cleared());
    changed.insert(toRaw(command), binding);
    setOverrides(std::move(changed));
    persist();
    return std::nullopt;
}

std::optional<ShortcutProblem> KeyboardShortcutStore::reset(ShortcutCommand command)
{
    // The defaults pass the reserved table and the modifier rule, so only a holder matters.
    Overrides changed = m_overrides;
    // If another command was given this command's default while it was bound elsewhere, returning
    // to the default would leave both on the same keys.
    if (const std::optional<ShortcutCommand> other = holder(defaultBinding(command), command, allBindings())) {
        if (*other == ShortcutCommand::activityWindow)
            return ShortcutProblem::ownerNeedsKey(*other);
        changed.insert(toRaw(*other), KeyBinding::cleared());
    }
    // Dropping the entry, rather than storing the default in it, makes isCustomised() false again.
    changed.remove(toRaw(command));
    setOverrides(std::move(changed));
    persist();
    return std::nullopt;
}

void KeyboardShortcutStore::resetAll()
{
    // Entries with unknown ids go too, and an empty object is written even when there were no
    // overrides in memory, replacing stored data that did not decode.
    setOverrides({});
    persist();
}

void KeyboardShortcutStore::setOverrides(Overrides overrides)
{
    if (overrides == m_overrides)
        return;
    // The map is replaced before the signal, so a directly connected slot reads the new bindings;
    // the callers write to storage afterwards.
    m_overrides = std::move(overrides);
    emit overridesChanged();
}

void KeyboardShortcutStore::persist()
{
    // Starting from an object rather than a null value makes an empty map dump as "{}", which
    // decodeOverrides accepts.
    nlohmann::json document = nlohmann::json::object();
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it)
        document[toStd(it.key())] = it->toJson();
    m_defaults.setValue(QLatin1StringView(kOverridesKey), QByteArray::fromStdString(document.dump()));
}

} // namespace sculptory::core

#include "moc_KeyboardShortcutStore.cpp"
