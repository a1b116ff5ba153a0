/*
 * Sends real key and mouse events to the cutout editor in a shown window and checks what they do
 * to the review session, the mask and the prepared image. openCutoutEditor() takes a photo from
 * drop to open editor, and the fixture tests go on from the page it returns or open a cutout of an
 * extra view themselves. The page and the generator share one session, so a test can act through
 * the page and read the outcome from the generator. Much of the work finishes on the event loop,
 * hence the polling waits between steps. The key filter is also tested alone on plain widgets,
 * without the application model.
 */
#include "CutoutTestSupport.h"
#include "ui/editor/EditorFixture.h"

#include "generation/CutoutReviewSession.h"
#include "ui/cutout/CutoutCanvasView.h"
#include "ui/cutout/CutoutEditorInspector.h"
#include "ui/cutout/CutoutEditorPage.h"
#include "ui/cutout/CutoutToolRow.h"
#include "ui/cutout/SourceKeyCommands.h"
#include "ui/shell/ViewSlots.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace sculptory;
using namespace sculptory::testing;
using generation::CutoutReviewSession;
using ui::cutout::CutoutEditorPage;

namespace sculptory::ui {
// Declared by hand, so the names, the namespace and the signatures must match the definitions or
// the test program does not link.
void installEditorViews();
void installCutoutViews();
} // namespace sculptory::ui

namespace {

class CutoutEditorPageTest : public EditorFixture {
protected:
    // Runs before the test body, so both calls are done by the time openEditor() builds the
    // EditorView.
    CutoutEditorPageTest()
    {
        ui::installEditorViews();
        ui::installCutoutViews();
    }

    // A photo on the setup page, cut out, with the cutout editor of the main photo open.
    CutoutEditorPage* openCutoutEditor(generation::GeneratorViewModel::CutoutEditMode mode =
                                           generation::GeneratorViewModel::CutoutEditMode::fix)
    {
        openEditor();
        dropFiles({makePhoto("subject.png")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return generator().originalImage() != nullptr; }, 20000));
        // The automatic cutout may start on its own; the editor opens once no cutout runs.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The wait calls this again and again, so editing begins only when no cutout runs and
            // no review exists yet; without the second check each poll could begin another edit.
            if (!generator().isCuttingOut() && !generator().cutoutReview())
                generator().beginCutoutEditing(mode);
            return generator().cutoutReview() != nullptr;
        }, 30000));
        CutoutEditorPage* page = nullptr;
        // The page is looked up anew on each poll because it appears some time after the review
        // does. Focus is part of the condition since the tests send single keys, which count only
        // on the focused canvas.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            page = window->findChild<CutoutEditorPage*>();
            return page && page->isVisible() && page->canvas() && page->canvas()->hasFocus();
        }, 10000));
        // Null when the page never appeared: the EXPECTs above don't stop the test, so callers
        // assert on the result before using it.
        return page;
    }
};

} // namespace

TEST_F(CutoutEditorPageTest, SingleKeysDriveTheSessionOnlyFromTheFocusedCanvas)
{
    CutoutEditorPage* page = openCutoutEditor();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->session());
    CutoutReviewSession& session = *page->session();
    QWidget* canvas = page->canvas();
    // Both sides must be the same object, not two equal ones; otherwise the key checks below would
    // say nothing about the review the generator holds.
    EXPECT_EQ(page->session(), std::dynamic_pointer_cast<CutoutReviewSession>(generator().cutoutReview()));

    QTest::keyClick(canvas, Qt::Key_BracketRight);
    EXPECT_EQ(session.brushRadius(), 36);
    QTest::keyClick(canvas, Qt::Key_BracketLeft);
    QTest::keyClick(canvas, Qt::Key_BracketLeft);
    EXPECT_EQ(session.brushRadius(), 24);
    // The two presses before took 12 off, from 36 to 24. At that rate five more would end at 24 -
    // 30 = -6, so the 8 below is the lower limit holding.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(canvas, Qt::Key_BracketLeft);
    EXPECT_EQ(session.brushRadius(), 8);
    // Erase is set first so that the K below has something to change.
    QTest::keyClick(canvas, Qt::Key_R, Qt::NoModifier);
    EXPECT_EQ(session.brush(), CutoutReviewSession::Brush::erase);
    QTest::keyClick(canvas, Qt::Key_K, Qt::ShiftModifier); // Shift alone still counts
    EXPECT_EQ(session.brush(), CutoutReviewSession::Brush::restore);
    QTest::keyClick(canvas, Qt::Key_L);
    EXPECT_EQ(session.tool(), CutoutReviewSession::Tool::lasso);
    QTest::keyClick(canvas, Qt::Key_S);
    EXPECT_EQ(session.tool(), CutoutReviewSession::Tool::select);
    session.setTool(CutoutReviewSession::Tool::brush);

    // Space held shows the original; auto-repeat changes nothing; release shows the edit.
    QTest::keyPress(canvas, Qt::Key_Space);
    EXPECT_TRUE(session.compareOriginal());
    // Built by hand because the last argument marks the event as auto-repeat, which
    // QTest::keyPress has no parameter for. A handler that toggled on each press would switch the
    // comparison off here.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(canvas, &repeat);
    EXPECT_TRUE(session.compareOriginal());
    QTest::keyRelease(canvas, Qt::Key_Space);
    EXPECT_FALSE(session.compareOriginal());

    // Ctrl with a key is a shortcut, not a single key: Ctrl+R leaves the brush alone.
    QTest::keyClick(canvas, Qt::Key_R, Qt::ControlModifier);
    // Shift+K left the brush on restore, so a Ctrl+R taken as a plain R would show up as erase.
    EXPECT_EQ(session.brush(), CutoutReviewSession::Brush::restore);

    // Keys typed into a text field of the same window reach the field.
    auto* field = new QLineEdit(window);
    field->show();
    field->setFocus();
    // Each of these characters is a command on the canvas: a leak would move the radius off 8 or
    // switch the comparison on.
    QTest::keyClicks(field, "rk ]");
    EXPECT_EQ(field->text(), "rk ]");
    EXPECT_EQ(session.brushRadius(), 8);
    EXPECT_FALSE(session.compareOriginal());

    // A dialog over the window keeps Space and Escape for its own buttons.
    QDialog dialog(window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* button = new QPushButton("OK", &dialog);
    layout->addWidget(button);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    // open() returns at once, where exec() would block the test in its own event loop.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(session.compareOriginal());
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // The same Escape that closed the dialog would cancel the edit if it also reached the canvas.
    EXPECT_TRUE(generator().cutoutReview());
    // The field belongs to the window, not to the dialog, and would otherwise stay there for the
    // rest of the test.
    delete field;

    // Back on the canvas, Escape cancels the edit and the editor goes.
    window->activateWindow();
    // The dialog had been the active window, so the editor's window has to be active again before
    // its canvas can hold the focus for Escape.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    page->canvas()->setFocus();
    QTest::keyClick(page->canvas(), Qt::Key_Escape);
    EXPECT_FALSE(generator().cutoutReview());
}

TEST_F(CutoutEditorPageTest, StrokesUndoOnTheirShortcutsAndDoneKeepsTheEdit)
{
    CutoutEditorPage* page = openCutoutEditor();
    ASSERT_TRUE(page);
    auto session = page->session();
    ASSERT_TRUE(session);
    ui::cutout::CutoutCanvasView* canvas = page->canvas();
    // Taken before any stroke, so undo can be compared with the whole mask rather than with one
    // pixel.
    const QImage automatic = session->canvas().snapshot();
    // A stroke across the top-left corner, which the automatic cutout removed.
    session->setBrushRadius(20);
    const QRectF shown = canvas->shownRect();
    // View points per photo pixel. With the 480-pixel-wide photo shown 240 points wide, k is 0.5
    // and photo pixel (30, 30) lies 15 points in from the picture's corner.
    const double k = shown.width() / session->original().width();
    drag(canvas, {shown.topLeft() + QPointF(30, 30) * k, shown.topLeft() + QPointF(90, 40) * k});
    // (60, 35) is the middle of the stroke from (30, 30) to (90, 40). The photo's disc starts only
    // at x = 144 and y = 72, so this pixel is backdrop that the stroke alone brings back.
    EXPECT_EQ(session->canvas().at(60, 35), 255);
    EXPECT_TRUE(session->canUndo());

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session->canvas().snapshot(), automatic);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(session->canvas().at(60, 35), 255);

    inBothAppearances([&](bool) { saveViewScreenshot(*window, "cutout", "editor-fix"); });

    // Return is Done.
    QTest::keyClick(canvas, Qt::Key_Return);
    ASSERT_FALSE(generator().cutoutReview());
    // Stops here on a missing image, as the next line reads through it.
    ASSERT_TRUE(generator().preparedImage());
    EXPECT_EQ(qAlpha(generator().preparedImage()->pixel(60, 35)), 255);
    // The review ends within the key press, but the page may take a few turns of the event loop to
    // go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->findChild<CutoutEditorPage*>(); }, 5000));
}

TEST_F(CutoutEditorPageTest, HandDrawingVariantShowsEveryPicker)
{
    CutoutEditorPage* page = openCutoutEditor(generation::GeneratorViewModel::CutoutEditMode::manual);
    ASSERT_TRUE(page);
    auto* inspector = page->findChild<ui::cutout::CutoutEditorInspector*>();
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->backgroundPicker());
    page->session()->setViewMode(generation::CutoutEdit::ViewMode::overlay);
    inBothAppearances([&](bool) { saveViewScreenshot(*window, "cutout", "editor-manual"); });
    QTest::mouseClick(inspector->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(generator().cutoutReview());
    // The automatic cutout may have finished before the editor opened, so after Cancel both no
    // prepared image and the automatic one are right; only a third image would be a leftover of
    // the edit.
    EXPECT_FALSE(generator().preparedImage() && generator().preparedImage() != generator().automaticCutout());
}

TEST(SourceKeyCommandsTest, OffersKeysOnlyForTheFocusedScopeOfTheActiveWindow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* scope = new QWidget(&window);
    scope->setFocusPolicy(Qt::StrongFocus);
    scope->setMinimumSize(100, 100);
    auto* other = new QPushButton("Other", &window);
    layout->addWidget(scope);
    layout->addWidget(other);
    // Both lists are declared before `keys`, whose handlers hold references to them, so they are
    // destroyed after it.
    QList<int> downs;
    QList<int> ups;
    ui::cutout::SourceKeyCommands keys(
        scope, [&](QKeyEvent& event) { downs.append(event.key()); return event.key() != Qt::Key_X; },
        [&](QKeyEvent& event) { ups.append(event.key()); return false; });
    keys.install();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    scope->setFocus();

    QTest::keyClick(scope, Qt::Key_A);
    // keyClick with a modifier also sends a press and a release of the modifier key itself. The
    // lists must therefore lack two things: A with Alt or Meta, and the Alt and Meta keys alone.
    QTest::keyClick(scope, Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(scope, Qt::Key_A, Qt::MetaModifier);
    // Modifier keys on their own are no commands either.
    EXPECT_EQ(downs, QList<int>{Qt::Key_A});
    EXPECT_EQ(ups, QList<int>{Qt::Key_A});

    // A button with the focus gets Space itself.
    int clicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++clicks; });
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    // Still the one A from above: the window is active here, so it is the scope's missing focus
    // that keeps Space out.
    EXPECT_EQ(downs.size(), 1);

    // Another window's keys never come through.
    QWidget second;
    auto* secondField = new QLineEdit(&second);
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    secondField->setFocus();
    QTest::keyClick(secondField, Qt::Key_B);
    EXPECT_EQ(downs.size(), 1);
    second.close();

    keys.remove();
    // Scope focused and window active are the conditions under which A was offered, so only
    // remove() can explain that C is not.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_C);
    EXPECT_EQ(downs.size(), 1);
}

TEST_F(CutoutEditorPageTest, AViewsCutoutHasTheToolRowAndCancelLeavesTheViewUncut)
{
    openEditor();
    dropFiles({makePhoto("main.png")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().originalImage() != nullptr; }, 20000));
    generator().addViewImages({makePhoto("side.png", {480, 360}, QColor(40, 120, 200))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().extraViews().size() == 1; }, 20000));
    const QUuid view = generator().extraViews().first().id;
    // The starting state that Cancel has to leave as it was.
    ASSERT_FALSE(generator().extraViews().first().prepared);
    // The main photo's own cutout may still be running; the view's cutout begins only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !generator().isCuttingOut(); }, 20000));

    generator().beginViewCutout(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().viewCutoutSession() != nullptr; }, 20000));
    CutoutEditorPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window->findChild<CutoutEditorPage*>()) && page->isVisible(); }, 5000));
    EXPECT_FALSE(page->editsMainPhoto());
    auto* row = page->findChild<ui::cutout::CutoutToolRow*>();
    ASSERT_TRUE(row);
    // The setup page shows no second finishing row of its own.
    EXPECT_FALSE(window->findChild<QWidget*>("viewCutoutRow"));
    // The view's tool row has no single keys: K leaves the brush alone.
    page->session()->setBrush(CutoutReviewSession::Brush::erase);
    // Erase was set just before because K would turn it into restore.
    QTest::keyClick(page->canvas(), Qt::Key_K);
    EXPECT_EQ(page->session()->brush(), CutoutReviewSession::Brush::erase);
    inBothAppearances([&](bool) { saveViewScreenshot(*window, "cutout", "editor-view"); });

    QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(generator().viewCutoutSession());
    EXPECT_FALSE(generator().editingViewID());
    EXPECT_FALSE(generator().extraViews().first().prepared);

    // Using the cutout applies it to the view.
    generator().beginViewCutout(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().viewCutoutSession() != nullptr; }, 20000));
    // The row is looked up again since the old pointer belongs to the edit that was cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = window->findChild<ui::cutout::CutoutToolRow*>()) && row->isVisible(); }, 5000));
    QTest::mouseClick(row->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(generator().extraViews().first().prepared);
}
