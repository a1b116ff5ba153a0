// Nothing cut off at the window's default size: the main views at 1060 × 720 and Settings at
// 860 × 600, in both appearances, with every text that has room shown whole and every "&" shown
// as written. Screenshots of each view under build/test-output/ui/journeys/clip-*.

#include "support/ClippedText.h"
#include "support/MnemonicText.h"
#include "JourneyFixture.h"

#include "generation/GenerationPhase.h"
#include "storage/ModelManifest.h"
#include "ui/editor/ReadyView.h"
#include "ui/inspector/EditContent.h"
#include "ui/inspector/ShapeContent.h"
#include "ui/inspector/ViewerInspector.h"
#include "ui/result/MarqueeText.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/theme/SegmentedControl.h"
#include "viewer/CropBar.h"
#include "viewer/ModelViewport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <gmock/gmock.h>

namespace sculptory::testing {
namespace {

using Kind = generation::GenerationPhase::Kind;
using Stage = ui::editor::EditorRoute::Stage;
using ::testing::IsEmpty;

class Clipping : public JourneyFixture {
protected:
    void SetUp() override
    {
        completeOnboarding();
        launch();
        window->resize(1060, 720);
        settle();
    }

    static void settle()
    {
        QTest::qWait(80);
        QApplication::processEvents();
    }

    bool waitForRoute(Stage stage)
    {
        const bool shown =
            QTest::qWaitFor([&] { return editorView() && editorView()->currentRoute().stage == stage; }, 20000);
        settle();
        return shown;
    }

    // Checks `widget` in both appearances and keeps a screenshot of each.
    void expectNothingClipped(QWidget& widget, const QString& name)
    {
        inBothAppearances([&](bool dark) {
            settle();
            SCOPED_TRACE((name + (dark ? " (dark)" : " (light)")).toStdString());
            EXPECT_THAT(clippedTexts(widget), IsEmpty());
            // The menus of the main window are checked with every view: they are all there.
            EXPECT_THAT(eatenAmpersandsInOpenWindows(), IsEmpty());
            saveViewScreenshot(widget, QStringLiteral("journeys"), QStringLiteral("clip-") + name);
        });
    }

    // Picks the engine whose status is the longest sentence here (one that cannot run, or is
    // not installed): what the status bar and Settings › Advanced then say.
    QString pickTheLongestStatus()
    {
        QString longest;
        QString chosen;
        for (const storage::ModelManifest& row : storage::ModelManifest::generators()) {
            model->settings().setSelectedGeneratorID(row.id);
            if (model->backendHealth().message.size() > longest.size()) {
                longest = model->backendHealth().message;
                chosen = row.id;
            }
        }
        model->settings().setSelectedGeneratorID(chosen);
        settle();
        return longest;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
};

TEST_F(Clipping, TheSetupPageAndItsCard)
{
    expectNothingClipped(*window, "empty-editor");

    dropOnEditor({makePhoto("cup.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("generateCard") && find("generateCard")->isVisible(); }, 10000));
    expectNothingClipped(*window, "setup");

    // A changed setting brings the fourth segment and the summary; Advanced shows its groups.
    model->generator().setUseFixedSeed(true);
    settle();
    auto* advanced = find<QAbstractButton>("advancedToggle");
    ASSERT_TRUE(advanced);
    if (!find("advancedContent") || !find("advancedContent")->isVisible())
        QTest::mouseClick(advanced, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("advancedContent") && find("advancedContent")->isVisible(); }, 5000));
    auto* picker = find<ui::SegmentedControl>("qualityPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->items().size(), 4u) << "Custom shows while a setting differs";
    expectNothingClipped(*window, "setup-custom-advanced");

    // The engine picker's rows.
    QTest::mouseClick(find<QAbstractButton>("changeEngine"), Qt::LeftButton);
    QWidget* popover = waitForWindow("enginePicker", 5000);
    if (!popover)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QWidget*>("enginePicker"))
                popover = top;
    ASSERT_TRUE(popover);
    expectNothingClipped(*popover, "engine-picker");
    popover->close();
}

TEST_F(Clipping, TheRunAndItsResult)
{
    engine->holding = true;
    dropOnEditor({makePhoto("cup.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().phase().isGenerating(); }, 10000));
    settle();
    expectNothingClipped(*window, "running");

    engine->release();
    ASSERT_TRUE(waitForPhase(Kind::finished));
    ASSERT_TRUE(waitForRoute(Stage::result));
    auto* inspector = window->findChild<ui::ViewerInspector*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector || (inspector = window->findChild<ui::ViewerInspector*>()); }, 10000));
    for (const auto tab : {ui::ViewerInspector::Tab::look, ui::ViewerInspector::Tab::shape, ui::ViewerInspector::Tab::info}) {
        inspector->setTab(tab);
        expectNothingClipped(*window, QStringLiteral("result-tab-%1").arg(int(tab)));
    }

    // The window at its smallest: the usage hint gives way before anything is cut.
    inspector->setTab(ui::ViewerInspector::Tab::look);
    window->resize(window->minimumSize());
    settle();
    expectNothingClipped(*window, "result-smallest");
    window->resize(1060, 720);
    settle();

    // The line under the model says all of what the run was, not a cut part of it.
    for (const ui::MarqueeText* line : window->findChildren<ui::MarqueeText*>()) {
        if (line->isVisible()) {
            EXPECT_GE(line->width() + 1, line->sizeHint().width()) << line->text().toStdString();
        }
    }

    // The viewport draws the model, and the window's screenshot shows what it draws: the box
    // of the journey's engine, seen from the front, stands out from the backdrop.
    auto* viewport = window->findChild<viewer::ModelViewport*>();
    ASSERT_TRUE(viewport);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewport->isLoading(); }, 10000));
    QTest::qWait(viewer::ModelViewport::kRestMilliseconds + 100);
    const QImage frame = viewport->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    const QPoint middle(frame.width() / 2, frame.height() / 2);
    EXPECT_NE(frame.pixelColor(middle), frame.pixelColor(4, 4)) << "the model is drawn in the middle of the viewport";
    const QImage shot = window->grab().toImage();
    const QPoint inWindow = viewport->mapTo(window.get(), QPoint(viewport->width() / 2, viewport->height() / 2));
    const QColor drawn = frame.pixelColor(middle);
    const QColor shown = shot.pixelColor(inWindow * shot.devicePixelRatio());
    EXPECT_LE(std::abs(drawn.red() - shown.red()) + std::abs(drawn.green() - shown.green())
                  + std::abs(drawn.blue() - shown.blue()),
              12)
        << "the window's screenshot shows the viewport's own frame";

    // The crop editor: its explanation, key legend and exact values.
    inspector->setTab(ui::ViewerInspector::Tab::shape);
    auto* shape = window->findChild<ui::ShapeContent*>();
    ASSERT_TRUE(shape && shape->cropButton());
    QTest::mouseClick(shape->cropButton(), Qt::LeftButton);
    ui::EditContent* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = window->findChild<ui::EditContent*>()) && editor->isVisible(); }, 5000));
    if (!editor->exactValuesToggle()->isChecked())
        QTest::mouseClick(editor->exactValuesToggle(), Qt::LeftButton);
    expectNothingClipped(*window, "crop-editor");

    // A face moved in: the crop bar says what goes, whole.
    const auto topSlider = [&]() -> QSlider* {
        for (QSlider* slider : editor->findChildren<QSlider*>())
            if (slider->accessibleName() == QLatin1String("Top") && slider->isVisible())
                return slider;
        return nullptr;
    };
    if (!topSlider())
        QTest::mouseClick(editor->exactValuesToggle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topSlider() != nullptr; }, 5000));
    topSlider()->setValue(300);
    auto* bar = window->findChild<viewer::CropBar*>();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->countText() != QStringLiteral("Drag a handle to start"); }, 5000));
    expectNothingClipped(*window, "crop-bar");

    // The flat cut adds its side picker to the bar.
    bar->flatModeButton()->click();
    settle();
    const auto bottomSlider = [&]() -> QSlider* {
        for (QSlider* slider : editor->findChildren<QSlider*>())
            if (slider->accessibleName() == QLatin1String("Bottom") && slider->isVisible())
                return slider;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return bottomSlider() != nullptr; }, 5000));
    bottomSlider()->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->countText() != QStringLiteral("Drag a handle to start"); }, 5000));
    expectNothingClipped(*window, "crop-bar-flat");
    // The window at its smallest leaves the viewer its narrowest.
    window->resize(window->minimumSize());
    settle();
    expectNothingClipped(*window, "crop-bar-flat-smallest");
    window->resize(1060, 720);
}

TEST_F(Clipping, TheLibraryAndTheStatusBar)
{
    // A finished model, so that the library shows a card.
    dropOnEditor({makePhoto("cup.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::finished));
    QTest::mouseClick(sidebar().scopeList()->viewport(), Qt::LeftButton, {},
                      sidebar().scopeList()->visualRect(sidebar().scopeList()->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == "All Models"; }, 5000));
    expectNothingClipped(*window, "library");

    auto* chip = find<QAbstractButton>("workspaceChip");
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    QWidget* popover = waitForWindow("storagePopover", 5000);
    ASSERT_TRUE(popover);
    expectNothingClipped(*popover, "storage-popover");
    popover->close();
}

// The window fits its screen, frame and all: the buttons at its bottom and the status bar are
// on screen.
TEST_F(Clipping, TheWindowFitsItsScreen)
{
    const QRect room = window->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "×" << window->frameGeometry().height() << " in " << room.width() << "×"
        << room.height();
    auto* status = window->findChild<QWidget*>("statusBar");
    ASSERT_TRUE(status);
    EXPECT_TRUE(room.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
}

TEST_F(Clipping, SettingsAdvancedAndAbout)
{
    const QString status = pickTheLongestStatus();
    ASSERT_GT(status.size(), 60) << status.toStdString();
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    auto* settings = waitForWindow<ui::settings::SettingsWindow>("settingsWindow", 5000);
    ASSERT_TRUE(settings);
    for (const QSize size : {QSize(1060, 720), QSize(860, 600)}) {
        settings->resize(size);
        settings->setSelection(ui::settings::Pane::backend); // "Advanced"
        settle();
        expectNothingClipped(*settings, QStringLiteral("settings-advanced-%1").arg(size.width()));
    }
    settings->close();

    window->action(app::MenuAction::about)->trigger();
    QWidget* about = waitForWindow("aboutWindow", 5000);
    ASSERT_TRUE(about);
    expectNothingClipped(*about, "about");
    about->close();
}

// A failed run in the Activity window and its popover, and a long engine status in the status bar.
TEST_F(Clipping, ActivityPopoverAndStatusBar)
{
    engine->failing = true;
    dropOnEditor({makePhoto("cup.png")});
    ASSERT_TRUE(waitForRoute(Stage::setup));
    ASSERT_TRUE(pressGenerateAndAnswer());
    ASSERT_TRUE(waitForPhase(Kind::failed));
    settle();

    window->openActivityWindow();
    QWidget* activity = waitForWindow("activity", 5000);
    ASSERT_TRUE(activity);
    expectNothingClipped(*activity, "activity-failed");
    activity->close();

    auto* button = window->findChild<QAbstractButton*>("activityToolbarButton");
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* popover = waitForWindow("activityPopover", 5000);
    ASSERT_TRUE(popover);
    expectNothingClipped(*popover, "activity-popover");
    popover->close();

    // An engine that cannot run here says why in the status bar, at whatever length.
    const QString longest = pickTheLongestStatus();
    ASSERT_GT(longest.size(), 60) << longest.toStdString();
    auto* status = window->findChild<QWidget*>("statusBar");
    ASSERT_TRUE(status);
    expectNothingClipped(*status, "status-bar");
    window->resize(window->minimumSize());
    settle();
    expectNothingClipped(*status, "status-bar-smallest");
}

} // namespace
} // namespace sculptory::testing
