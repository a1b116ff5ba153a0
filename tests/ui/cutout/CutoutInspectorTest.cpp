/*
 * Operates the cutout inspector in a window of its own, over a real session on a synthetic photo,
 * and checks that the two stay in step. Clicks on the inspector must change the session, and
 * changes made straight on the session must show in the inspector, in part only after the event
 * loop has run. The background choice is the subtle part, as it depends on the undo history as
 * well as on the last click.
 */
#include "CutoutTestSupport.h"

#include "ui/cutout/CutoutEditorInspector.h"
#include "ui/cutout/CutoutWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::testing;
using generation::CutoutReviewSession;
using Inspector = ui::cutout::CutoutEditorInspector;
using Background = Inspector::Background;

namespace {

// The callbacks given to the inspector hold `this`, so an InspectorWindow has to stay where it was
// built. They only count, which leaves the session as it is after Cancel or Done.
struct InspectorWindow {
    explicit InspectorWindow(Inspector::Mode mode)
        : session(sceneSession())
    {
        inspector = std::make_unique<Inspector>(session, mode, [this] { ++cancelled; }, [this] { ++done; });
        inspector->resize(300, 900);
        inspector->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    // `value` is the picker's enum value as an int.
    void chooseSegment(ui::cutout::SegmentedPicker* picker, int value)
    {
        QTest::mouseClick(picker->segment(value), Qt::LeftButton);
        QApplication::processEvents(); // the choice shows on the next turn
    }
    // False both for a widget that is hidden and for one that does not exist.
    bool shows(const char* name) const
    {
        auto* widget = inspector->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }

    // Declared before the inspector, so the inspector is destroyed while this reference to the
    // session is still held.
    std::shared_ptr<CutoutReviewSession> session;
    std::unique_ptr<Inspector> inspector;
    int cancelled = 0;
    int done = 0;
};

} // namespace

TEST(CutoutInspectorTest, FixVariantListsOnlyTheBrushKeys)
{
    InspectorWindow view(Inspector::Mode::fix);
    EXPECT_EQ(view.inspector->findChild<QLabel*>("inspectorTitle")->text(), "Fix cutout");
    EXPECT_FALSE(view.inspector->backgroundPicker());
    EXPECT_FALSE(view.inspector->toolPicker());
    EXPECT_FALSE(view.inspector->viewPicker());
    QStringList legend;
    // The legend is gathered in the order of this list, not of the widgets, so the comparison
    // below depends only on which keys exist. S and L choose tools, and this variant has no tool
    // picker.
    for (const char* key : {"S", "L", "K", "R", "[ ]", "Space"}) {
        const auto found = view.inspector->findChildren<QWidget*>();
        if (std::any_of(found.begin(), found.end(), [&](QWidget* w) { return w->accessibleName() == key; }))
            legend << key;
    }
    EXPECT_EQ(legend, (QStringList{"K", "R", "[ ]", "Space"}));
    QTest::mouseClick(view.inspector->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(view.inspector->doneButton(), Qt::LeftButton);
    EXPECT_EQ(view.cancelled, 1);
    EXPECT_EQ(view.done, 1);
}

TEST(CutoutInspectorTest, BackgroundChoicesAndTheFallBackToManual)
{
    InspectorWindow view(Inspector::Mode::manual);
    auto& session = *view.session;
    auto* picker = view.inspector->backgroundPicker();
    EXPECT_EQ(view.inspector->background(), Background::manual);

    // Automatic from a fresh session: one undoable step, and Automatic stays shown.
    view.chooseSegment(picker, int(Background::automatic));
    EXPECT_TRUE(session.canUndo());
    EXPECT_EQ(view.inspector->background(), Background::automatic);
    // Further edits keep it while canUndo stays true.
    session.beginStroke({10, 10});
    // A stroke of a single point, with no move in between, already counts as an edit.
    session.endStroke();
    QApplication::processEvents();
    EXPECT_EQ(view.inspector->background(), Background::automatic);

    // Keep all fills the mask once; Manual leaves mask and history alone.
    view.chooseSegment(picker, int(Background::keepAll));
    EXPECT_EQ(view.inspector->background(), Background::keepAll);
    // The photo is 400 × 300 and the kept disc ends at x = 180 and y = 195, so this pixel near the
    // bottom-left corner is backdrop that only a filled mask contains.
    EXPECT_EQ(session.canvas().at(5, 290), 255);
    const QImage kept = session.canvas().snapshot();
    session.undo();
    EXPECT_NE(session.canvas().snapshot(), kept);
    // Brings the filled mask back, so the check after Manual compares against a state that Manual
    // could spoil.
    session.redo();
    view.chooseSegment(picker, int(Background::manual));
    EXPECT_EQ(session.canvas().snapshot(), kept);
    EXPECT_EQ(view.inspector->background(), Background::manual);

    // After everything is undone, a new edit turns a chosen Keep all back into Manual.
    view.chooseSegment(picker, int(Background::keepAll));
    while (session.canUndo())
        session.undo();
    QApplication::processEvents();
    // Undoing everything does not move the choice by itself; the first edit made from the empty
    // history does.
    EXPECT_EQ(view.inspector->background(), Background::keepAll);
    session.beginStroke({50, 50});
    session.endStroke();
    QApplication::processEvents();
    EXPECT_EQ(view.inspector->background(), Background::manual);

    // Reset to Automatic shows Automatic at once.
    QTest::mouseClick(view.inspector->resetButton(), Qt::LeftButton);
    EXPECT_EQ(view.inspector->background(), Background::automatic);
    EXPECT_EQ(Inspector::backgroundFromRaw("Keep all"), Background::keepAll);
    // The text has to match exactly, capitals included.
    EXPECT_FALSE(Inspector::backgroundFromRaw("keep all"));
}

TEST(CutoutInspectorTest, ViewModeStrengthHoldAndSelectionStatus)
{
    InspectorWindow view(Inspector::Mode::manual);
    auto& session = *view.session;
    EXPECT_FALSE(view.shows("overlayStrength"));
    view.chooseSegment(view.inspector->viewPicker(), int(CutoutReviewSession::ViewMode::overlay));
    EXPECT_EQ(session.viewMode(), CutoutReviewSession::ViewMode::overlay);
    EXPECT_TRUE(view.shows("overlayStrength"));
    session.setOverlayStrength(0.455);
    // 0.455 is 45.5 percent and reads 45%, not 46%.
    EXPECT_EQ(view.inspector->findChild<QLabel*>("overlayStrengthText")->text(), "45%");
    view.inspector->strengthSlider()->setValue(800);
    // The slider counts in thousandths: 800 is 0.8.
    EXPECT_DOUBLE_EQ(session.overlayStrength(), 0.8);
    view.chooseSegment(view.inspector->viewPicker(), int(CutoutReviewSession::ViewMode::cutout));
    EXPECT_FALSE(view.shows("overlayStrength"));
    // Leaving the overlay hides the slider but keeps its value for the next time.
    EXPECT_DOUBLE_EQ(session.overlayStrength(), 0.8);

    view.chooseSegment(view.inspector->toolPicker(), int(CutoutReviewSession::Tool::lasso));
    EXPECT_EQ(session.tool(), CutoutReviewSession::Tool::lasso);

    // Hold for Original: on while held, off on release or after the pointer wanders off.
    QPushButton* hold = view.inspector->holdButton();
    const QPoint centre = hold->rect().center();
    sendMouse(hold, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_TRUE(session.compareOriginal());
    // Six points from the press still count as holding, twelve do not, although the button stays
    // down.
    sendMouse(hold, QEvent::MouseMove, centre + QPoint(6, 0), Qt::LeftButton);
    EXPECT_TRUE(session.compareOriginal());
    sendMouse(hold, QEvent::MouseMove, centre + QPoint(12, 0), Qt::LeftButton);
    EXPECT_FALSE(session.compareOriginal());
    // Ends the first press, so the next one starts a new hold.
    sendMouse(hold, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    sendMouse(hold, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_TRUE(session.compareOriginal());
    sendMouse(hold, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_FALSE(session.compareOriginal());

    // "Finding objects…" while a selection runs, the miss note after a miss.
    session.selectObject({5, 5});
    // Read before the event loop gets a turn, while the selection is still running.
    EXPECT_TRUE(view.shows("findingObjects"));
    EXPECT_FALSE(view.shows("selectMissed"));
    waitForSelection(session);
    EXPECT_FALSE(view.shows("findingObjects"));
    // Whether a click on the backdrop finds an object is left open; the note only has to agree
    // with the session.
    EXPECT_EQ(view.shows("selectMissed"), session.selectMissed());

    inBothAppearances([&](bool) {
        session.setViewMode(CutoutReviewSession::ViewMode::overlay);
        saveViewScreenshot(*view.inspector, "cutout", "inspector-manual");
    });
}
