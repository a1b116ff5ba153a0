#include "core/ShortcutSearch.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace sculptory::core::ShortcutSearch {

namespace {

// Words and symbols for the modifier keys. The symbols are the ones the keys carry on some
// keyboards and in other applications' menus; Command is this desktop's Ctrl and Control
// its Meta key, as everywhere else in the application.
constexpr std::array<std::pair<const char*, int>, 14> kModifierWords{{
    {"ctrl", ShortcutModifiers::kCtrl},
    {"control", ShortcutModifiers::kCtrl},
    {"cmd", ShortcutModifiers::kCtrl},
    {"command", ShortcutModifiers::kCtrl},
    {"\u2318", ShortcutModifiers::kCtrl},
    {"shift", ShortcutModifiers::kShift},
    {"\u21E7", ShortcutModifiers::kShift},
    {"alt", ShortcutModifiers::kAlt},
    {"opt", ShortcutModifiers::kAlt},
    {"option", ShortcutModifiers::kAlt},
    {"\u2325", ShortcutModifiers::kAlt},
    {"meta", ShortcutModifiers::kMeta},
    {"super", ShortcutModifiers::kMeta},
    {"\u2303", ShortcutModifiers::kMeta},
}};

// Symbols may stand right next to the key ("⌘⇧z"), so they are taken out before splitting.
constexpr std::array<std::pair<const char*, int>, 4> kModifierSymbols{{
    {"\u2318", ShortcutModifiers::kCtrl},
    {"\u21E7", ShortcutModifiers::kShift},
    {"\u2325", ShortcutModifiers::kAlt},
    {"\u2303", ShortcutModifiers::kMeta},
}};

// Words and symbols for the named keys; "pgup" and "pgdown" are how this desktop shows them.
constexpr std::array<std::pair<const char*, const char*>, 28> kKeyWords{{
    {"space", "space"},       {"\u2423", "space"},
    {"return", "return"},     {"enter", "return"},   {"\u21A9", "return"},
    {"tab", "tab"},           {"\u21E5", "tab"},
    {"esc", "escape"},        {"escape", "escape"},  {"\u238B", "escape"},
    {"left", "left"},         {"\u2190", "left"},
    {"right", "right"},       {"\u2192", "right"},
    {"up", "up"},             {"\u2191", "up"},
    {"down", "down"},         {"\u2193", "down"},
    {"home", "home"},         {"\u2196", "home"},
    {"end", "end"},           {"\u2198", "end"},
    {"pageup", "pageup"},     {"pgup", "pageup"},    {"\u21DE", "pageup"},
    {"pagedown", "pagedown"}, {"pgdown", "pagedown"}, {"\u21DF", "pagedown"},
}};

// Only spaces and tabs count as padding; other white space is part of the query.
QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isPadding = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isPadding(text[begin]))
        ++begin;
    while (end > begin && isPadding(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<int> modifierWord(const QString& token)
{
    for (const auto& [word, bits] : kModifierWords) {
        if (token == QString::fromUtf8(word))
            return bits;
    }
    return std::nullopt;
}

std::optional<QString> keyWord(const QString& token)
{
    for (const auto& [word, key] : kKeyWords) {
        if (token == QString::fromUtf8(word))
            return QString::fromLatin1(key);
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyQuery> keyQuery(const QString& query)
{
    QString text = trimmed(query).toLower();
    if (text.isEmpty())
        return std::nullopt;

    KeyQuery result;
    for (const auto& [symbol, bits] : kModifierSymbols) {
        const QString symbolText = QString::fromUtf8(symbol);
        if (text.contains(symbolText)) {
            result.modifiers.rawValue |= bits;
            text.replace(symbolText, QStringLiteral(" "));
        }
    }

    static const QRegularExpression separators(QStringLiteral("[ +]"));
    const QStringList tokens = text.split(separators, Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        if (const std::optional<int> bits = modifierWord(token)) {
            result.modifiers.rawValue |= *bits;
            continue;
        }
        std::optional<QString> key = keyWord(token);
        if (!key && token.toUcs4().size() == 1)
            key = token;
        if (!key || result.key)
            return std::nullopt; // a word that names no key, or a second key
        result.key = key;
    }

    if (result.modifiers.rawValue != 0)
        return result;
    // Without modifiers only a named key reads as a combination; a lone letter is text.
    if (result.key && KeyBinding::namedKeys().contains(*result.key))
        return result;
    return std::nullopt;
}

bool matches(ShortcutCommand command, const std::optional<KeyBinding>& binding, const QString& query)
{
    const QString needle = trimmed(query);
    if (needle.isEmpty())
        return true;
    if (title(command).contains(needle, Qt::CaseInsensitive))
        return true;
    if (binding && binding->displayText().contains(needle, Qt::CaseInsensitive))
        return true;
    const std::optional<KeyQuery> combination = keyQuery(needle);
    if (!combination || !binding)
        return false;
    if (!combination->key)
        return binding->modifiers.contains(combination->modifiers.rawValue);
    return binding->key == *combination->key && binding->modifiers == combination->modifiers;
}

} // namespace sculptory::core::ShortcutSearch
