// The shortcut recorder driven from the keyboard as a person would: it records, refuses what
// the store refuses, takes a combination over from another command and clears.

#include "ui/utility/windows/ShortcutRecorder.h"

#include "core/KeyboardShortcutStore.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"
#include "support/ViewTestSupport.h"
#include "ui/theme/Theme.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using core::KeyBinding;
using core::ShortcutCommand;
using core::ShortcutModifiers;
using core::ShortcutProblem;
using ui::windows::ShortcutRecorder;
using ui::windows::ShortcutRecordingPopover;

// Gives each test its own shortcut store, backed by a defaults file in a temporary directory, and
// a small window to hold recorders. A test makes a recorder, opens its popover, sends keys to the
// popover and then reads the outcome from the store and the recorder.
class ShortcutRecorderTest : public ::testing::Test {
protected:
    ShortcutRecorderTest()
        : m_defaults(m_dir.filePath("defaults.json"))
        , m_store(m_defaults)
    {
        m_window.resize(320, 120);
        // A layout constructed with a widget installs itself on it, which is what recorder()
        // relies on when it calls layout().
        new QVBoxLayout(&m_window);
    }

    // The window owns the recorder it returns, so tests keep a plain pointer and delete nothing.
    // The check for exposure is an EXPECT because an ASSERT can't be used in a function that
    // returns a value.
    ShortcutRecorder* recorder(ShortcutCommand command)
    {
        auto* made = new ShortcutRecorder(command, m_store, &m_window);
        m_window.layout()->addWidget(made);
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return made;
    }

    // Clicks the recorder and returns its open popover.
    ShortcutRecordingPopover* open(ShortcutRecorder* made)
    {
        QTest::mouseClick(made, Qt::LeftButton);
        EXPECT_TRUE(made->isRecording());
        ShortcutRecordingPopover* popover = made->popover();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        // Tests send keys as soon as they have the popover, so it must be on screen and listening
        // before it is handed out.
        EXPECT_TRUE(popover->isMonitoring());
        return popover;
    }

    // A modifier key going down or up, as the desktop reports it: with the modifiers held
    // before the event (the event itself reports the state after it).
    static void modifier(QWidget* target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers before)
    {
        // The event is built by hand so that its modifiers can be the state before the change. The
        // popover has to work out the new state itself: Alt going down with Ctrl in the event must
        // show Ctrl and Alt, and Alt going up with both in the event must leave Ctrl. sendEvent
        // delivers at once and takes no ownership, so an event on the stack will do.
        QKeyEvent event(type, key, before);
        QApplication::sendEvent(target, &event);
    }

    // keyClick also presses the modifiers before the key and releases them after it, so one call
    // plays the whole combination, and the popover sees the releases too. Events still queued are
    // then handled before the test looks at the result.
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }

    // The order of these members matters: the defaults live in the directory, the store works on
    // the defaults, and the recorders in the window are given the store. Destruction runs
    // backwards, so the window and its recorders go while the store is still there.
    TempDir m_dir;
    core::UserDefaults m_defaults;
    core::KeyboardShortcutStore m_store;
    QWidget m_window;
};

TEST_F(ShortcutRecorderTest, RecordsAFreeCombination)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::newGeneration);
    EXPECT_EQ(made->shownKeys(), QStringList({"Ctrl", "N"}));
    EXPECT_EQ(made->accessibleName(), "New generation shortcut: Ctrl+N");
    ShortcutRecordingPopover* popover = open(made);
    EXPECT_TRUE(popover->shownKeys().isEmpty()) << "waiting for keys";

    // Holding modifiers shows them live.
    modifier(popover, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    modifier(popover, QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_EQ(popover->shownKeys(), QStringList({"Ctrl", "Alt"}));
    modifier(popover, QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(popover->shownKeys(), QStringList({"Ctrl"}));
    modifier(popover, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(popover->shownKeys().isEmpty());

    // Modifiers alone only changed the display; the first key that completes a free combination is
    // assigned and ends the recording without any confirmation.
    press(popover, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(made->isRecording());
    // The store keeps the key in lower case, "g", while the recorder shows it as "G".
    EXPECT_EQ(m_store.binding(ShortcutCommand::newGeneration), (KeyBinding{"g", {ShortcutModifiers::kCtrl | ShortcutModifiers::kAlt}}));
    EXPECT_EQ(made->shownKeys(), QStringList({"Ctrl", "Alt", "G"}));
    EXPECT_TRUE(m_defaults.contains(core::KeyboardShortcutStore::kOverridesKey)) << "stored at once";
}

TEST_F(ShortcutRecorderTest, RefusalsStayOpenAndChangeNothing)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::newGeneration);
    const auto before = m_store.allBindings();
    // The Activity window's row has to stay last: the checks after the loop read the message and
    // the keys that the final refusal leaves in the popover.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ShortcutProblem problem;
    } cases[] = {
        {"a letter alone", Qt::Key_K, Qt::NoModifier, ShortcutProblem::needsModifier()},
        {"reserved Quit", Qt::Key_Q, Qt::ControlModifier, ShortcutProblem::reserved("Quit")},
        {"reserved Hide", Qt::Key_H, Qt::ControlModifier, ShortcutProblem::reserved("Hide Sculptory")},
        {"the Activity window's key", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         ShortcutProblem::conflict(ShortcutCommand::activityWindow)},
    };
    // One popover serves all the cases, so each refusal must also replace the keys and the message
    // of the one before it.
    ShortcutRecordingPopover* popover = open(made);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(popover, c.key, c.modifiers);
        ASSERT_TRUE(made->isRecording());
        EXPECT_EQ(popover->problem(), c.problem);
        EXPECT_EQ(popover->messageText(), c.problem.message());
        // The last case is a conflict with another command and still offers no replacement,
        // because taking the key over would leave the Activity window without one, and that
        // command can't be cleared.
        EXPECT_FALSE(popover->replaceButton()->isVisible()) << "only a conflict with another command may be taken over";
    }
    EXPECT_EQ(m_store.allBindings(), before);
    EXPECT_EQ(popover->messageText(),
              "\"Show the Activity window\" already uses this. Change that one first, or pick another combination.");
    EXPECT_EQ(popover->shownKeys(), QStringList({"Ctrl", "Shift", "A"}));
    // The message is in the ink of the appearance shown, readable on its tinted box in both.
    const auto inkedMessage = [&] {
        // The theme is asked for the ink on each call instead of once, so the label is compared
        // with the colour in force at that moment.
        EXPECT_EQ(popover->findChild<QLabel*>("message")->palette().color(QPalette::WindowText),
                  ui::Theme::color(ui::ThemeColor::ink));
    };
    inBothAppearances([&](bool) {
        inkedMessage();
        saveViewScreenshot(*popover, "utility", "shortcut-refused");
    });

    // Releasing the keys (the click above let them all go) keeps the refused keys and
    // message; pressing a modifier again starts afresh.
    EXPECT_EQ(popover->shownKeys(), QStringList({"Ctrl", "Shift", "A"}));
    EXPECT_TRUE(popover->problem());
    // A new modifier press drops both the problem and the refused keys: the display goes from
    // Ctrl, Shift, A to Ctrl alone.
    modifier(popover, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(popover->problem());
    EXPECT_EQ(popover->shownKeys(), QStringList({"Ctrl"}));
    modifier(popover, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);

    // Escape cancels and assigns nothing.
    press(popover, Qt::Key_Escape);
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(m_store.allBindings(), before);
}

TEST_F(ShortcutRecorderTest, AConflictCanBeTakenOver)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::newGeneration);
    ShortcutRecordingPopover* popover = open(made);
    // Space is accepted without a modifier, unlike the letter K in the test above, so what stops
    // it here is only that another command holds it.
    press(popover, Qt::Key_Space);
    ASSERT_TRUE(made->isRecording());
    EXPECT_EQ(popover->replaceable(), ShortcutCommand::playPause);
    EXPECT_EQ(popover->messageText(), "Already used by Play or pause the turntable. Replacing leaves it without a shortcut.");
    // messageText() gives the plain wording, while the label's own text carries the markup that
    // sets the command's name in bold.
    EXPECT_TRUE(popover->findChild<QLabel*>("message")->text().contains("<b>Play or pause the turntable</b>"));
    ASSERT_TRUE(popover->replaceButton()->isVisible());
    EXPECT_EQ(popover->shownKeys(), QStringList({"Space"}));
    inBothAppearances([&](bool) {
        EXPECT_EQ(popover->findChild<QLabel*>("message")->palette().color(QPalette::WindowText),
                  ui::Theme::color(ui::ThemeColor::ink));
        saveViewScreenshot(*popover, "utility", "shortcut-conflict");
    });

    // One click makes both changes: the new command gets Space with no modifiers, and the
    // turntable command is left with no binding at all. The two checks on the store belong
    // together, since a key held by both commands would be ambiguous.
    QTest::mouseClick(popover->replaceButton(), Qt::LeftButton);
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(m_store.binding(ShortcutCommand::newGeneration), (KeyBinding{"space", {}}));
    EXPECT_EQ(m_store.binding(ShortcutCommand::playPause), std::nullopt);
}

TEST_F(ShortcutRecorderTest, ClearsAndTheRecorderShowsNone)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::toggleLibrary);
    ShortcutRecordingPopover* popover = open(made);
    // Backspace with no modifiers is taken as "clear" and not as a key to record. It ends the
    // recording as an accepted combination does.
    press(popover, Qt::Key_Backspace);
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(m_store.binding(ShortcutCommand::toggleLibrary), std::nullopt);
    EXPECT_TRUE(made->shownKeys().isEmpty());
    EXPECT_EQ(made->accessibleName(), "Show the Library shortcut: none");
    inBothAppearances([&](bool) { saveViewScreenshot(m_window, "utility", "shortcut-recorders"); });

    // "Clear" does the same; Delete alone too.
    m_store.resetAll();
    popover = open(made);
    QTest::mouseClick(popover->clearButton(), Qt::LeftButton);
    EXPECT_EQ(m_store.binding(ShortcutCommand::toggleLibrary), std::nullopt);
    m_store.resetAll();
    popover = open(made);
    press(popover, Qt::Key_Delete);
    EXPECT_EQ(m_store.binding(ShortcutCommand::toggleLibrary), std::nullopt);
}

TEST_F(ShortcutRecorderTest, TheActivityWindowKeepsAKey)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::activityWindow);
    ShortcutRecordingPopover* popover = open(made);
    EXPECT_FALSE(popover->clearButton()->isEnabled());
    EXPECT_EQ(popover->clearButton()->toolTip(),
              "This one needs a key. Assign a different combination instead of clearing it.");
    // Disabling the button does not cover the keyboard, so Backspace needs its own refusal. The
    // popover stays open with the problem shown, and the binding is kept.
    press(popover, Qt::Key_Backspace);
    ASSERT_TRUE(made->isRecording());
    EXPECT_EQ(popover->problem(), ShortcutProblem::cannotBeCleared());
    EXPECT_TRUE(m_store.binding(ShortcutCommand::activityWindow).has_value());
    inBothAppearances([&](bool) { saveViewScreenshot(*popover, "utility", "shortcut-activity"); });

    // Its own combination again is accepted; with Shift, Escape is a key like any other.
    press(popover, Qt::Key_Escape, Qt::ShiftModifier);
    // The refusal just before does not block the next attempt. Escape without a modifier would
    // have cancelled and left the old binding in place, so the check on the store is what tells
    // the two apart.
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(m_store.binding(ShortcutCommand::activityWindow), (KeyBinding{"escape", {ShortcutModifiers::kShift}}));
}

TEST_F(ShortcutRecorderTest, NamedKeysAloneAndTheKeypadEnter)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::showInfo);
    for (const auto& [key, name] : {std::pair{Qt::Key_Enter, "return"}, std::pair{Qt::Key_Home, "home"},
                                    std::pair{Qt::Key_PageDown, "pagedown"}}) {
        // Each accepted key closes the popover, so every round opens it again and overwrites the
        // binding of the round before.
        ShortcutRecordingPopover* popover = open(made);
        // Qt marks keys from the keypad with KeypadModifier and gives Enter a key code different
        // from Return. The recorder must look past both: keypad Enter is stored as "return" with
        // no modifiers.
        press(popover, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(made->isRecording()) << name;
        EXPECT_EQ(m_store.binding(ShortcutCommand::showInfo), (KeyBinding{name, {}}));
    }
}

TEST_F(ShortcutRecorderTest, ShortcutsOfTheWindowDoNotFireWhileRecording)
{
    int fired = 0;
    auto* action = new QAction(&m_window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    // With this context the action matches whichever window of the program is active. A shortcut
    // tied to its own window could stay quiet merely because the popover is a window of its own,
    // and the test would then prove nothing about recording.
    action->setShortcutContext(Qt::ApplicationShortcut);
    m_window.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    ShortcutRecorder* made = recorder(ShortcutCommand::searchLibrary);
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    // This press is the control: it goes to the recorder while nothing records and must fire the
    // action once. Only then does a count still at 1 after the second press show that the popover
    // took the keys.
    press(made, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(fired, 1) << "the key works while nothing records";

    ShortcutRecordingPopover* popover = open(made);
    press(popover, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(fired, 1) << "taken as the new combination instead";
    EXPECT_EQ(m_store.binding(ShortcutCommand::searchLibrary),
              (KeyBinding{"j", {ShortcutModifiers::kCtrl | ShortcutModifiers::kAlt}}));
    EXPECT_FALSE(made->isRecording());
}

TEST_F(ShortcutRecorderTest, ClickingElsewhereClosesWithoutChanges)
{
    ShortcutRecorder* made = recorder(ShortcutCommand::generate);
    const auto before = m_store.allBindings();
    ShortcutRecordingPopover* popover = open(made);
    popover->close(); // what a click outside a popup does
    // The popover was closed directly, not through the recorder, so the recorder has to notice the
    // closing and end its recording by itself.
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(m_store.allBindings(), before);
    popover = open(made);
    EXPECT_TRUE(popover->shownKeys().isEmpty());
    EXPECT_FALSE(popover->problem());
}

} // namespace
} // namespace sculptory::testing
