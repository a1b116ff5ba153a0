/*
 * Checks how keyboard shortcuts are written, judged, changed and saved. A key binding is first
 * tested alone, as display text, as a recorded key press and as JSON; then the store is driven
 * through assign, replace and reset. Those three return an empty optional when the change went
 * through and a problem when it was refused, so std::nullopt means success here. The store keeps
 * only differences from the defaults, as one JSON object in the user defaults, and each store test
 * builds its own defaults file in a temporary folder so that no override leaks between tests.
 */
#include "core/KeyboardShortcutStore.h"
#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

// These bits are part of the saved format: the tests below store Ctrl as 1 and Ctrl with Meta as
// 9. Giving a modifier another value would change the meaning of shortcuts already on disk.
constexpr int kCtrl = ShortcutModifiers::kCtrl;
constexpr int kShift = ShortcutModifiers::kShift;
constexpr int kMeta = ShortcutModifiers::kMeta;

// Leaving the modifiers out gives the bare key, which the problem rules treat differently from the
// same key with Ctrl or Shift.
KeyBinding combo(const char* key, int modifiers = 0)
{
    return KeyBinding{QString::fromLatin1(key), ShortcutModifiers{modifiers}};
}

// Reads the saved value from the defaults and not through the store, so a test sees what was
// really written. A missing value gives a JSON null, which differs from the empty object that
// remains after everything is reset.
nlohmann::json storedOverrides(const UserDefaults& defaults)
{
    const std::optional<QByteArray> data = defaults.dataValue(KeyboardShortcutStore::kOverridesKey);
    return data ? nlohmann::json::parse(data->toStdString()) : nlohmann::json();
}

TEST(KeyBinding, ShowsCombinationsTheWayTheDesktopDoes)
{
    struct Case {
        KeyBinding binding;
        const char* displayText;
        QStringList keycaps;
    };
    // The order of the parts is fixed and does not follow the order of the flags: kCtrl | kMeta
    // shows as "Meta+Ctrl+K", and Shift comes after Ctrl.
    const Case cases[] = {
        {combo("n", kCtrl), "Ctrl+N", {"Ctrl", "N"}},
        {combo("space"), "Space", {"Space"}},
        {combo("space", kCtrl), "Ctrl+Space", {"Ctrl", "Space"}},
        {combo("return", kCtrl), "Ctrl+Return", {"Ctrl", "Return"}},
        {combo("l", kCtrl | kShift), "Ctrl+Shift+L", {"Ctrl", "Shift", "L"}},
        {combo("k", kCtrl | kMeta), "Meta+Ctrl+K", {"Meta", "Ctrl", "K"}},
        {combo(",", kCtrl), "Ctrl+,", {"Ctrl", ","}},
        {combo("pageup", kShift), "Shift+PgUp", {"Shift", "PgUp"}},
        {combo("escape"), "Esc", {"Esc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayText);
        EXPECT_EQ(c.binding.displayText(), QString::fromLatin1(c.displayText));
        EXPECT_EQ(c.binding.keycaps(), c.keycaps);
        // What a menu shows for the attached key sequence is the same text.
        EXPECT_EQ(c.binding.keySequence().toString(QKeySequence::NativeText), c.binding.displayText());
    }
    // A binding with an empty key attaches Space.
    EXPECT_EQ(KeyBinding::cleared().keySequence(), QKeySequence(Qt::Key_Space));
}

TEST(KeyBinding, RecordsNamedKeysFromKeyPresses)
{
    // Both Enter keys are recorded under one name, so a shortcut recorded with either is the same
    // binding.
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_Return), "return");
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_Enter), "return");
    // Qt reports Shift+Tab as Key_Backtab. It is recorded as plain "tab", and Shift has to come
    // from the modifiers.
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_Backtab), "tab");
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_PageDown), "pagedown");
    // An empty result means the key has no name in this scheme. That holds for letters, and also
    // for Delete, although it types no character.
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_A), std::nullopt);
    EXPECT_EQ(KeyBinding::namedKey(Qt::Key_Delete), std::nullopt);
    // The keypad flag is dropped; otherwise the same combination pressed on the keypad would not
    // equal its stored binding.
    EXPECT_EQ(ShortcutModifiers::fromQt(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier).rawValue,
              kCtrl | kShift);
}

TEST(KeyBinding, JsonNeedsBothMembers)
{
    EXPECT_EQ(combo("k", 9).toJson().dump(), R"({"key":"k","modifiers":9})");
    // An empty key is valid data, the saved form of a cleared shortcut, and must not be mistaken
    // for a decoding failure.
    EXPECT_EQ(KeyBinding::fromJson(nlohmann::json::parse(R"({"key":"","modifiers":0})")), KeyBinding::cleared());
    // Each of these lacks a member, has one of the wrong type or is no object. The fraction 1.5 is
    // refused rather than cut to 1.
    for (const char* bad : {R"({"key":"k"})", R"({"modifiers":1})", R"({"key":1,"modifiers":1})",
                            R"({"key":"k","modifiers":"1"})", R"({"key":"k","modifiers":1.5})", R"(["k",1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(KeyBinding::fromJson(nlohmann::json::parse(bad)), std::nullopt);
    }
}

TEST(ShortcutCommand, IdsTitlesAndDefaults)
{
    ASSERT_EQ(kAllShortcutCommands.size(), 15u);
    // The raw ids are the member names in the saved overrides, so each must lead back to its own
    // command. They need not match the enumerator: exportModel is saved as "export", and the
    // lookup is case-sensitive.
    for (ShortcutCommand command : kAllShortcutCommands)
        EXPECT_EQ(shortcutCommandFromRaw(toRaw(command)), command);
    EXPECT_EQ(toRaw(ShortcutCommand::exportModel), "export");
    EXPECT_EQ(shortcutCommandFromRaw(u"Export"), std::nullopt);
    EXPECT_EQ(title(ShortcutCommand::activityWindow), "Show the Activity window");
    EXPECT_EQ(defaultBinding(ShortcutCommand::generate), combo("return", kCtrl));
    EXPECT_EQ(defaultBinding(ShortcutCommand::playPause), combo("space"));
    EXPECT_EQ(section(ShortcutCommand::playPause), ShortcutSection::viewport);
    EXPECT_EQ(toRaw(ShortcutSection::anywhere), "Anywhere");
    EXPECT_EQ(FixedShortcut::all().size(), 10);
    EXPECT_EQ(FixedShortcut::all()[1].title, QStringLiteral("Front \u00B7 Side \u00B7 Back \u00B7 \u00BE"));
    for (const FixedShortcut& fixed : FixedShortcut::all())
        EXPECT_NE(fixed.section, ShortcutSection::project);
}

TEST(KeyboardShortcutStore, ProblemRules)
{
    struct Case {
        const char* name;
        // An empty optional asks to clear the command's shortcut; in the expected field below it
        // means that there is no objection.
        std::optional<KeyBinding> binding;
        ShortcutCommand command;
        std::optional<ShortcutProblem> expected;
    };
    // The order of the rules shows in the escape row: a bare key that is reserved is reported as
    // reserved, before the check for a missing modifier. A command never conflicts with itself,
    // which is why Ctrl+O is fine for openImage while Ctrl+N, held by newGeneration, is not.
    const Case cases[] = {
        {"reserved row", combo("q", kCtrl), ShortcutCommand::showInfo, ShortcutProblem::reserved("Quit")},
        {"reserved rows match modifiers exactly", combo("q", kCtrl | kShift), ShortcutCommand::showInfo, std::nullopt},
        {"reserved desktop combination", combo("space", kCtrl), ShortcutCommand::playPause,
         ShortcutProblem::reserved("Input method switching")},
        {"escape alone is reserved, not short of a modifier", combo("escape"), ShortcutCommand::showInfo,
         ShortcutProblem::reserved("Cancel")},
        {"a character alone", combo("a"), ShortcutCommand::showInfo, ShortcutProblem::needsModifier()},
        {"a named key alone", combo("tab"), ShortcutCommand::showInfo, std::nullopt},
        {"shift counts as a modifier", combo("a", kShift), ShortcutCommand::showInfo, std::nullopt},
        {"another command's default", combo("n", kCtrl), ShortcutCommand::openImage,
         ShortcutProblem::conflict(ShortcutCommand::newGeneration)},
        {"the command's own binding", combo("o", kCtrl), ShortcutCommand::openImage, std::nullopt},
        {"named key held by another command", combo("space"), ShortcutCommand::showInfo,
         ShortcutProblem::conflict(ShortcutCommand::playPause)},
        {"clearing the Activity window", std::nullopt, ShortcutCommand::activityWindow,
         ShortcutProblem::cannotBeCleared()},
        {"clearing another command", std::nullopt, ShortcutCommand::showInfo, std::nullopt},
    };
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    const KeyboardShortcutStore store(defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is static and sees only the bindings handed to it. The defaults file is new,
        // so these are the default bindings, and no row changes them for the next.
        EXPECT_EQ(KeyboardShortcutStore::problem(c.binding, c.command, store.allBindings()), c.expected);
    }

    EXPECT_EQ(ShortcutProblem::reserved("Quit").message(), "Quit already uses this. Pick another combination.");
    EXPECT_EQ(ShortcutProblem::conflict(ShortcutCommand::newGeneration).message(),
              "\"New generation\" already uses this. Change that one first, or pick another combination.");
    EXPECT_EQ(ShortcutProblem::ownerNeedsKey(ShortcutCommand::activityWindow).message(),
              "\"Show the Activity window\" always needs a key, so it cannot give this one up. Pick another "
              "combination.");
    // Two conflicts are equal only if they name the same command, so the comparisons in the table
    // also check which command is blamed.
    EXPECT_NE(ShortcutProblem::conflict(ShortcutCommand::newGeneration),
              ShortcutProblem::conflict(ShortcutCommand::openImage));
}

TEST(KeyboardShortcutStore, ClearingAndAssigning)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    KeyboardShortcutStore store(defaults);
    QSignalSpy changed(&store, &KeyboardShortcutStore::overridesChanged);
    EXPECT_EQ(store.binding(ShortcutCommand::playPause), combo("space"));
    EXPECT_EQ(store.changedCount(), 0);

    EXPECT_EQ(store.assign(std::nullopt, ShortcutCommand::showInfo), std::nullopt);
    EXPECT_EQ(store.binding(ShortcutCommand::showInfo), std::nullopt);
    EXPECT_TRUE(store.isCustomised(ShortcutCommand::showInfo));
    // Clearing is saved as an explicit entry with an empty key. Without the entry, the command
    // would be back at its default after a reload.
    EXPECT_EQ(storedOverrides(defaults), nlohmann::json::parse(R"({"showInfo":{"key":"","modifiers":0}})"));

    // A refused change leaves memory and storage alone.
    EXPECT_EQ(store.assign(std::nullopt, ShortcutCommand::activityWindow), ShortcutProblem::cannotBeCleared());
    EXPECT_EQ(store.assign(combo("q", kCtrl), ShortcutCommand::openImage), ShortcutProblem::reserved("Quit"));
    EXPECT_EQ(store.changedCount(), 1);
    // Only the successful clearing has signalled so far; the two refused calls add nothing to the
    // count.
    EXPECT_EQ(changed.count(), 1);

    // A command's own default, assigned, still counts as a change until reset.
    EXPECT_EQ(store.assign(combo("o", kCtrl), ShortcutCommand::openImage), std::nullopt);
    EXPECT_TRUE(store.isCustomised(ShortcutCommand::openImage));
    EXPECT_EQ(store.changedCount(), 2);
    EXPECT_EQ(store.reset(ShortcutCommand::openImage), std::nullopt);
    EXPECT_FALSE(store.isCustomised(ShortcutCommand::openImage));

    store.resetAll();
    EXPECT_EQ(store.changedCount(), 0);
    // The count is taken after the first reset, so the second must find nothing to change and stay
    // silent.
    const int before = changed.count();
    store.resetAll(); // already at the defaults
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(storedOverrides(defaults), nlohmann::json::object());
}

TEST(KeyboardShortcutStore, ReplaceTakesTheCombinationAway)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    KeyboardShortcutStore store(defaults);

    // Ctrl+Shift+A belongs to the Activity window, which must keep a key, so replace cannot clear
    // that owner. Reserved combinations such as Ctrl+C are no command's to give up and are refused
    // as well.
    EXPECT_EQ(store.replace(combo("a", kCtrl | kShift), ShortcutCommand::showInfo),
              ShortcutProblem::ownerNeedsKey(ShortcutCommand::activityWindow));
    EXPECT_EQ(store.replace(combo("c", kCtrl), ShortcutCommand::showInfo), ShortcutProblem::reserved("Copy"));
    EXPECT_EQ(store.changedCount(), 0);

    EXPECT_EQ(store.replace(combo("n", kCtrl), ShortcutCommand::openImage), std::nullopt);
    EXPECT_EQ(store.binding(ShortcutCommand::openImage), combo("n", kCtrl));
    EXPECT_EQ(store.binding(ShortcutCommand::newGeneration), std::nullopt);
    // One replace makes two overrides: openImage now has Ctrl+N, and newGeneration is stored as
    // cleared.
    EXPECT_EQ(store.changedCount(), 2);
}

TEST(KeyboardShortcutStore, ResetClearsTheHolderOfTheDefault)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    KeyboardShortcutStore store(defaults);

    // Sets up the clash: newGeneration takes Ctrl+E, the default of exportModel. Resetting
    // exportModel then takes the key back, and newGeneration ends up cleared, not back at its own
    // Ctrl+N.
    ASSERT_EQ(store.replace(combo("e", kCtrl), ShortcutCommand::newGeneration), std::nullopt);
    EXPECT_EQ(store.binding(ShortcutCommand::exportModel), std::nullopt);
    EXPECT_EQ(store.reset(ShortcutCommand::exportModel), std::nullopt);
    EXPECT_EQ(store.binding(ShortcutCommand::exportModel), combo("e", kCtrl));
    EXPECT_FALSE(store.isCustomised(ShortcutCommand::exportModel));
    EXPECT_EQ(store.binding(ShortcutCommand::newGeneration), std::nullopt);
    EXPECT_TRUE(store.isCustomised(ShortcutCommand::newGeneration));

    // The Activity window never gives its key up, not even to a reset.
    ASSERT_EQ(store.assign(std::nullopt, ShortcutCommand::openImage), std::nullopt);
    ASSERT_EQ(store.assign(combo("o", kCtrl), ShortcutCommand::activityWindow), std::nullopt);
    const KeyboardShortcutStore::Overrides before = store.overrides();
    EXPECT_EQ(store.reset(ShortcutCommand::openImage), ShortcutProblem::ownerNeedsKey(ShortcutCommand::activityWindow));
    EXPECT_EQ(store.overrides(), before);
}

TEST(KeyboardShortcutStore, OverridesSurviveAReload)
{
    TempDir dir;
    const QString path = dir.filePath("defaults.json");
    {
        // The inner scope ends the first store and its defaults, so the second pair can know the
        // overrides only from the file.
        UserDefaults defaults(path);
        KeyboardShortcutStore store(defaults);
        ASSERT_EQ(store.assign(std::nullopt, ShortcutCommand::showInfo), std::nullopt);
        ASSERT_EQ(store.assign(combo("k", kCtrl | kMeta), ShortcutCommand::toggleLibrary), std::nullopt);
        EXPECT_EQ(storedOverrides(defaults),
                  nlohmann::json::parse(R"({"showInfo":{"key":"","modifiers":0},
                                            "toggleLibrary":{"key":"k","modifiers":9}})"));
    }
    UserDefaults defaults(path);
    const KeyboardShortcutStore store(defaults);
    EXPECT_EQ(store.binding(ShortcutCommand::showInfo), std::nullopt);
    EXPECT_EQ(store.binding(ShortcutCommand::toggleLibrary), combo("k", kCtrl | kMeta));
    EXPECT_EQ(store.binding(ShortcutCommand::openImage), combo("o", kCtrl));
    EXPECT_EQ(store.changedCount(), 2);
}

TEST(KeyboardShortcutStore, StoredDataThatDoesNotDecodeIsIgnored)
{
    // One bad entry discards the whole value: in the third text showInfo is well formed, but
    // openImage lacks its modifiers, so showInfo too falls back to Ctrl+I.
    const char* unreadable[] = {
        "not json",
        R"(["showInfo"])",
        R"({"showInfo":{"key":"","modifiers":0},"openImage":{"key":"p"}})",
        R"({"showInfo":"cmd+i"})",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        TempDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        defaults.setValue(KeyboardShortcutStore::kOverridesKey, QByteArray(text));
        const KeyboardShortcutStore store(defaults);
        EXPECT_TRUE(store.overrides().isEmpty());
        EXPECT_EQ(store.binding(ShortcutCommand::showInfo), combo("i", kCtrl));
        // Loading leaves the stored value as it was.
        EXPECT_EQ(defaults.dataValue(KeyboardShortcutStore::kOverridesKey), QByteArray(text));
    }
}

TEST(KeyboardShortcutStore, UnknownMembersAreKeptButUnused)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    defaults.setValue(KeyboardShortcutStore::kOverridesKey,
                      QByteArray(R"({"retiredCommand":{"key":"n","modifiers":1}})"));
    KeyboardShortcutStore store(defaults);
    EXPECT_EQ(store.changedCount(), 0);
    // The retired entry holds Ctrl+N, but no command sees it.
    EXPECT_EQ(store.binding(ShortcutCommand::newGeneration), combo("n", kCtrl));
    // Saving writes the whole object again, so this change shows that the unknown entry is carried
    // along and not lost with the first edit.
    ASSERT_EQ(store.assign(std::nullopt, ShortcutCommand::showInfo), std::nullopt);
    EXPECT_EQ(storedOverrides(defaults), nlohmann::json::parse(R"({"retiredCommand":{"key":"n","modifiers":1},
                                                                  "showInfo":{"key":"","modifiers":0}})"));
}

} // namespace
