// Every control of the preference panes, driven as a person would: what it stores (read back
// from the preferences file) and what follows from it on screen.

#include "PaneTestSupport.h"

#include "app/system/PowerManager.h"
#include "core/AppSettings.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ViewSlots.h"
#include "ui/settings/panes/GeneralPane.h"
#include "ui/settings/panes/PerformancePane.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>

namespace sculptory::testing {
namespace {

using ui::settings::Pane;
using ui::settings::PopupPicker;
using ui::settings::SegmentedPicker;
using ui::settings::SwitchButton;

// Fixture for the tests below: it builds a pane through the same factory for each `Pane` value and
// gives it the model, the search query and a shortcut filter. `open` dereferences `model`, so
// `start()` must have run before it.
class PaneControlsTest : public PaneTest {
protected:
    // The widget returned is the one `host` hands back, and the tests look up their controls by
    // object name below it.
    QWidget* open(Pane pane)
    {
        const ui::settings::PaneContext context{*model, search, shortcutFilter};
        return host(ui::settings::paneFactory(pane)(context, nullptr));
    }
    ui::settings::SearchQuery shortcutFilter;
};

// Looks a control up by object name anywhere below `root`. A missing control is recorded as a
// failure with its name, and null is still returned, because a function that returns a value
// cannot use `ASSERT_TRUE`.
template <typename T>
T* child(QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// Sends a real mouse press and release instead of calling a slot, so the widget's own event
// handling is tested too. The point is 8 pixels from the left edge at half the height: a widget 30
// high is clicked at (8, 15). Pending events are then run, so callers can check the result
// straight away.
void click(QWidget* root, const char* name)
{
    auto* target = child<QWidget>(root, name);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
    QApplication::processEvents();
}

// One row of the table: `act` works the control, then the value under `key` in the preferences
// file must equal `stored`. `follows` may be left empty when nothing else is to be checked.
struct ControlCase {
    const char* what;
    Pane pane;
    std::function<void(QWidget*)> act;
    const char* key;
    QJsonValue stored;
    // What follows on screen (and in the model) from the new value.
    std::function<void(QWidget*, app::AppModel&)> follows;
};

// All rows share one model and one preferences file and run in the order listed, so a row starts
// from what the rows before it stored.
TEST_F(PaneControlsTest, EveryControlStoresItsKeyAndWhatDependsOnItFollows)
{
    // With no engine ready, the engine picker lists only Auto and the selected engine, so the
    // "engine" row can choose this one only because it is stored here before the start.
    defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    configureWorkspace();
    start();
    // Order matters: "sound on" enables the sound picker that "sound chosen" then uses. Switch
    // rows give the value after a single click, so they also depend on the starting value:
    // `notifyWhenReady` starts on and ends false, `powerSaver` starts off and ends true. Moving a
    // row, or changing a default, changes what its row must expect.
    const QList<ControlCase> cases{
        {"appearance", Pane::general, [](QWidget* pane) { click(pane, "segment-dark"); }, "appearance", "dark",
         [](QWidget* pane, app::AppModel& app) {
             EXPECT_EQ(child<SegmentedPicker>(pane, "appearancePicker")->selectedTag(), "dark");
             EXPECT_EQ(app.settings().appearance(), core::AppAppearance::dark);
         }},
        {"notification", Pane::general, [](QWidget* pane) { click(pane, "notifySwitch"); }, "notifyWhenReady", false,
         [](QWidget* pane, app::AppModel&) { EXPECT_FALSE(child<SwitchButton>(pane, "notifySwitch")->isChecked()); }},
        {"sound on", Pane::general, [](QWidget* pane) { click(pane, "soundSwitch"); }, "completionSoundName", "Glass",
         [](QWidget* pane, app::AppModel&) { EXPECT_TRUE(child<PopupPicker>(pane, "soundPicker")->isEnabled()); }},
        {"sound chosen", Pane::general, [](QWidget* pane) { choose(child<PopupPicker>(pane, "soundPicker"), "Ping"); },
         "completionSoundLast", "Ping",
         [](QWidget*, app::AppModel& app) { EXPECT_EQ(app.settings().completionSoundName(), "Ping"); }},
        {"watermark", Pane::general, [](QWidget* pane) { click(pane, "watermarkSwitch"); }, "watermarkExports", false, {}},
        {"source photo", Pane::general, [](QWidget* pane) { click(pane, "includeSourceSwitch"); }, "includeSourceWith3D", true, {}},
        {"engine", Pane::general,
         [](QWidget* pane) { choose(child<PopupPicker>(pane, "enginePicker"), "microsoft-trellis2-4b"); }, "autoEngine", false,
         [](QWidget*, app::AppModel& app) { EXPECT_EQ(app.settings().selectedGeneratorID(), "microsoft-trellis2-4b"); }},
        {"quality", Pane::generation, [](QWidget* pane) { choose(child<PopupPicker>(pane, "qualityPicker"), "quality"); },
         "defaultPreset", "quality",
         [](QWidget*, app::AppModel& app) { EXPECT_EQ(app.settings().defaultPreset(), core::GenerationPreset::quality); }},
        {"seed", Pane::generation, [](QWidget* pane) { choose(child<PopupPicker>(pane, "seedPicker"), "keepLast"); },
         "seedDefault", "keepLast", {}},
        {"background", Pane::generation, [](QWidget* pane) { click(pane, "removeBackgroundSwitch"); }, "autoRemoveBackground",
         false, {}},
        {"several photos", Pane::generation,
         [](QWidget* pane) { choose(child<PopupPicker>(pane, "multiDropPicker"), "separateProjects"); }, "multiDropDefault",
         "separateProjects", {}},
        {"live preview", Pane::generation, [](QWidget* pane) { click(pane, "livePreviewSwitch"); }, "showLiveShapePreview",
         false, {}},
        {"log", Pane::generation, [](QWidget* pane) { click(pane, "logExpandedSwitch"); }, "showLogExpanded", true, {}},
        {"memory", Pane::performance, [](QWidget* pane) { click(pane, "memory-performance"); }, "memoryMode", "performance",
         [](QWidget* pane, app::AppModel&) {
             // `isVisibleTo(pane)` tells whether the mark would show if the pane did, so the
             // result does not depend on the pane itself being on screen. Both rows are checked
             // because the mark must leave the old mode as well as reach the new one.
             EXPECT_TRUE(child<QWidget>(pane, "memory-performance")->findChild<QLabel*>("checkmark")->isVisibleTo(pane));
             EXPECT_FALSE(child<QWidget>(pane, "memory-balanced")->findChild<QLabel*>("checkmark")->isVisibleTo(pane));
         }},
        {"power saver", Pane::performance, [](QWidget* pane) { click(pane, "powerSaverSwitch"); }, "powerSaver", true, {}},
        {"keep awake", Pane::performance, [](QWidget* pane) { click(pane, "keepAwakeSwitch"); }, "keepAwakeWhileGenerating",
         false, {}},
        {"pause on battery", Pane::performance, [](QWidget* pane) { click(pane, "pauseOnBatterySwitch"); },
         "pauseQueueOnBattery", true, {}},
        {"retention", Pane::storage, [](QWidget* pane) { choose(child<PopupPicker>(pane, "retentionPicker"), "sevenDays"); },
         "inBetweenRetention", "sevenDays", {}},
        {"exports ask", Pane::storage, [](QWidget* pane) { choose(child<PopupPicker>(pane, "exportsPicker"), "ask"); },
         "askWhereToSaveExports", true,
         [](QWidget* pane, app::AppModel&) {
             // With "ask" chosen there is no fixed exports folder to link to, so the links are
             // hidden and the detail text changes with them.
             EXPECT_FALSE(child<QWidget>(pane, "exportLinks")->isVisibleTo(pane));
             EXPECT_EQ(child<QLabel>(pane, "exportsDetail")->text(), "You pick a place for every export");
         }},
        {"detailed logging", Pane::backend, [](QWidget* pane) { click(pane, "detailedLoggingSwitch"); }, "detailedLogging",
         true, {}},
        {"stage timings", Pane::backend, [](QWidget* pane) { click(pane, "stageTimingsSwitch"); }, "stageTimingsInLog", true,
         {}},
        {"crash reports", Pane::backend, [](QWidget* pane) { click(pane, "offerCrashReportsSwitch"); }, "offerCrashReports",
         false, {}},
    };
    for (const ControlCase& test : cases) {
        // Adds the row's name to failures raised inside `act` and `follows`, which would otherwise
        // give only a line shared by many rows.
        SCOPED_TRACE(test.what);
        // Each row gets a newly built pane, so its controls first load what is stored at that
        // moment.
        QWidget* pane = open(test.pane);
        test.act(pane);
        EXPECT_EQ(storedDefaults().value(QString::fromLatin1(test.key)), test.stored) << test.key;
        if (test.follows)
            test.follows(pane, *model);
    }
}

// Two keys work together here: `completionSoundName` is the sound in use and `completionSoundLast`
// remembers the last one picked, so that switching off and on again does not lose the choice.
TEST_F(PaneControlsTest, TheSoundSwitchBringsBackTheSoundChosenLast)
{
    configureWorkspace();
    start();
    QWidget* pane = open(Pane::general);
    auto* picker = child<PopupPicker>(pane, "soundPicker");
    EXPECT_FALSE(picker->isEnabled()) << "a fresh install plays no sound";
    // The picker names what each sound plays; the preference keeps the stored names.
    EXPECT_EQ(picker->entryTexts(), QStringList({"Complete", "Message", "Information", "Warning", "Instant message", "Bell"}));
    // Nothing counts as chosen last until the user has picked a sound.
    EXPECT_FALSE(storedDefaults().contains("completionSoundLast"));
    click(pane, "soundSwitch");
    choose(picker, "Hero");
    // The list holds exactly one entry, so picking a sound plays it once and turning the switch on
    // just before played nothing.
    EXPECT_EQ(played, QStringList{"Hero"});
    click(pane, "soundSwitch");
    EXPECT_EQ(storedDefaults().value("completionSoundName"), "");
    EXPECT_EQ(picker->currentText(), "Message") << "shown greyed out while off";
    EXPECT_FALSE(picker->isEnabled());
    click(pane, "soundSwitch");
    // Hero comes back, not Glass, which is what the switch stores when no sound has been picked
    // yet.
    EXPECT_EQ(storedDefaults().value("completionSoundName"), "Hero");
}

TEST_F(PaneControlsTest, TheNotificationHintShowsOnlyWhileNotificationsAreOnButDenied)
{
    configureWorkspace();
    start();
    // Set before the pane is opened, because the hint is expected as soon as the pane exists,
    // without waiting for events.
    permission = ui::settings::NotificationPermission::denied;
    // The cast is unchecked: it relies on the factory making a `GeneralPane` for `Pane::general`
    // and on `host` returning that same widget.
    auto* pane = static_cast<ui::settings::GeneralPane*>(open(Pane::general));
    EXPECT_TRUE(pane->isHintShown());
    // Notifications start on, so one click turns them off. The permission is still denied, which
    // shows that the hint needs both conditions.
    click(pane, "notifySwitch");
    EXPECT_FALSE(pane->isHintShown());
}

TEST_F(PaneControlsTest, EngineAndQualityAgreeBetweenGeneralAndGeneration)
{
    defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    configureWorkspace();
    start();
    QWidget* general = open(Pane::general);
    auto* engine = child<PopupPicker>(general, "enginePicker");
    // An engine id is stored, yet Auto is shown: the id alone does not end automatic choice;
    // picking an engine in the list does.
    EXPECT_EQ(engine->currentText(), "Auto");
    // No engine is ready: Auto, the divider and the selected engine the catalogue knows.
    EXPECT_EQ(engine->entryTexts(), (QStringList{"Auto", "—", "TRELLIS.2 4B"}));
    choose(engine, "microsoft-trellis2-4b");
    choose(child<PopupPicker>(general, "qualityPicker"), "fast");
    // Opened only after both choices were made in General, so this checks what a new pane reads
    // from the shared settings, not live updating between two open panes.
    QWidget* generation = open(Pane::generation);
    EXPECT_EQ(child<PopupPicker>(generation, "enginePicker")->selectedTag(), "microsoft-trellis2-4b");
    EXPECT_EQ(child<PopupPicker>(generation, "qualityPicker")->currentText(), "Fast");
    choose(child<PopupPicker>(generation, "enginePicker"), "__auto__");
    EXPECT_EQ(storedDefaults().value("autoEngine"), true);
    EXPECT_EQ(storedDefaults().value("selectedGeneratorID"), "microsoft-trellis2-4b") << "the engine chosen before stays";
}

// Unknown stored values must neither break a pane nor leave a picker without a choice. They are
// written before `start()`, so the application meets them as it would meet an old or hand-edited
// preferences file.
TEST_F(PaneControlsTest, StoredValuesThatNameNoCaseShowTheirFallbacks)
{
    defaults.setValue("appearance", QStringLiteral("sepia"));
    defaults.setValue("defaultPreset", QStringLiteral("ultra"));
    defaults.setValue("seedDefault", QStringLiteral("random"));
    defaults.setValue("multiDropDefault", QStringLiteral("all"));
    defaults.setValue("memoryMode", QStringLiteral(""));
    configureWorkspace();
    start();
    EXPECT_EQ(child<SegmentedPicker>(open(Pane::general), "appearancePicker")->selectedTag(), "auto");
    QWidget* generation = open(Pane::generation);
    EXPECT_EQ(child<PopupPicker>(generation, "qualityPicker")->currentText(), "Balanced");
    EXPECT_EQ(child<PopupPicker>(generation, "seedPicker")->currentText(), "New each time");
    EXPECT_EQ(child<PopupPicker>(generation, "multiDropPicker")->currentText(), "Ask");
    QWidget* performance = open(Pane::performance);
    EXPECT_TRUE(child<QWidget>(performance, "memory-balanced")->findChild<QLabel*>("checkmark")->isVisibleTo(performance));
    // The row already carries the checkmark through the fallback, but the click must still write
    // its value. Skipping the write because the mode looks unchanged would leave the unusable
    // value in the file.
    click(performance, "memory-balanced");
    EXPECT_EQ(storedDefaults().value("memoryMode"), "balanced");
}

TEST_F(PaneControlsTest, PowerSaverDetailFollowsTheBatteryWhileThePaneIsOpen)
{
    configureWorkspace();
    power.onBattery = true;
    start();
    QWidget* pane = open(Pane::performance);
    // Finds the label again on each call, so it gives the text shown now, not the one from when
    // the pane opened.
    const auto detail = [&] { return child<QWidget>(pane, "powerSaverLabel")->findChild<QLabel*>("rowDetail")->text(); };
    EXPECT_EQ(detail(), "Slower and cooler; on now because the computer is on battery");
    power.onBattery = false;
    // Changing the field alone tells nobody; this call announces it. The model catches up while
    // events run, hence the wait before the text is read again.
    power.changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->power().isOnBattery(); }, 2000));
    EXPECT_EQ(detail(), "Slower and cooler; on automatically on battery");
    EXPECT_EQ(child<QLabel>(pane, "jobsAtOnceValue")->text(), "1");
}

TEST_F(PaneControlsTest, MemoryDetailsRoundTheRecommendedFigure)
{
    configureWorkspace();
    start();
    // Built directly instead of through `open`, because the recommended memory figure is a
    // constructor argument and the expected texts depend on it.
    ui::settings::PerformancePane pane(*model, &search, nullptr, 10.5);
    const auto detail = [&](const char* row) {
        return pane.findChild<QWidget*>(QString::fromLatin1(row))->findChild<QLabel*>("rowDetail")->text();
    };
    // 10.5 must become 11: cutting off the fraction, or rounding halves to the even number, would
    // give 10.
    EXPECT_EQ(detail("memory-balanced"), "Uses up to about 11 GB, the limit this computer recommends for graphics work.");
    EXPECT_EQ(detail("memory-efficiency"), "Keeps most engines under about 6 GB and frees memory as it goes. A little slower.");
    // Neither of the two texts checked above contains "ram", so the rows must match through other
    // search words. No events are run before the check, so the tint has to follow the query at
    // once.
    search.setText("ram");
    for (const char* row : {"memory-efficiency", "memory-balanced", "memory-performance"})
        EXPECT_TRUE(static_cast<ui::settings::SearchableRow*>(pane.findChild<QWidget*>(row))->isTinted()) << row;
}

} // namespace
} // namespace sculptory::testing

namespace sculptory::testing {
namespace {

// The chosen appearance shows as the one segment filled with the accent, in both appearances.
TEST_F(PaneControlsTest, TheChosenAppearanceSegmentIsFilledInBothAppearances)
{
    configureWorkspace();
    start();
    QWidget* pane = open(Pane::general);
    auto* picker = child<SegmentedPicker>(pane, "appearancePicker");
    ASSERT_TRUE(picker);
    picker->select("light");
    inBothAppearances([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Lets the widgets take on the new appearance before their pixels are read.
        QApplication::processEvents();
        for (const char* tag : {"auto", "light", "dark"}) {
            QAbstractButton* segment = picker->segment(QString::fromLatin1(tag));
            ASSERT_TRUE(segment);
            // A point of the segment's own fill, clear of its text and its rounded corners.
            const QColor fill = segment->grab().toImage().pixelColor(segment->width() / 2, 2);
            // Read inside the loop, under the appearance in force, since the accent may differ
            // between light and dark.
            const QColor accent = ui::Theme::color(ui::ThemeColor::accent);
            // Adds up the differences of the three colour channels and allows a small deviation:
            // off by 10, 10 and 9 makes 29 and still counts as the accent, off by 10 in each makes
            // 30 and does not.
            const bool accented = std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green())
                                      + std::abs(fill.blue() - accent.blue()) < 30;
            // Fails both when "light" lacks the accent and when another segment has it. Wrapping
            // `tag` in a `QByteArray` compares the text; comparing the two pointers would not.
            EXPECT_EQ(accented, QByteArray(tag) == "light") << tag << " is " << fill.name().toStdString();
        }
    });
}

TEST_F(PaneControlsTest, ScreenshotsOfEveryPaneInTheWindow)
{
    configureWorkspace();
    start();
    model->settings().setDebugMode(true);
    QWidget* window = ui::viewSlots().settingsWindow(*model, nullptr);
    // The slot returns a plain `QWidget`; the cast gives null if it is filled with another kind of
    // window, and the next check then stops the test.
    auto* settingsWindow = qobject_cast<ui::settings::SettingsWindow*>(window);
    ASSERT_TRUE(settingsWindow);
    settingsWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
    for (const Pane pane : {Pane::general, Pane::generation, Pane::storage, Pane::performance, Pane::backend}) {
        settingsWindow->setSelection(pane);
        // Time for the newly selected pane to be laid out and painted; the shorter wait below does
        // the same after each change of appearance.
        QTest::qWait(100);
        inBothAppearances([&](bool) {
            QTest::qWait(30);
            saveViewScreenshot(*settingsWindow, "settings", QStringLiteral("pane-") + ui::settings::paneRaw(pane));
        });
    }
    // The window was made for this test alone, and nothing else here deletes it.
    delete settingsWindow;
}

} // namespace
} // namespace sculptory::testing
