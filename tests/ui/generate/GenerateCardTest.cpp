// The generate card and its engine picker, driven as a person would, with screenshots.

#include "GenerateFixture.h"

#include "generation/GeneratorViewModel.h"
#include "storage/ModelDownloadManager.h"
#include "ui/generate/AutoEngine.h"
#include "ui/generate/EnginePickerPopover.h"
#include "ui/generate/GenerateCard.h"
#include "ui/generate/GenerateWidgets.h"
#include "support/ClippedText.h"
#include "ui/theme/SegmentedControl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QMenu>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace sculptory;
using namespace sculptory::testing;
using ui::GenerateCard;
using ui::EnginePickerPopover;

namespace {

const QString kTrellis = "microsoft-trellis2-4b";
const QString kTripoSG = "vast-triposg";
const QString kSF3D = "stability-sf3d";
const QString kStep1X = "stepfun-step1x-3d";

class GenerateCardTest : public GenerateFixture {
protected:
    // A card in a window of its own, as the setup page's column holds it.
    GenerateCard& showCard(const QStringList& ready, int available = 64, bool advanced = false)
    {
        app::AppModel& app = model ? *model : makeModel();
        GenerateCard::Inputs inputs;
        inputs.availableGB = [this] { return availableGB; };
        inputs.photoCount = [this] { return photoCount; };
        inputs.onChooseEngine = [this](const storage::ModelManifest& row) {
            chosen.append(row.id);
            model->settings().setSelectedGeneratorID(row.id);
        };
        inputs.onOptionChanged = [this] { ++optionChanges; };
        inputs.advancedForSnapshot = advanced;
        inputs.openSettings = [this] { ++settingsOpened; };
        inputs.defaults = &defaults;
        availableGB = available;
        host = std::make_unique<QWidget>();
        host->resize(268 + 24, 560); // the setup page's card column is 268 wide
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(12, 12, 12, 12);
        card = new GenerateCard(app, catalogue(ready), std::move(inputs), host.get());
        column->addWidget(card);
        column->addStretch(1);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *card;
    }

    // Lets the card redraw from the state just changed.
    void settle()
    {
        QTest::qWait(20);
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return card->findChild<T*>(name);
    }

    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    ui::SegmentedControl* picker() const { return find<ui::SegmentedControl>("qualityPicker"); }

    // The picker's titles as they are drawn.
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int i = 0; i < int(picker()->items().size()); ++i)
            titles << picker()->shownTitle(i);
        return titles;
    }

    void choose(const QString& value)
    {
        ui::SegmentedControl* control = picker();
        for (int i = 0; i < int(control->items().size()); ++i)
            if (control->items()[std::size_t(i)].value == value)
                QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(i).center());
    }

    void shoot(const QString& name, QWidget* widget = nullptr)
    {
        saveViewScreenshot(widget ? *widget : *host, "generate", name);
    }

    std::unique_ptr<QWidget> host;
    GenerateCard* card = nullptr;
    int availableGB = 64;
    int photoCount = 1;
    int optionChanges = 0;
    int settingsOpened = 0;
    QStringList chosen;
};

} // namespace

// TRELLIS.2 with nothing changed: three presets and no summary; a fixed seed makes it Custom;
// choosing the preset already chosen resets every option, the mesh and the seed.
TEST_F(GenerateCardTest, PresetsCustomAndReset)
{
    makeModel();
    model->generator().setPreset(core::GenerationPreset::balanced);
    showCard({kTrellis});
    ASSERT_TRUE(picker());
    EXPECT_EQ(shownTitles(), QStringList({"Fast", "Balanced", "High"}));
    EXPECT_EQ(picker()->selection(), "balanced");
    EXPECT_FALSE(find("customSummary"));
    EXPECT_EQ(text("engineName"), "TRELLIS.2 4B");

    model->generator().setUseFixedSeed(true);
    model->generator().setOutputMode(core::OutputMode::game);
    settle();
    EXPECT_EQ(shownTitles(), QStringList({"Fast", "Balanced", "High", "Custom"})) << "every title shown whole";
    EXPECT_THAT(sculptory::testing::clippedTexts(*card), ::testing::IsEmpty()) << "the header's name and button too";
    EXPECT_EQ(picker()->selection(), "custom");
    EXPECT_EQ(text("customSummary"), "Custom: Balanced with low poly mesh and a fixed seed.");
    inBothAppearances([&](bool) { shoot("card-custom"); });

    choose("custom");
    settle();
    EXPECT_TRUE(model->generator().useFixedSeed()) << "Custom changes nothing";

    choose("balanced");
    settle();
    EXPECT_EQ(model->generator().preset(), core::GenerationPreset::balanced);
    EXPECT_FALSE(model->generator().useFixedSeed());
    EXPECT_EQ(model->generator().outputMode(), core::OutputMode::full);
    EXPECT_EQ(optionChanges, 1);
    EXPECT_FALSE(find("customSummary"));
    EXPECT_EQ(picker()->items().size(), 3u);

    choose("fast");
    settle();
    EXPECT_EQ(model->generator().preset(), core::GenerationPreset::fast);
    EXPECT_EQ(optionChanges, 2);
}

// Auto on: the chip and the reason, worded for the photos at hand; suspended: neither.
TEST_F(GenerateCardTest, AutoShowsItsChoiceAndReason)
{
    makeModel();
    model->settings().setAutoEngine(true);
    photoCount = 0;
    showCard({kTripoSG, kSF3D});
    // The setup page applies the choice when it shows.
    ui::AutoEngine::apply(*model, catalogue({kTripoSG, kSF3D}), photoCount);
    settle();
    EXPECT_EQ(text("engineName"), "TripoSG");
    EXPECT_TRUE(find("autoChip"));
    EXPECT_EQ(text("autoReason"), "Picks TripoSG for 0 photos on this computer.") << "picked for 1, worded for 0";
    inBothAppearances([&](bool) { shoot("card-auto"); });

    model->generator().loadForRegenerate([&] {
        core::GenerationJob job;
        job.id = "j";
        job.name = "Old";
        job.inputImagePath = temp.filePath("old.png");
        QImage(8, 8, QImage::Format_RGB32).save(*job.inputImagePath);
        job.jobFolderPath = temp.makeDir("old-job");
        return job;
    }());
    ASSERT_TRUE(model->generator().autoEngineSuspended());
    settle();
    EXPECT_FALSE(find("autoChip"));
    EXPECT_TRUE(text("autoReason").isEmpty());
}

// Memory and engine notices, with the card's wording and order.
TEST_F(GenerateCardTest, Notices)
{
    makeModel();
    model->generator().setPreset(core::GenerationPreset::balanced);
    showCard({kTrellis}, 14);
    auto notices = [&] {
        QStringList texts;
        for (auto* box : card->findChildren<ui::generate::NoticeBox*>())
            if (box->isVisible())
                texts.append(box->text());
        return texts;
    };
    EXPECT_TRUE(notices().isEmpty()) << "equal to the need: no notice";
    availableGB = 13;
    card->rebuildNow();
    EXPECT_EQ(notices(), QStringList({"13 GB free; this run needs about 14 GB. It will finish, more slowly. Quit other "
                                      "apps or pick Fast."}));
    model->generator().setPreset(core::GenerationPreset::fast);
    model->setEngineInstallFailure(QString("The download was cut off."));
    settle();
    EXPECT_EQ(notices(), QStringList({"13 GB free; this run needs about 14 GB. It will finish, more slowly. Quit other apps.",
                                      "The engine could not finish installing. The download was cut off. Pick it again to "
                                      "retry."}));
    EXPECT_EQ(text("estimate"), "about 14 GB memory");
    inBothAppearances([&](bool) { shoot("card-notices"); });
}

// A new measure of free memory from the host redraws the memory notice when it changes, and
// only then.
TEST_F(GenerateCardTest, AFreshMemoryMeasureRedrawsTheNotice)
{
    makeModel();
    model->generator().setPreset(core::GenerationPreset::fast);
    showCard({kTrellis}, 64);
    const auto memoryNotice = [&]() -> QString {
        for (auto* box : card->findChildren<ui::generate::NoticeBox*>())
            if (box->isVisible() && box->text().contains("GB free"))
                return box->text();
        return {};
    };
    // The engines' install states are read from the disk in the background as the model
    // starts, and the card redraws when they come in: on a busy machine that can be after
    // the card is shown. Redraws are counted once a reading is over.
    QSignalSpy scanned(&model->modelDownloads(), &storage::ModelDownloadManager::reloadFinished);
    model->modelDownloads().refresh();
    ASSERT_TRUE(!scanned.isEmpty() || scanned.wait(5000));
    settle();
    QPointer<QWidget> header = find("engineName");
    card->memoryMeasured();
    settle();
    EXPECT_EQ(header, find("engineName")) << "plenty of memory, still plenty: nothing redrawn";
    EXPECT_TRUE(memoryNotice().isEmpty());

    availableGB = 9;
    card->memoryMeasured();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memoryNotice().isEmpty(); }, 2000));
    EXPECT_TRUE(memoryNotice().startsWith("9 GB free; this run needs about 14 GB."));
    header = find("engineName");
    card->memoryMeasured();
    settle();
    EXPECT_EQ(header, find("engineName")) << "the same measure redraws nothing";

    availableGB = 10;
    card->memoryMeasured();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memoryNotice().startsWith("10 GB free"); }, 2000));
    availableGB = 64;
    card->memoryMeasured();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memoryNotice().isEmpty(); }, 2000));
}

// An engine with a texture switch; a shape-only engine's description; no engine at all.
TEST_F(GenerateCardTest, TextureSwitchAndDescriptions)
{
    makeModel();
    model->settings().setSelectedGeneratorID(kTripoSG);
    showCard({kTripoSG});
    EXPECT_FALSE(find("qualityPicker")) << "no presets for TripoSG";
    auto* texture = find<QCheckBox>("textureSwitch");
    if (texture) {
        const bool wasOn = texture->isChecked();
        texture->click();
        settle();
        EXPECT_EQ(optionChanges, 1);
        EXPECT_NE(find<QCheckBox>("textureSwitch")->isChecked(), wasOn);
        EXPECT_TRUE(text("engineDescription").endsWith('.'));
    }

    model->settings().setSelectedGeneratorID(kStep1X);
    settle();
    EXPECT_TRUE(text("engineDescription").endsWith("Shape only, no texture.")) << text("engineDescription").toStdString();

    model->settings().setSelectedGeneratorID("no-such-engine");
    settle();
    EXPECT_EQ(text("engineName"), "No engine");
    EXPECT_FALSE(find("estimate"));
    EXPECT_FALSE(find("engineDescription"));
}

// The Advanced section: mesh menu wording and effect, the dice, the background menu.
TEST_F(GenerateCardTest, AdvancedSection)
{
    makeModel();
    showCard({kTrellis}, 64, true);
    // The card redraws its content whenever the model changes, and the model's background
    // scan of the downloads may land at any moment: the button is looked up where it is used.
    auto mesh = [&] { return find<QToolButton>("meshMenu"); };
    ASSERT_TRUE(mesh());
    QStringList items;
    for (QAction* action : mesh()->menu()->actions())
        items.append(action->text());
    EXPECT_EQ(items, QStringList({"Full detail  \u00B7  The engine's native mesh", "Low poly  \u00B7  Lightest, game-ready",
                                  "Optimized  \u00B7  Lighter, for AR and the web"}));
    EXPECT_FALSE(mesh()->menu()->actions()[0]->icon().isNull()) << "the current mode carries the check mark";
    EXPECT_TRUE(mesh()->menu()->actions()[1]->icon().isNull());
    inBothAppearances([&](bool) { shoot("card-advanced"); });
    EXPECT_THAT(sculptory::testing::clippedTexts(*card), ::testing::IsEmpty());

    ASSERT_TRUE(mesh());
    mesh()->menu()->actions()[1]->trigger();
    settle();
    EXPECT_EQ(model->generator().outputMode(), core::OutputMode::game);
    EXPECT_EQ(optionChanges, 0) << "the mesh does not count as an option change";
    EXPECT_EQ(find<QToolButton>("meshMenu")->text(), "Low poly");

    EXPECT_FALSE(find<QLineEdit>("seedField")->isEnabled()) << "the seed is not kept";
    QTest::mouseClick(find<QAbstractButton>("newSeed"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->generator().useFixedSeed());
    bool number = false;
    EXPECT_LT(model->generator().seedText().toLongLong(&number), 100000000);
    EXPECT_TRUE(number);
    EXPECT_TRUE(find<QLineEdit>("seedField")->isEnabled());
    EXPECT_EQ(find<QToolButton>("backgroundMenu")->text(), "Whole photo");

    // Closing the disclosure is kept in the preferences.
    host.reset();
    showCard({kTrellis});
    auto* toggle = find<QToolButton>("advancedToggle");
    EXPECT_FALSE(find("advancedContent"));
    toggle->click();
    settle();
    EXPECT_TRUE(find("advancedContent"));
    EXPECT_EQ(defaults.boolValue("generate.advancedOpen"), std::optional<bool>(true));
}

// The picker: groups, search, keyboard, choosing an engine, Auto and Manage Engines.
TEST_F(GenerateCardTest, EnginePicker)
{
    makeModel();
    model->settings().setSelectedGeneratorID(kSF3D);
    photoCount = 3;
    showCard({kTrellis, kSF3D, kTripoSG, "apple-object-capture"});
    card->showEngines();
    EnginePickerPopover* picker = card->enginePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_EQ(picker->highlighted(), std::optional<QString>(kSF3D)) << "the selected engine is highlighted on opening";
    QTest::qWait(50);
    EXPECT_THAT(sculptory::testing::clippedTexts(*picker), ::testing::IsEmpty()) << "taglines shown whole";
    auto groups = [&] {
        QStringList titles;
        for (auto* label : picker->findChildren<QLabel*>("groupTitle"))
            if (label->isVisible())
                titles.append(label->text());
        return titles;
    };
    EXPECT_EQ(groups(), QStringList({"Installed", "Get more", "Can't use now"}));
    const auto rows = picker->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().manifest.id, kTrellis) << "catalogue order within a group";
    const auto scan = std::find_if(rows.cbegin(), rows.cend(), [](auto& r) { return r.manifest.id == "apple-object-capture"; });
    ASSERT_NE(scan, rows.cend());
    EXPECT_EQ(scan->group, ui::GeneratePlan::EngineGroup::cantUse) << "three photos are too few for Photo Scan";
    EXPECT_TRUE(picker->subtitle(*scan).endsWith("needs 8+ photos"));
    EXPECT_TRUE(picker->findChild<QWidget*>("autoRow")->isVisible());
    inBothAppearances([&](bool) { shoot("picker-open", picker); });

    // Typing: the count, the first actionable row highlighted, the arrow keys stop at the ends.
    QTest::keyClicks(picker->findChild<QLineEdit*>("engineSearch"), "fast");
    QApplication::processEvents();
    EXPECT_FALSE(picker->findChild<QWidget*>("autoRow"));
    EXPECT_EQ(picker->findChild<QLabel*>("engineCount")->text(), QString("%1 engines").arg(picker->rows().size()));
    const auto choices = picker->actionable();
    ASSERT_GE(choices.size(), 1);
    EXPECT_EQ(picker->highlighted(), std::optional(choices.first().manifest.id));
    inBothAppearances([&](bool) { shoot("picker-search", picker); });
    QTest::keyClick(picker->findChild<QLineEdit*>("engineSearch"), Qt::Key_Up);
    EXPECT_EQ(picker->highlighted(), std::optional(choices.first().manifest.id)) << "stops at the first";
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(picker->findChild<QLineEdit*>("engineSearch"), Qt::Key_Down);
    EXPECT_EQ(picker->highlighted(), std::optional(choices.last().manifest.id)) << "stops at the last";

    // Nothing matches: no groups, the count 0, keys do nothing.
    picker->setQuery("zzz");
    QApplication::processEvents();
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_EQ(picker->findChild<QLabel*>("noMatches")->text(), "No engines match \u201Czzz\u201D");
    EXPECT_EQ(picker->findChild<QLabel*>("engineCount")->text(), "0 engines");
    EXPECT_EQ(picker->highlighted(), std::nullopt);
    QTest::keyClick(picker->findChild<QLineEdit*>("engineSearch"), Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());
    inBothAppearances([&](bool) { shoot("picker-no-match", picker); });

    // Return chooses the highlighted engine: Auto goes off before the host hears of it.
    model->settings().setAutoEngine(true);
    picker->setQuery("");
    picker->setHighlighted(kTripoSG);
    QTest::keyClick(picker->findChild<QLineEdit*>("engineSearch"), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList({kTripoSG}));
    EXPECT_FALSE(model->settings().autoEngine());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->enginePicker(); }, 2000)) << "the popover closes";

    // The Auto row turns Auto on and applies it: three photos go to TRELLIS.2, which takes views.
    card->showEngines();
    picker = card->enginePicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::mouseClick(picker->findChild<QAbstractButton*>("autoRow"), Qt::LeftButton);
    EXPECT_TRUE(model->settings().autoEngine());
    EXPECT_EQ(model->settings().selectedGeneratorID(), kTrellis);

    // Manage Engines… asks for the Engines pane and opens Settings.
    card->showEngines();
    picker = card->enginePicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::mouseClick(picker->findChild<QAbstractButton*>("manageEngines"), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(model->requestedSettingsPane(), std::optional(app::AppModel::SettingsPane::models));
}

// No engine can run: the Auto row is disabled and says so. Photo Scan, ready but with too few
// photos, is listed under "Can't use now" and cannot be chosen, and Auto does not pick it either.
TEST_F(GenerateCardTest, PickerWithNothingInstalled)
{
    makeModel();
    photoCount = 1;
    showCard({});
    card->showEngines();
    EnginePickerPopover* picker = card->enginePicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_FALSE(picker->findChild<QAbstractButton*>("autoRow")->isEnabled());
    EXPECT_EQ(picker->findChild<QLabel*>("autoRowReason")->text(), "No installed engine fits this computer yet.");
    inBothAppearances([&](bool) { shoot("picker-nothing-installed", picker); });
    picker->close();

    host.reset();
    showCard({"apple-object-capture"});
    card->showEngines();
    picker = card->enginePicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_FALSE(picker->findChild<QAbstractButton*>("autoRow")->isEnabled());
    EXPECT_EQ(picker->findChild<QLabel*>("autoRowReason")->text(), "No installed engine fits this computer yet.");
    auto* scanRow = picker->findChild<QAbstractButton*>("engineRow-apple-object-capture");
    ASSERT_TRUE(scanRow);
    QTest::mouseMove(scanRow);
    QTest::mouseClick(scanRow, Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_NE(picker->highlighted(), std::optional<QString>("apple-object-capture")) << "never highlighted by the pointer";
}
