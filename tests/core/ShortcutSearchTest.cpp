/*
 * Checks how text typed into the shortcut search finds commands, whether by title, by the written
 * form of their binding or by a key combination. The first test covers only the step that turns
 * text into a combination; the second runs whole searches over the default bindings, and the last
 * covers a command without a binding. Results are compared as lists of ids in the order of
 * kAllShortcutCommands, so reordering that list can change what is expected here.
 */
#include "core/ShortcutSearch.h"

#include <gtest/gtest.h>

using namespace sculptory::core;
using sculptory::core::ShortcutSearch::KeyQuery;

namespace {

constexpr int kCtrl = ShortcutModifiers::kCtrl;
constexpr int kShift = ShortcutModifiers::kShift;

// The ids of the commands listed for `query` with every command on its default binding.
QStringList listed(const QString& query)
{
    QStringList ids;
    for (ShortcutCommand command : kAllShortcutCommands) {
        if (ShortcutSearch::matches(command, defaultBinding(command), query))
            ids.append(toRaw(command));
    }
    return ids;
}

QStringList allIds()
{
    QStringList ids;
    for (ShortcutCommand command : kAllShortcutCommands)
        ids.append(toRaw(command));
    return ids;
}

TEST(ShortcutSearch, ReadsKeyCombinations)
{
    struct Case {
        const char* query;
        // No value means the text is no combination at all. A KeyQuery without a key is still one,
        // made of modifiers alone.
        std::optional<KeyQuery> expected;
    };
    // The ⌘ sign and the word "cmd" both stand for Ctrl here, and ⇧ for Shift. Signs need no
    // separator, words may be joined by "+" or spaces, and other names of a key become one:
    // "enter" is read as "return", "pgdown" as "pagedown".
    const Case cases[] = {
        {"\u2318\u21E7z", KeyQuery{"z", {kCtrl | kShift}}},
        {"  Ctrl+Space\t", KeyQuery{"space", {kCtrl}}},
        {"shift+ctrl+Z", KeyQuery{"z", {kCtrl | kShift}}},
        {"shift", KeyQuery{std::nullopt, {kShift}}},
        {"\u21E7\u2318", KeyQuery{std::nullopt, {kCtrl | kShift}}},
        {"tab", KeyQuery{"tab", {}}},
        {"enter", KeyQuery{"return", {}}},
        {"alt pgdown", KeyQuery{"pagedown", {ShortcutModifiers::kAlt}}},
        {"super ,", KeyQuery{",", {ShortcutModifiers::kMeta}}},
        {"a", std::nullopt},          // a lone letter is text
        {"", std::nullopt},
        {" + ", std::nullopt},
        {"cmd n x", std::nullopt},    // two keys
        {"cmd space x", std::nullopt},
        {"cmd-n", std::nullopt},      // a token that is no word
        {"library", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ShortcutSearch::keyQuery(QString::fromUtf8(c.query)), c.expected);
    }
}

TEST(ShortcutSearch, ListsCommandsByTitleTextOrCombination)
{
    // Expected both for Shift alone and for Ctrl with Shift: without a key, it is enough that the
    // binding includes the modifiers asked for. Once a key is given they must be equal, so "cmd z"
    // finds undoStroke but not redoStroke.
    const QStringList withShift{"toggleLibrary", "toggleConsole", "activityWindow", "redoStroke"};
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", allIds()},
        {" \t ", allIds()},
        {"library", {"toggleLibrary"}},
        {"LIBRARY", {"toggleLibrary"}},
        {"ctrl+2", {"showGenerateStage"}},      // by the text Ctrl+2
        {"\u23182", {"showGenerateStage"}},     // by the combination
        {"\u21E7\u2318", withShift},
        {"ctrl shift", withShift},
        {"shift", withShift},
        {"cmd z", {"undoStroke"}},              // a given key needs equal modifiers
        {"ctrl+z", {"undoStroke"}},
        {"ctrl shift z", {"redoStroke"}},
        {"shift+cmd+z", {"redoStroke"}},
        {"\u21E7\u2318Z", {"redoStroke"}},
        {"meta", {}},
        {"space", {"playPause"}},
        {"enter", {}},                          // Generate needs Ctrl
        {"cmd enter", {"generate"}},
        {"ctrl return", {"generate"}},
        {"ctrl n x", {}},
        {"ctrl-n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(listed(QString::fromUtf8(c.query)), c.expected);
    }
}

TEST(ShortcutSearch, AClearedCommandIsFoundByItsTitleOnly)
{
    // With no binding there is neither text nor a combination to compare, so only the title is
    // left. The search must not fall back on the default binding.
    EXPECT_TRUE(ShortcutSearch::matches(ShortcutCommand::searchLibrary, std::nullopt, "search"));
    EXPECT_FALSE(ShortcutSearch::matches(ShortcutCommand::searchLibrary, std::nullopt, "ctrl+f"));
    EXPECT_FALSE(ShortcutSearch::matches(ShortcutCommand::searchLibrary, std::nullopt, "ctrl f"));
    EXPECT_FALSE(ShortcutSearch::matches(ShortcutCommand::searchLibrary, std::nullopt, "ctrl"));
}

} // namespace
