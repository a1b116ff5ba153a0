/*
 * Checks that AppSettings reads, stores and announces each preference correctly over a
 * UserDefaults file. Tests put raw values into the store before loading, or change preferences
 * through the setters and look at the stored keys. Loading a second time from the same store
 * stands for the next launch. The tests also cover the rules on top of the stored values: typed
 * views with fallbacks, print quality by memory, model options and the export destination shared
 * by the process.
 */
#include "core/AppSettings.h"
#include "core/ExportDestination.h"
#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSignalSpy>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

// Passed to each AppSettings as the first generator; it is what selectedGeneratorID reads as while
// nothing is stored.
const QString kFirstGenerator = QStringLiteral("apple-object-capture");

// Seconds since the epoch with a fraction, the same unit as crashScanCutoff, so the two can be
// compared directly.
double now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Preferences over their own defaults file.
struct Fixture {
    // Declared before `defaults`, whose initializer needs the folder's path. It is also destroyed
    // after it.
    TempDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};

    // Each call builds new settings over the same store, like another launch. The settings work on
    // this fixture's defaults, so the fixture has to outlive them.
    std::unique_ptr<AppSettings> load() { return std::make_unique<AppSettings>(defaults, kFirstGenerator); }
};

TEST(AppSettings, AFreshUserGetsTheDefaultsAndNothingIsWritten)
{
    Fixture f;
    // The default cutoff is the moment of loading, so it can only be checked to lie between two
    // clock readings.
    const double before = now();
    const auto settings = f.load();
    const double after = now();

    EXPECT_FALSE(settings->onboardingComplete());
    EXPECT_EQ(settings->appearanceRaw(), "auto");
    EXPECT_EQ(settings->lastSeenVersion(), "");
    EXPECT_EQ(settings->defaultPresetRaw(), "balanced");
    EXPECT_EQ(settings->memoryModeRaw(), "balanced");
    EXPECT_EQ(settings->selectedBackendID(), "trellis2-mlx");
    EXPECT_EQ(settings->selectedGeneratorID(), kFirstGenerator);
    EXPECT_EQ(settings->customExportsPath(), std::nullopt);
    EXPECT_EQ(settings->printQualityRaw(), "");
    EXPECT_TRUE(settings->modelOptionSelections().isEmpty());
    EXPECT_EQ(settings->completionSoundName(), "");
    EXPECT_EQ(settings->seedDefaultRaw(), "newEachTime");
    EXPECT_EQ(settings->multiDropDefaultRaw(), "ask");
    EXPECT_EQ(settings->mockFailStageRaw(), "");
    EXPECT_TRUE(settings->agreedModelLicenses().isEmpty());
    EXPECT_TRUE(settings->territoriesConfirmedOutside().isEmpty());
    EXPECT_EQ(settings->inBetweenRetentionRaw(), "forever");
    EXPECT_GE(settings->crashScanCutoff(), before);
    EXPECT_LE(settings->crashScanCutoff(), after);
    EXPECT_EQ(settings->modelFolderURL(), std::nullopt);

    // The flags are read by property name through the meta-object, which also checks that they are
    // exposed under these names.
    const std::pair<const char*, bool> flags[] = {
        {"onboardingComplete", false},         {"userChoseBackend", false},
        {"powerSaver", false},                 {"autoRemoveBackground", true},
        {"autoEngine", true},                  {"askWhereToSaveExports", false},
        {"includeSourceWith3D", false},        {"remindEngineLicenseOnExport", true},
        {"offerCrashReports", true},           {"watermarkExports", true},
        {"sourceBadgeExports", true},          {"preferHighDetailTexture", false},
        {"notifyWhenReady", true},             {"showLiveShapePreview", true},
        {"showLogExpanded", false},            {"detailedLogging", false},
        {"stageTimingsInLog", false},          {"debugMode", false},
        {"mockFastForward", false},            {"keepAwakeWhileGenerating", true},
        {"pauseQueueOnBattery", false},
    };
    for (const auto& [name, expected] : flags) {
        SCOPED_TRACE(name);
        EXPECT_EQ(settings->property(name).toBool(), expected);
    }

    // Reading defaults must leave no trace: neither a key in the store nor a file on disk.
    EXPECT_TRUE(f.defaults.keys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.defaults.filePath()));
}

TEST(AppSettings, RawKeyRule)
{
    // The ending "Raw" is dropped from a property's name to get its key, as in appearanceRaw and
    // appearance. mockFailStageRaw is the exception and keeps it. Stored files depend on these
    // keys, so changing the rule would lose users' choices.
    EXPECT_EQ(AppSettings::storageKey(u"appearanceRaw"), "appearance");
    EXPECT_EQ(AppSettings::storageKey(u"inBetweenRetentionRaw"), "inBetweenRetention");
    EXPECT_EQ(AppSettings::storageKey(u"mockFailStageRaw"), "mockFailStageRaw");
    EXPECT_EQ(AppSettings::storageKey(u"debugMode"), "debugMode");
    EXPECT_EQ(AppSettings::storageKey(u"userChoseBackend"), "userChoseBackend");

    // Every preference, assigned a value other than its current one, lands under the key
    // the rule gives and nowhere else.
    Fixture f;
    const auto settings = f.load();
    const QMetaObject& meta = AppSettings::staticMetaObject;
    // propertyOffset() skips what QObject declares itself. The fixed count makes a new or removed
    // preference fail here until the number is updated.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 39);
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString name = QString::fromLatin1(property.name());
        SCOPED_TRACE(name.toStdString());
        QVariant value;
        switch (property.metaType().id()) {
        // Turned round from its current value, so the write is a real change whichever default the
        // flag has.
        case QMetaType::Bool: value = !property.read(settings.get()).toBool(); break;
        case QMetaType::QString: value = QStringLiteral("changed"); break;
        case QMetaType::Double: value = 42.0; break;
        default:
            // These types have no built-in id that a switch could name, so they are compared by
            // their meta type. A preference of a new type needs its own branch here.
            if (property.metaType() == QMetaType::fromType<AppSettings::OptionSelections>())
                value = QVariant::fromValue(AppSettings::OptionSelections{{"gen.opt", "v"}});
            else if (property.metaType() == QMetaType::fromType<AppSettings::StringSet>())
                value = QVariant::fromValue(AppSettings::StringSet{"a"});
            else if (property.metaType() == QMetaType::fromType<std::optional<QString>>())
                value = QVariant::fromValue(std::optional<QString>(QStringLiteral("/tmp/exports")));
            else
                FAIL() << "unexpected property type " << property.typeName();
        }
        // Made anew for each property on its own notify signal, so exactly one announcement per
        // write can be checked.
        QSignalSpy changed(settings.get(), property.notifySignal());
        const QStringList keysBefore = f.defaults.keys();
        ASSERT_TRUE(property.write(settings.get(), value));
        EXPECT_EQ(changed.count(), 1);
        QStringList added = f.defaults.keys();
        // What remains are the keys this one write added. A write under a second key, or under a
        // key already there, would make the comparison fail.
        added.removeIf([&](const QString& key) { return keysBefore.contains(key); });
        EXPECT_EQ(added, QStringList{AppSettings::storageKey(name)});
    }
}

TEST(AppSettings, StoredValuesOfAnotherKindReadAsDefaults)
{
    Fixture f;
    // Each key gets a value that the settings must either convert or replace by the default. The
    // matching checks below show which of the two happens.
    const std::pair<const char*, QVariant> stored[] = {
        {"watermarkExports", QStringLiteral("no")},  // default true: only a Boolean counts
        {"notifyWhenReady", false},
        {"debugMode", QStringLiteral("YES")},        // default false: the lenient reading
        {"powerSaver", 1},
        {"appearance", QStringLiteral("Dark")},      // names no case: exact matching
        {"defaultPreset", QStringLiteral("turbo")},
        {"seedDefault", QStringLiteral("KeepLast")},
        {"multiDropDefault", QStringLiteral("oneProject")},
        {"inBetweenRetention", QStringLiteral("weekly")},
        {"lastSeenVersion", 3},                      // a number reads as its text
        {"selectedBackendID", true},                 // a Boolean is no text
        {"modelOptionSelections", QVariantMap{{"a.b", "c"}, {"a.d", 2}}},
        {"agreedModelLicenses", QVariantList{"x", 1}},
        {"territoriesConfirmedOutside", QStringLiteral("eu")},
        {"crashScanCutoff", QStringLiteral("1234")},
        {"customExportsPath", false},
        {"mockFailStageRaw", QStringLiteral("generating_mesh")},
    };
    // Stored before the settings are loaded, so loading has to cope with them.
    for (const auto& [key, value] : stored)
        f.defaults.setValue(key, value);
    // The file's exact bytes, compared again at the end to show that loading repairs or rewrites
    // nothing.
    const QByteArray fileBefore = sculptory::testing::readFile(f.defaults.filePath());
    const double before = now();
    const auto settings = f.load();

    // The text "no" is not a Boolean, so this flag keeps its default of true, while the real false
    // of notifyWhenReady is taken.
    EXPECT_TRUE(settings->watermarkExports());
    EXPECT_FALSE(settings->notifyWhenReady());
    // For flags that are off by default, the text "YES" and the number 1 both count as true.
    EXPECT_TRUE(settings->debugMode());
    EXPECT_TRUE(settings->powerSaver());
    // The raw property returns the stored text as it is; only the typed view falls back when the
    // text names no case.
    EXPECT_EQ(settings->appearanceRaw(), "Dark");
    EXPECT_EQ(settings->appearance(), AppAppearance::automatic);
    EXPECT_EQ(settings->defaultPreset(), GenerationPreset::balanced);
    EXPECT_EQ(settings->seedDefault(), SeedDefault::newEachTime);
    // This text does name a case exactly, so it is taken in place of the default, "ask".
    EXPECT_EQ(settings->multiDropDefault(), MultiDropDefault::oneProject);
    EXPECT_EQ(settings->inBetweenRetention(), InBetweenRetention::keepForever);
    EXPECT_EQ(settings->lastSeenVersion(), "3");
    EXPECT_EQ(settings->selectedBackendID(), "trellis2-mlx");
    // One entry that is not text makes the whole map count as unreadable: "a.b" is dropped
    // together with the number under "a.d". The list with a 1 in it is treated the same way.
    EXPECT_TRUE(settings->modelOptionSelections().isEmpty());
    EXPECT_TRUE(settings->agreedModelLicenses().isEmpty());
    EXPECT_TRUE(settings->territoriesConfirmedOutside().isEmpty());
    // The text "1234" is not accepted as a number, so the cutoff is the time of loading.
    EXPECT_GE(settings->crashScanCutoff(), before);
    EXPECT_EQ(settings->customExportsPath(), std::nullopt);
    // The one "Raw" property whose key keeps the ending.
    EXPECT_EQ(settings->mockFailStageRaw(), "generating_mesh");

    // What could not be read stays stored as it was.
    EXPECT_EQ(sculptory::testing::readFile(f.defaults.filePath()), fileBefore);
}

TEST(AppSettings, StoredValuesSurviveAReload)
{
    Fixture f;
    {
        // The inner scope ends these settings before the stored values are looked at, so nothing
        // below can come from the object that set them.
        const auto settings = f.load();
        settings->setAppearance(AppAppearance::dark);
        settings->setInBetweenRetention(InBetweenRetention::sevenDays);
        // Given as b, a and stored as a, b: the set is written in sorted order, whatever the order
        // of assignment.
        settings->setAgreedModelLicenses({"b", "a"});
        // The half second is exact in binary, so the value can be compared with EXPECT_EQ after
        // its way through the file.
        settings->setCrashScanCutoff(1700000000.5);
        // The generator and the option are joined with a dot to form the map key, here
        // "vast-triposg.quality".
        settings->setOption("vast-triposg", "quality", "50");
        settings->setShowLogExpanded(true);
        settings->setAutoEngine(false);
    }
    EXPECT_EQ(f.defaults.stringValue("appearance"), "dark");
    EXPECT_EQ(f.defaults.stringValue("inBetweenRetention"), "sevenDays");
    EXPECT_EQ(f.defaults.listValue("agreedModelLicenses"), (QVariantList{"a", "b"}));
    EXPECT_EQ(f.defaults.mapValue("modelOptionSelections"), (QVariantMap{{"vast-triposg.quality", "50"}}));

    // A second UserDefaults on the same path reads the file itself, which shows that the values
    // reached the disk and not just the first store's memory.
    UserDefaults reread(f.defaults.filePath());
    const AppSettings settings(reread, kFirstGenerator);
    EXPECT_EQ(settings.appearance(), AppAppearance::dark);
    EXPECT_EQ(settings.inBetweenRetention(), InBetweenRetention::sevenDays);
    EXPECT_EQ(settings.agreedModelLicenses(), (AppSettings::StringSet{"a", "b"}));
    EXPECT_EQ(settings.crashScanCutoff(), 1700000000.5);
    EXPECT_EQ(settings.modelOptionSelections().value("vast-triposg.quality"), "50");
    EXPECT_TRUE(settings.showLogExpanded());
    EXPECT_FALSE(settings.autoEngine());
}

TEST(AppSettings, AnEqualAssignmentIsWrittenButNotAnnounced)
{
    Fixture f;
    const auto settings = f.load();
    QSignalSpy debugChanged(settings.get(), &AppSettings::debugModeChanged);
    QSignalSpy keysChanged(&f.defaults, &UserDefaults::valueChanged);

    // The value equals the default, so no signal is sent, yet the key is now present in the store.
    settings->setDebugMode(false); // the default, but now stored
    EXPECT_EQ(debugChanged.count(), 0);
    EXPECT_EQ(f.defaults.boolValue("debugMode"), false);
    settings->setDebugMode(true);
    // Only the change from false to true is announced; the repeat is not.
    settings->setDebugMode(true);
    EXPECT_EQ(debugChanged.count(), 1);

    QSignalSpy setsChanged(settings.get(), &AppSettings::agreedModelLicensesChanged);
    settings->setAgreedModelLicenses({"a", "b"});
    // The same set in another order is equal, so only the first assignment counts as a change.
    settings->setAgreedModelLicenses({"b", "a"});
    EXPECT_EQ(setsChanged.count(), 1);

    QSignalSpy cutoffChanged(settings.get(), &AppSettings::crashScanCutoffChanged);
    // Assigning the time-of-load cutoff to itself changes nothing, so it is silent too.
    settings->setCrashScanCutoff(settings->crashScanCutoff());
    EXPECT_EQ(cutoffChanged.count(), 0);

    // Recording an option choice always announces it, even when it is the same.
    QSignalSpy optionsChanged(settings.get(), &AppSettings::modelOptionSelectionsChanged);
    settings->setOption("lato2", "vertices", "2000");
    settings->setOption("lato2", "vertices", "2000");
    EXPECT_EQ(optionsChanged.count(), 2);
}

// The launch-time cutoff is kept once the program can record crashes, so a crash before the
// first scan of that launch still comes after the cutoff the next launch reads; a stored
// cutoff is never moved by it.
TEST(AppSettings, TheLaunchCutoffIsKeptOnlyWhenNoneIsStored)
{
    struct Case {
        const char* name;
        QVariant stored;
        bool keepsLaunchTime;
    };
    // An invalid QVariant stands for a key that is not stored at all. Text is not readable as a
    // cutoff, so that case behaves like the first and the launch time replaces it.
    const Case cases[] = {
        {"nothing stored", QVariant(), true},
        {"a number stored", QVariant(1700000000.5), false},
        {"text where a number belongs", QVariant(QStringLiteral("1234")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.stored.isValid())
            f.defaults.setValue("crashScanCutoff", c.stored);
        const auto launch = f.load();
        // Either the time of this launch or the stored number, depending on the case. The next
        // launch must read the same value in all three.
        const double launchCutoff = launch->crashScanCutoff();
        QSignalSpy cutoffChanged(launch.get(), &AppSettings::crashScanCutoffChanged);
        // Stores the value the settings already hold, which is why no change is announced.
        launch->keepCrashScanCutoff();
        EXPECT_EQ(cutoffChanged.count(), 0);
        // Checked first because the next line dereferences the optional.
        ASSERT_TRUE(f.defaults.doubleValue("crashScanCutoff"));
        EXPECT_EQ(*f.defaults.doubleValue("crashScanCutoff"), c.keepsLaunchTime ? launchCutoff : 1700000000.5);
        // The next launch starts from it, not from its own later start.
        EXPECT_EQ(f.load()->crashScanCutoff(), launchCutoff);
    }
}

TEST(AppSettings, CompletionSoundFollowsTheOlderSwitchUntilChosen)
{
    Fixture f;
    // Only the older on/off key is stored, with no sound name, as for someone who has not chosen a
    // sound yet.
    f.defaults.setValue("completionSound", true);
    {
        const auto settings = f.load();
        EXPECT_EQ(settings->completionSoundName(), "Glass");
        // The name "Glass" is worked out on reading and not stored, so the older switch goes on
        // deciding until a choice is made.
        EXPECT_FALSE(f.defaults.contains("completionSoundName"));
        // An empty name is a choice too: once stored it means no sound, and it wins over the older
        // switch, which is still on. A missing key is therefore not the same as an empty one.
        settings->setCompletionSoundName(QString());
    }
    EXPECT_EQ(f.defaults.boolValue("completionSound"), true);
    EXPECT_EQ(f.load()->completionSoundName(), "");

    Fixture off;
    off.defaults.setValue("completionSound", false);
    EXPECT_EQ(off.load()->completionSoundName(), "");
}

TEST(AppSettings, PrintQualityComesFromTheChoiceOrFromMemory)
{
    // The values lie on both sides of each limit: 31 is still standard and 32 is high, 63 is still
    // high and 64 is ultra.
    const std::pair<int, PrintQuality> tiers[] = {
        {8, PrintQuality::standard}, {16, PrintQuality::standard}, {31, PrintQuality::standard},
        {32, PrintQuality::high},    {48, PrintQuality::high},     {63, PrintQuality::high},
        {64, PrintQuality::ultra},   {192, PrintQuality::ultra},
    };
    for (const auto& [memory, tier] : tiers) {
        SCOPED_TRACE(memory);
        EXPECT_EQ(printQualityForMemory(memory), tier);
    }
    EXPECT_EQ(printResolution(PrintQuality::standard), 160);
    EXPECT_EQ(printResolution(PrintQuality::high), 224);
    EXPECT_EQ(printResolution(PrintQuality::ultra), 288);

    Fixture f;
    const auto settings = f.load();
    // No choice is stored yet, so this is the tier for the memory of the computer running the
    // test. It is remembered because it differs between machines.
    const PrintQuality byMemory = settings->printQuality();
    settings->setPrintQualityRaw("ultra");
    EXPECT_EQ(settings->printQuality(), PrintQuality::ultra);
    // Names are matched with their case, so the quality comes from memory again and the earlier
    // "ultra" no longer counts.
    settings->setPrintQualityRaw("Ultra"); // names no tier
    EXPECT_EQ(settings->printQuality(), byMemory);
}

TEST(AppSettings, OptionValueIgnoresChoicesThatNoLongerApply)
{
    Fixture f;
    const auto settings = f.load();
    // The values that may be chosen, passed in by the caller together with a fallback. A stored
    // choice counts only while it is in this list.
    const QStringList allowedHere{"768", "1024"};
    // With nothing stored, the caller's fallback is returned.
    EXPECT_EQ(settings->optionValue("stable-x-hi3dgen", "quality", allowedHere, "1024"), "1024");

    settings->setOption("stable-x-hi3dgen", "quality", "768");
    EXPECT_EQ(settings->optionValue("stable-x-hi3dgen", "quality", allowedHere, "1024"), "768");

    // More than this computer's memory allows: the effective default, the choice kept.
    settings->setOption("stable-x-hi3dgen", "quality", "2048");
    EXPECT_EQ(settings->optionValue("stable-x-hi3dgen", "quality", allowedHere, "1024"), "1024");
    EXPECT_EQ(settings->modelOptionSelections().value("stable-x-hi3dgen.quality"), "2048");

    // Text that was never a valid value is handled like one that is not allowed: the fallback is
    // returned.
    settings->setOption("stable-x-hi3dgen", "quality", "not a value");
    EXPECT_EQ(settings->optionValue("stable-x-hi3dgen", "quality", allowedHere, "1024"), "1024");
    // Another generator's choice does not leak across.
    EXPECT_EQ(settings->optionValue("tencentarc-pixal3d", "quality", allowedHere, "768"), "768");
}

TEST(AppSettings, ExportSwitchesFollowThePreferences)
{
    Fixture f;
    // Stored before loading, so the settings have to pass both values on when they are created,
    // without a setter being called.
    f.defaults.setValue("askWhereToSaveExports", true);
    f.defaults.setValue("customExportsPath", "/srv/exports/../renders");
    const auto settings = f.load();
    // One object for the whole process, so what a test leaves in it is still there for the next
    // one.
    ExportDestination& destination = ExportDestination::shared();
    EXPECT_TRUE(destination.askWhereToSave());
    // The path is cleaned as it is passed on: "/srv/exports/.." becomes "/srv", which leaves
    // "/srv/renders".
    EXPECT_EQ(destination.customDirectory(), "/srv/renders");

    settings->setAskWhereToSaveExports(false);
    EXPECT_FALSE(destination.askWhereToSave());

    // No value removes the key from the store instead of writing an empty one.
    settings->setCustomExportsPath(std::nullopt);
    EXPECT_FALSE(f.defaults.contains("customExportsPath"));
    EXPECT_EQ(destination.customDirectory(), std::nullopt);

    // A relative path is resolved against the current folder.
    settings->setCustomExportsPath(QStringLiteral("exports"));
    EXPECT_EQ(destination.customDirectory(), QDir::current().absoluteFilePath("exports"));
    // An empty path names no folder.
    settings->setCustomExportsPath(QString());
    EXPECT_EQ(destination.customDirectory(), std::nullopt);
}

TEST(AppSettings, TypedViewsStoreRawValues)
{
    Fixture f;
    const auto settings = f.load();
    settings->setDefaultPreset(GenerationPreset::quality);
    settings->setSeedDefault(SeedDefault::keepLast);
    settings->setMultiDropDefault(MultiDropDefault::separateProjects);
    // The stored text is "forever" and not the case's name, so renaming the case must not change
    // what is written.
    settings->setInBetweenRetention(InBetweenRetention::keepForever);
    // The path is given with a "." step in it; the view that returns the folder cleans it to
    // "/models/weights".
    settings->setModelFolderPath("/models/./weights");
    EXPECT_EQ(f.defaults.stringValue("defaultPreset"), "quality");
    EXPECT_EQ(f.defaults.stringValue("seedDefault"), "keepLast");
    EXPECT_EQ(f.defaults.stringValue("multiDropDefault"), "separateProjects");
    EXPECT_EQ(f.defaults.stringValue("inBetweenRetention"), "forever");
    EXPECT_EQ(settings->seedDefault(), SeedDefault::keepLast);
    EXPECT_EQ(settings->modelFolderURL(), "/models/weights");
}

} // namespace
