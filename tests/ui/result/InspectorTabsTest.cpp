/*
 * Drives the inspector beside a shown model through simulated mouse and key events, then checks
 * the effect on the viewport, the stored defaults, the version list and the files on disk. Each
 * test takes a job from the fixture, sometimes adjusts its record or the retopology tools, shows
 * it and opens a tab. Helpers look up the inspector's content again on every call, because
 * switching tabs replaces the content object. Cropping, simplifying and retopology finish later,
 * so tests wait on session, state or activity before reading results. Screenshots are saved along
 * the way, but nothing here compares them.
 */
#include "ResultFixture.h"
#include "support/ClippedText.h"

#include "core/UserDefaults.h"
#include "export/ModelImporter.h"
#include "storage/ExternalWorkspaceManager.h"
#include "generation/GenerationHistoryStore.h"
#include "mesh/ModelVersions.h"
#include "render/SavedLook.h"
#include "ui/inspector/EditContent.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/inspector/InfoContent.h"
#include "ui/inspector/LookContent.h"
#include "ui/inspector/ShapeContent.h"
#include "ui/inspector/VersionRowView.h"
#include "ui/inspector/ViewerInspector.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ToggleSwitch.h"
#include "viewer/CropBar.h"
#include "viewer/CropHandlesOverlay.h"
#include "viewer/CropSession.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sculptory;
using sculptory::testing::ResultFixture;
using sculptory::testing::waitFor;

namespace {

// Clicks the middle of the segment with this zero-based index, as a person would. The position is
// in the control's own coordinates, so the control must be laid out before the call.
void clickSegment(ui::SegmentedControl* control, int index)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
}

} // namespace

// Adds helpers for the inspector's tabs and for the version rows of the Shape tab. They all go
// through `view`, so `show()` has to run before any of them.
class InspectorTabs : public ResultFixture {
protected:
    // Uses the enum value as the segment index, so the order of `ViewerInspector::Tab` must match
    // the order of the header's segments. Returns null when the content that appears is not of
    // type `Tab`; callers that ignore the result rely on a later check to notice.
    template <typename Tab>
    Tab* openTab(ui::ViewerInspector::Tab tab)
    {
        clickSegment(view->inspector()->header(), int(tab));
        return qobject_cast<Tab*>(view->inspector()->content());
    }

    // Looked up on each call and never cached, since opening another tab and coming back gives a
    // new object. It is null while any other tab is open, and the row helpers below dereference it
    // unchecked, so the Shape tab must be open first.
    ui::ShapeContent* shape() { return qobject_cast<ui::ShapeContent*>(view->inspector()->content()); }

    // Joins label and title of each row from top to bottom, for example "v2 Simplified" above "v1
    // Generated", so one comparison covers the names, the numbering and the order.
    QStringList rowLabels()
    {
        QStringList labels;
        for (ui::VersionRowView* row : shape()->rowViews())
            labels.append(row->row().label + QLatin1Char(' ') + row->row().title);
        return labels;
    }

    // Deletes the version in the row labelled `label` through its hover button and the confirmation.
    void deleteRow(const QString& label)
    {
        for (ui::VersionRowView* row : shape()->rowViews()) {
            if (row->row().label != label)
                continue;
            // The delete button only has to show while the row is hovered, so the hover is set
            // directly instead of moving the pointer. The ASSERT macros here leave this helper
            // alone, not the calling test, which goes on after a failure.
            row->setHovering(true);
            ASSERT_FALSE(row->deleteButton()->isHidden());
            QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
            // The confirmation does not block: the click above returns with the box still open,
            // and it can be fetched and answered here.
            auto* box = qobject_cast<QMessageBox*>(shape()->deleteConfirmation());
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("Delete the ")));
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String("Delete Version"))
                    button->click();
            // Stop at once after the confirmation, because the deletion changes the very rows this
            // loop is walking. Reaching the end of the loop means that no row had the label, which
            // counts as a failure.
            return;
        }
        FAIL() << "no row " << label.toStdString();
    }

    // Selects a version by clicking its row at a fixed point in the row's own coordinates. A label
    // that no row carries fails the test instead of passing silently.
    void selectRow(const QString& label)
    {
        for (ui::VersionRowView* row : shape()->rowViews())
            if (row->row().label == label) {
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 10));
                return;
            }
        FAIL() << "no row " << label.toStdString();
    }
};

// Follows one look through its whole life: changed, saved, changed again, reset, and loaded by a
// second screen. The parts build on each other, as the saved look is the sum of the clicks before
// it.
TEST_F(InspectorTabs, LookChangesReachTheViewportAndPersistForNewModels)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    ASSERT_TRUE(waitForModel());
    auto* look = qobject_cast<ui::LookContent*>(view->inspector()->content());
    ASSERT_NE(look, nullptr); // every column starts on Look

    QTest::mouseClick(look->materialPill(render::PreviewMode::clay), Qt::LeftButton);
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::clay);
    QTest::mouseClick(look->environmentCard(render::ViewerEnvironment::sunset), Qt::LeftButton);
    EXPECT_EQ(viewport().state().lighting.environment, render::ViewerEnvironment::sunset);
    look->slider(QStringLiteral("Exposure"))->slideTo(1.0);
    EXPECT_DOUBLE_EQ(viewport().state().lighting.exposure, 1.0);
    EXPECT_EQ(look->slider(QStringLiteral("Exposure"))->readout(), QStringLiteral("+1.0 EV"));

    // Shadow sliders wait for the ground shadow; groups remember being open.
    QTest::mouseClick(look->groupHeader(QStringLiteral("Shadow")), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("look.shadowOpen")), true);
    // With the ground shadow off, its sliders are visible but disabled. The switch below must be
    // clicked before Darkness can be moved.
    EXPECT_FALSE(look->slider(QStringLiteral("Darkness"))->isEnabled());
    QTest::mouseClick(look->groundShadowSwitch(), Qt::LeftButton);
    EXPECT_TRUE(viewport().state().groundShadow);
    EXPECT_TRUE(look->slider(QStringLiteral("Darkness"))->isEnabled());
    // Darkness has a floor: sliding to 0 leaves 0.05 in the lighting, so the value read back is
    // not the one asked for.
    look->slider(QStringLiteral("Darkness"))->slideTo(0.0);
    EXPECT_DOUBLE_EQ(state().lighting().shadowDarkness, 0.05);
    QTest::mouseClick(look->groupHeader(QStringLiteral("Background")), Qt::LeftButton);
    QTest::mouseClick(look->backgroundSwatch(render::ViewerBackground::grey), Qt::LeftButton);
    EXPECT_EQ(viewport().state().lighting.background, render::ViewerBackground::grey);
    QTest::mouseClick(look->groupHeader(QStringLiteral("Camera")), Qt::LeftButton);
    QTest::qWait(50); // the opened group is laid out
    clickSegment(look->lensControl(), 2);
    EXPECT_DOUBLE_EQ(viewport().state().lighting.lens, 85);

    // Use for New Models stores the look; any change turns the label back.
    QTest::mouseClick(look->saveButton(), Qt::LeftButton);
    EXPECT_EQ(look->saveButton()->text(), QStringLiteral("Saved for New Models"));
    // Read back from the defaults rather than from the view, so this proves what was written. The
    // copy is also the reference for the two later checks, after the reset and on the new screen.
    const render::SavedLook saved = render::SavedLook::current(defaults);
    EXPECT_EQ(saved.material, QStringLiteral("Clay"));
    EXPECT_EQ(saved.lighting, state().lighting());
    EXPECT_TRUE(saved.groundShadow);
    look->slider(QStringLiteral("Rotate"))->slideTo(90);
    EXPECT_EQ(look->saveButton()->text(), QStringLiteral("Use for New Models"));

    // Reset Look goes back to the built-in look without touching what is stored.
    QTest::mouseClick(look->resetLookButton(), Qt::LeftButton);
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::textured);
    EXPECT_EQ(viewport().state().lighting, render::ViewerLighting{});
    EXPECT_EQ(render::SavedLook::current(defaults), saved);

    // The next screen opens with the stored look, and the groups as they were left.
    view.reset();
    show(job);
    ASSERT_TRUE(waitForModel());
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::clay);
    EXPECT_EQ(viewport().state().lighting, saved.lighting);
    EXPECT_TRUE(viewport().state().groundShadow);
    look = qobject_cast<ui::LookContent*>(view->inspector()->content());
    // The Shadow group was opened on the first screen and nobody opens it here, so a visible
    // slider shows that the stored open state was applied.
    EXPECT_TRUE(look->slider(QStringLiteral("Darkness"))->isVisible());

    sculptory::testing::inBothAppearances([&](bool) {
        // Gives the inspector time to repaint in the new appearance before its picture is taken.
        QTest::qWait(200);
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"), QStringLiteral("look-tab"));
    });
}

// Cuts the same amount off the top twice, once by dragging and once by typing, both times from the
// generated model. The two results must keep the same number of triangles yet be stored as
// separate files.
TEST_F(InspectorTabs, CropThroughTheNumericEditorAndThroughTheHandlesGivesTheSameVersion)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    ASSERT_TRUE(waitForModel());
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    QTest::mouseClick(shape()->cropButton(), Qt::LeftButton);
    ASSERT_TRUE(view->cropSession().isActive());
    EXPECT_TRUE(model->cropModeActive());
    ui::EditContent* editor = shape()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(state().cropBox(), mesh::CropBox::full());
    // The centroids arrive some time after crop mode starts, so the drag waits until they are
    // there.
    ASSERT_TRUE(waitFor([&] { return !view->cropSession().centroids().empty(); }));
    EXPECT_FALSE(stage().cropBar()->isHidden());
    EXPECT_TRUE(stage().bottomBar()->isHidden());

    // Handles: drag the top face's handle down.
    viewer::CropHandlesOverlay* handles = stage().cropHandles();
    // Holds a copy of the handle, so it stays usable while the overlay changes its handles during
    // the drag. Side 3 is the upper end of the y axis, the same index as the row taken from
    // `trimRows()` further down.
    std::optional<viewer::CropHandle> top;
    for (const viewer::CropHandle& handle : handles->handles())
        if (handle.side == 3)
            top = handle;
    ASSERT_TRUE(top);
    const QPoint from = top->point.toPoint();
    QTest::mousePress(handles, Qt::LeftButton, {}, from);
    // Every position is measured from the starting point, not from the previous step: the pointer
    // passes 12, 24 and so on up to 96 pixels below it, where the button is released.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(handles, from + QPoint(0, step * 12));
    QTest::mouseRelease(handles, Qt::LeftButton, {}, from + QPoint(0, 96));
    const mesh::CropBox dragged = *state().cropBox();
    // Makes sure that the drag trimmed more than 5 percent. Without a real cut, both crops could
    // agree simply because neither removed anything.
    ASSERT_LT(dragged.max.y(), 0.95f);
    const double trim = 1.0 - dragged.max.y();
    const QString jobOriginal = *job.displayModelURL();
    QTest::mouseClick(stage().cropBar()->cropButton(), Qt::LeftButton);
    // The override is set once the cropped file is shown. The first path is kept so that the
    // second crop can be told apart from it.
    ASSERT_TRUE(waitFor([&] { return state().previewOverride().has_value(); }));
    const QString byHandles = *state().previewOverride();
    ASSERT_TRUE(waitFor([&] { return view->cropSession().lastKept().has_value(); }));
    const qint64 keptByHandles = *view->cropSession().lastKept();
    EXPECT_FALSE(editor->statusLine()->isHidden());
    EXPECT_TRUE(editor->statusLine()->text().startsWith(QStringLiteral("Cropped, saved as a version (")));

    // Numbers: the same trim typed into the exact values (in thousandths, as the slider
    // holds it), cut from the same original model.
    view->cropSession().setActive(false);
    selectRow(QStringLiteral("v1"));
    EXPECT_FALSE(state().previewOverride().has_value());
    QTest::mouseClick(shape()->cropButton(), Qt::LeftButton);
    editor = shape()->editor();
    // The section remembers whether it was open, so it is clicked only when closed; an
    // unconditional click could close it.
    if (!editor->exactValuesToggle()->isChecked())
        QTest::mouseClick(editor->exactValuesToggle(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("crop.exactOpen")), true);
    ASSERT_EQ(editor->trimRows().size(), 6u);
    const ui::EditContent::TrimRow& topRow = editor->trimRows()[3];
    // The slider counts thousandths and the field shows whole percent. A trim of 0.237 sets the
    // slider to 237 and the field to "24", and the box's upper y becomes 0.763. Rounding to a
    // thousandth moves the cut by at most 0.0005, which the tolerance of 0.001 below allows.
    topRow.slider->setValue(int(std::lround(trim * 1000)));
    EXPECT_EQ(topRow.field->text(), QString::number(int(std::lround(trim * 100))));
    EXPECT_NEAR(state().cropBox()->max.y(), dragged.max.y(), 0.001);
    QTest::mouseClick(stage().cropBar()->cropButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return state().previewOverride().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return view->cropSession().lastKept().has_value(); }));
    EXPECT_EQ(*view->cropSession().lastKept(), keptByHandles);
    EXPECT_NE(*state().previewOverride(), byHandles);

    // Typed percentages clamp; both versions are listed once crop mode ends.
    topRow.field->setFocus();
    // Select the old number first, so that the typed digits replace it instead of being added to
    // it. Return then commits the entry, and 120 is brought down to the largest trim of 90
    // percent.
    topRow.field->selectAll();
    QTest::keyClicks(topRow.field, QStringLiteral("120"));
    QTest::keyClick(topRow.field, Qt::Key_Return);
    EXPECT_EQ(topRow.field->text(), QStringLiteral("90"));
    // Nothing in the editor is cut off, with either explanation, in a narrow inspector too.
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(200);
        EXPECT_TRUE(sculptory::testing::clippedTexts(*view->inspector()).isEmpty())
            << sculptory::testing::clippedTexts(*view->inspector()).join(u'\n').toStdString();
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"), QStringLiteral("crop-editor"));
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("crop-mode"));
    });
    // A flat cut brings up the other explanation text, and the smaller window makes it wrap. Both
    // settings are put back afterwards, so the cancel and list checks run at the normal size.
    view->cropSession().setFlatCut(true);
    const QSize roomy = view->size();
    view->resize(860, 560);
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(200);
        EXPECT_TRUE(sculptory::testing::clippedTexts(*view->inspector()).isEmpty())
            << sculptory::testing::clippedTexts(*view->inspector()).join(u'\n').toStdString();
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"),
                                               QStringLiteral("crop-editor-flat-narrow"));
    });
    view->resize(roomy);
    view->cropSession().setFlatCut(false);
    QTest::mouseClick(stage().cropBar()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(state().cropBox().has_value());
    EXPECT_EQ(rowLabels(), (QStringList{"v3 Edit (cropped)", "v2 Edit (cropped)", "v1 Generated"}));
    // The list on disk holds only the derived versions, so it has two entries where the tab shows
    // three rows with the generated model at the bottom.
    const std::vector<mesh::ModelVersion> versions = mesh::ModelVersions::list(job);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].triangles, versions[1].triangles);
    EXPECT_EQ(*job.displayModelURL(), jobOriginal); // the generated model is never touched
}

// Walks the version list through its whole cycle with the fixture's ball of 1,056 triangles:
// nothing derived yet, one simplified copy, one retopology, then selection and deletion back to
// the start. Later steps depend on the rows that earlier ones left.
TEST_F(InspectorTabs, SimplifyAndRetopologyAddVersionsThatListReselectAndDelete)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    ASSERT_TRUE(waitForModel());
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    EXPECT_EQ(rowLabels(), QStringList{"v1 Generated"});
    EXPECT_TRUE(!shape()->emptyVersionsLabel()->isHidden());
    // The fixture's 1,056 triangles read as 1.1k here. The slider starts in the middle, and half
    // of 1,056 is the 528 checked next.
    EXPECT_EQ(shape()->simplifySubtitle()->text(), QStringLiteral("From the generated model \u00b7 1.1k triangles"));
    EXPECT_EQ(shape()->simplifyCount()->text(), QStringLiteral("528"));
    ASSERT_TRUE(shape()->applyButton()->isEnabled());
    shape()->simplifySlider()->setValue(400); // 422 triangles: too few
    EXPECT_FALSE(shape()->applyButton()->isEnabled());
    // The slider counts thousandths of the source's triangles and the fraction is cut off, not
    // rounded: 1056 × 0.473 = 499.5 gives 499, and 1056 × 0.474 = 500.5 gives 500. Apply needs at
    // least 500, so these two neighbouring steps lie on either side of the limit.
    shape()->simplifySlider()->setValue(473); // 499 triangles
    EXPECT_FALSE(shape()->applyButton()->isEnabled());
    shape()->simplifySlider()->setValue(474); // 500 triangles: just enough
    EXPECT_EQ(shape()->simplifyCount()->text(), QStringLiteral("500"));
    EXPECT_TRUE(shape()->applyButton()->isEnabled());
    // 1056 × 0.6 = 633.6, which the tooltip gives as 633, cut off in the same way as the count.
    shape()->simplifySlider()->setValue(600);
    EXPECT_EQ(shape()->applyButton()->toolTip(), QStringLiteral("Saves a copy with about 633 triangles as a new version"));

    // Simplify runs off the GUI thread and shows the new version.
    QTest::mouseClick(shape()->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(state().simplifying());
    // Switching tabs meanwhile does not offer Apply again.
    openTab<ui::InfoContent>(ui::ViewerInspector::Tab::info);
    // Reopening builds the Shape tab anew in the middle of the run, so the missing Apply button
    // must come from the shared state and not from something the old tab remembered.
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    EXPECT_EQ(shape()->applyButton(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !state().simplifying(); }));
    ASSERT_FALSE(state().error().has_value()) << state().error()->explanation().toStdString();
    ASSERT_TRUE(state().previewOverride().has_value());
    EXPECT_TRUE(state().previewOverride()->endsWith(QStringLiteral("/optimized/simplified_1/model.usdz")));
    EXPECT_TRUE(QFileInfo(*state().previewOverride()).dir().exists(QStringLiteral("model.obj")))
        << "a simplified copy comes as OBJ too";
    EXPECT_EQ(rowLabels(), (QStringList{"v2 Simplified", "v1 Generated"}));
    EXPECT_TRUE(shape()->simplifySubtitle()->text().startsWith(QStringLiteral("From v2 \u00b7 ")));
    // Having a model is not enough here, since the generated one was already loaded. Comparing the
    // path makes the wait last until the new file is the one on screen.
    ASSERT_TRUE(waitFor([&] { return viewport().hasModel() && viewport().state().modelPath == *state().previewOverride(); }));
    EXPECT_TRUE(stage().compareToggle()->isVisible());
    // The summary under the model counts the shown version's triangles, not the original's.
    const std::vector<mesh::ModelVersion> versions = mesh::ModelVersions::list(state().job());
    ASSERT_FALSE(versions.empty());
    ASSERT_TRUE(versions.front().triangles.has_value());
    // Below 1,000 the summary prints the plain number, so the text can be compared with the digits
    // directly, without a shortened form such as 1.1k.
    ASSERT_LT(*versions.front().triangles, 1000);
    EXPECT_TRUE(stage().summary()->text().startsWith(QString::number(*versions.front().triangles) + QStringLiteral(" tris")))
        << stage().summary()->text().toStdString();

    // Retopology through the fake script and remesher.
    ASSERT_NE(shape()->retopoCard(), nullptr);
    // The first segment is the low detail level, which is why the result is expected in the folder
    // `retopo_low`.
    clickSegment(shape()->retopoDetailControl(), 0);
    QTest::mouseClick(shape()->runButton(), Qt::LeftButton);
    EXPECT_NE(shape()->stopButton(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !retopo->isRunning(); }));
    // The activity may stop running before the view has handled its last queued events, so these
    // are delivered before the card and the state are read.
    QApplication::processEvents();
    ASSERT_EQ(shape()->retopoError(), std::nullopt) << shape()->retopoError()->toStdString();
    ASSERT_TRUE(state().previewOverride().has_value());
    EXPECT_TRUE(state().previewOverride()->endsWith(QStringLiteral("/optimized/retopo_low/model.usdz")));
    const QStringList rows = rowLabels();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.contains(QStringLiteral("v1 Generated")));
    EXPECT_TRUE(rows.join(',').contains(QStringLiteral("Retopology (quads)")));
    EXPECT_TRUE(rows.join(',').contains(QStringLiteral("Simplified")));
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(200);
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"), QStringLiteral("shape-tab"));
    });

    // Reselect: the original, then each version.
    selectRow(QStringLiteral("v1"));
    EXPECT_FALSE(state().previewOverride().has_value());
    // Checks every row and not just the clicked one, so a selection that stays behind on another
    // row fails too.
    for (ui::VersionRowView* row : shape()->rowViews())
        EXPECT_EQ(row->isSelected(), row->row().label == QLatin1String("v1"));
    for (const QString& label : {QStringLiteral("v2"), QStringLiteral("v3")}) {
        selectRow(label);
        ASSERT_TRUE(state().previewOverride().has_value());
        for (ui::VersionRowView* row : shape()->rowViews())
            EXPECT_EQ(row->isSelected(), row->row().label == label);
    }

    // Delete the shown version: the viewer goes back to the generated model first.
    const QString shown = *state().previewOverride();
    deleteRow(QStringLiteral("v3"));
    EXPECT_FALSE(state().previewOverride().has_value());
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_EQ(rowLabels().size(), 2);
    // v2 is still called v2 after v3 has gone. With it the last derived version disappears, and
    // the empty note comes back beside the generated model, whose file must still exist.
    deleteRow(QStringLiteral("v2"));
    EXPECT_EQ(rowLabels(), QStringList{"v1 Generated"});
    EXPECT_TRUE(!shape()->emptyVersionsLabel()->isHidden());
    EXPECT_TRUE(QFileInfo::exists(*job.glbPath));
}

// Replaces the fixture's retopology activity with one whose fake run prints two lines and exits
// with code 3. The message is a fixed sentence followed by those lines, joined by spaces, and no
// version may be added.
TEST_F(InspectorTabs, AFailedRetopologySaysWhyUnderItsCard)
{
    mesh::Retopologizer::Tools tools = retopo->tools();
    // The tools were copied above, so the old activity can go. This has to happen before `show()`,
    // because the view receives a plain pointer to the activity that exists at that moment.
    retopo.reset();
    tools.environment.insert(QStringLiteral("FAKE_RETOPO_EXIT"), QStringLiteral("3"));
    tools.environment.insert(QStringLiteral("FAKE_RETOPO_LINES"), QStringLiteral("2"));
    retopo = std::make_unique<mesh::RetopoActivity>(tools);
    show(finishedJob());
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    QTest::mouseClick(shape()->runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !retopo->isRunning(); }));
    QApplication::processEvents();
    ASSERT_NE(shape()->retopoErrorLabel(), nullptr);
    EXPECT_EQ(shape()->retopoErrorLabel()->text(), QStringLiteral("Retopology failed. line 1 line 2"));
    EXPECT_FALSE(state().previewOverride().has_value());
    EXPECT_EQ(rowLabels(), QStringList{"v1 Generated"});
}

// Without Blender the Retopology card stays, saying what it needs in place of its controls.
TEST_F(InspectorTabs, WithoutBlenderRetopologySaysWhatItNeeds)
{
    mesh::Retopologizer::Tools tools = retopo->tools();
    // Only the path to Blender is cleared while the script stays set, so the missing program alone
    // must switch the card to its explanation.
    tools.blenderPath.clear();
    retopo.reset();
    retopo = std::make_unique<mesh::RetopoActivity>(tools);
    show(finishedJob());
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    ASSERT_NE(shape()->retopoCard(), nullptr);
    EXPECT_EQ(shape()->runButton(), nullptr);
    ASSERT_NE(shape()->retopoUnavailableLabel(), nullptr);
    EXPECT_FALSE(shape()->retopoUnavailableLabel()->isHidden());
    EXPECT_EQ(shape()->retopoUnavailableLabel()->text(),
              QStringLiteral("Needs Blender, which carries the QuadriFlow remesher. Install the \u201Cblender\u201D "
                             "package to rebuild models as quads."));
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(100);
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"),
                                               QStringLiteral("shape-tab-no-blender"));
    });
}

TEST_F(InspectorTabs, InfoTabCopiesTheFactsAndShowsTheFolder)
{
    // Fixes the default locale, so that text formatted with a default `QLocale` does not depend on
    // the machine. The setting holds for the whole process and is not put back here.
    QLocale::setDefault(QLocale::c());
    const core::GenerationJob job = finishedJob();
    show(job);
    auto* info = openTab<ui::InfoContent>(ui::ViewerInspector::Tab::info);
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->shownRows().empty());
    // Three photos are the main input and the two extra views. The prepared cut-out is a fourth
    // image in the folder, but it is not counted.
    EXPECT_EQ(info->shownRows().front(), (ui::ModelStagePlan::InfoRow{"Made from", "3 photos"}));
    QTest::mouseClick(info->copyButton(), Qt::LeftButton);
    EXPECT_EQ(info->copyButton()->text(), QStringLiteral("Copied"));
    const QString copied = QApplication::clipboard()->text();
    // The copied text is the model's name followed by one "key: value" line for each row, with no
    // line break after the last one.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Garden gnome\nMade from: 3 photos\n")));
    EXPECT_FALSE(copied.endsWith(QLatin1Char('\n')));
    QTest::mouseClick(info->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(revealed(job.jobFolderPath));
    ASSERT_NE(info->regenerateButton(), nullptr);
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(200);
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"), QStringLiteral("info-tab"));
    });
    // A fresh Info tab starts with "Copy Settings" again.
    openTab<ui::LookContent>(ui::ViewerInspector::Tab::look);
    // The earlier pointer belonged to the tab content that was just replaced, so it is assigned
    // again before use.
    info = openTab<ui::InfoContent>(ui::ViewerInspector::Tab::info);
    EXPECT_EQ(info->copyButton()->text(), QStringLiteral("Copy Settings"));
}

TEST_F(InspectorTabs, InfoTabOfAnImportedTexturedModelNamesItsTextureAndShortTime)
{
    // A textured GLB brought in through the importer, as a person opening it would.
    const QString source = writeTexturedModel(temp, QStringLiteral("downloads/Teapot.glb"));
    // The 37 seconds occur nowhere else in the date or the time, so finding "37" in the label
    // below can only mean that the seconds were printed.
    const QDateTime when(QDate(2026, 3, 14), QTime(21, 40, 37));
    auto imported = exporting::ModelImporter::importModel(source, model->workspace().config()->jobsPath, when);
    ASSERT_TRUE(imported) << imported.error().explanation().toStdString();
    // The importer only returns the job, so the test enters it in the history itself before
    // showing it.
    model->history().add(imported.value());
    show(imported.value());
    auto* info = openTab<ui::InfoContent>(ui::ViewerInspector::Tab::info);
    ASSERT_NE(info, nullptr);
    const auto rows = info->shownRows();
    const auto texture = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.key == "Texture"; });
    ASSERT_NE(texture, rows.end());
    EXPECT_EQ(texture->value, "64 px") << "the checker texture of the ball";
    // The header names the day and the minute, never the seconds.
    auto* created = info->findChild<QLabel*>(QStringLiteral("infoCreated"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->text(), ui::ModelStagePlan::createdText(when, QLocale::system()));
    EXPECT_FALSE(created->text().contains(QStringLiteral("37")));
    // The check above compares with the same function that the plan offers, so this one tests the
    // date by itself. With English month names the text begins "Mar 14, 2026".
    EXPECT_TRUE(created->text().startsWith(QLocale::system().toString(when.date(), QStringLiteral("MMM d, yyyy"))));
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(200);
        sculptory::testing::saveViewScreenshot(*view->inspector(), QStringLiteral("inspector"), QStringLiteral("info-tab-imported"));
    });
}

// The screen opens while the steps after a run still fill the job's record; the Shape and
// Info tabs follow it and read the same triangle count.
TEST_F(InspectorTabs, TheTabsFollowTheJobsRecordAsItGrows)
{
    core::GenerationJob job = finishedJob();
    // Only the local copy loses its figures, and that copy is what the screen is given. The view
    // therefore starts without a triangle count and reads 0, until the updates below reach it
    // through the history.
    job.meshStats.reset();
    show(job);
    openTab<ui::ShapeContent>(ui::ViewerInspector::Tab::shape);
    EXPECT_EQ(shape()->simplifySubtitle()->text(), QStringLiteral("From the generated model \u00b7 0 triangles"));

    // Under 1,000 triangles there is nothing worth simplifying.
    const std::pair<std::int64_t, bool> counts[] = {{0, true}, {999, true}, {1000, false}};
    for (const auto& [triangles, lightEnough] : counts) {
        SCOPED_TRACE(triangles);
        job.meshStats = core::MeshStats{triangles, 1024, 120000};
        model->history().update(job);
        // Waits for this exact count, because the record of the previous round already has figures
        // and would satisfy a weaker condition.
        ASSERT_TRUE(waitFor([&] { return state().job().meshStats && state().job().meshStats->triangles == triangles; }));
        EXPECT_EQ(shape()->applyButton() == nullptr, lightEnough);
        if (lightEnough) {
            ASSERT_NE(shape()->simplifyNote(), nullptr);
            EXPECT_EQ(shape()->simplifyNote()->text(), QStringLiteral("Already light enough."));
        } else {
            EXPECT_EQ(shape()->simplifyNote(), nullptr);
        }
    }

    job.meshStats = core::MeshStats{8276, 1024, 120000};
    model->history().update(job);
    ASSERT_TRUE(waitFor([&] { return state().job().meshStats.has_value(); }));
    EXPECT_EQ(shape()->simplifySubtitle()->text(), QStringLiteral("From the generated model \u00b7 8.3k triangles"));
    auto* info = openTab<ui::InfoContent>(ui::ViewerInspector::Tab::info);
    const auto rows = info->shownRows();
    // The Shape tab shortens 8,276 to 8.3k while Info writes it in full, grouped as the system
    // locale does. Building the expected row with the same locale keeps the check independent of
    // the machine.
    const ui::ModelStagePlan::InfoRow triangles{QStringLiteral("Triangles"), QLocale::system().toString(qlonglong(8276))};
    EXPECT_NE(std::find(rows.begin(), rows.end(), triangles), rows.end());
}
