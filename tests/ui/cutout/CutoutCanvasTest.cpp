/*
 * Checks that mouse, pinch and wheel input on the cutout canvas turns into mask edits, zoom and
 * pan, and that the tool row and the session stay in step. CanvasWindow puts a canvas, with an
 * optional inspector, over one shared session. Its at() turns a photo pixel into the view point to
 * press, so a test can paint through the canvas and read the mask back from session.canvas() at
 * the same pixel, whatever the zoom. The tests that run in both appearances also save screenshots,
 * some of them while a drag is still held.
 */
#include "CutoutTestSupport.h"

#include "ui/cutout/CutoutCanvasView.h"
#include "ui/cutout/CutoutEditorInspector.h"
#include "ui/cutout/CutoutGeometry.h"
#include "ui/cutout/CutoutToolRow.h"
#include "ui/cutout/CutoutWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QNativeGestureEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::testing;
using generation::CutoutReviewSession;
using ui::cutout::CutoutCanvasView;

namespace {

// The canvas with the inspector beside it, as the editor shows them for the main photo.
struct CanvasWindow {
    // The argument is moved into the member first, so the body has to use session and not s.
    explicit CanvasWindow(std::shared_ptr<CutoutReviewSession> s, bool withInspector = false)
        : session(std::move(s))
    {
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        canvas = new CutoutCanvasView(session, window.get());
        row->addWidget(canvas, 1);
        if (withInspector) {
            inspector = new ui::cutout::CutoutEditorInspector(session, ui::cutout::CutoutEditorInspector::Mode::manual,
                                                              {}, {}, window.get());
            inspector->setFixedWidth(300);
            row->addWidget(inspector);
        }
        // The canvas is 644 points wide either way: 944 less the inspector's fixed 300, with no
        // margins or spacing in between.
        window->resize(withInspector ? 944 : 644, 444);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The view point over a photo pixel.
    QPointF at(QPointF pixel) const
    {
        // shownRect() is read at the time of the call, so a point taken before a zoom or pan no
        // longer fits afterwards. One scale serves both axes.
        const QRectF shown = canvas->shownRect();
        const double k = shown.width() / session->original().width();
        return shown.topLeft() + pixel * k;
    }
    // Buttons are found by accessible name, so the strings in the tests must match it exactly;
    // without a match the result is nullptr.
    QToolButton* control(const QString& name) const
    {
        for (QToolButton* button : canvas->zoomControls()->findChildren<QToolButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }
    QString zoomLabel() const { return canvas->zoomControls()->findChild<QLabel*>("zoomLabel")->text(); }

    std::shared_ptr<CutoutReviewSession> session;
    std::unique_ptr<QWidget> window;
    CutoutCanvasView* canvas = nullptr;
    ui::cutout::CutoutEditorInspector* inspector = nullptr;
};

// For a zoom gesture, value is the relative change in scale: 0.5 makes the picture half as large
// again. sendEvent delivers the event before it returns, so the zoom can be checked on the next
// line.
void pinch(QWidget* widget, Qt::NativeGestureType type, double value)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                              widget->mapToGlobal(centre), value, {});
    QApplication::sendEvent(widget, &event);
}

// The middle of the slider's knob, where a person grabs it.
QPoint sliderHandle(QSlider* slider)
{
    // QSlider's own initStyleOption is protected, so the range, position and orientation that
    // place the knob are copied by hand.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

TEST(CutoutCanvasTest, BrushDragsPaintWhereThePointerWentAtAnyZoom)
{
    CanvasWindow view(sceneSession());
    auto& session = *view.session;
    session.setBrushRadius(12);
    ASSERT_EQ(session.canvas().at(330, 150), 0); // the second disc is not kept
    drag(view.canvas, {view.at({300, 150}), view.at({330, 150}), view.at({360, 150})});
    EXPECT_EQ(session.canvas().at(300, 150), 255);
    EXPECT_EQ(session.canvas().at(360, 150), 255);
    // 10 pixels off the stroke along y = 150, so within the radius of 12; the next point is 30
    // pixels off and stays empty.
    EXPECT_EQ(session.canvas().at(330, 140), 255);
    EXPECT_EQ(session.canvas().at(330, 180), 0);
    EXPECT_TRUE(session.canUndo());

    // Zoomed in twice and panned, the brush still lands under the pointer.
    view.control("Zoom in")->click();
    view.control("Zoom in")->click();
    EXPECT_DOUBLE_EQ(view.canvas->zoom(), 2);
    EXPECT_EQ(view.zoomLabel(), "200%");
    session.setBrush(CutoutReviewSession::Brush::erase);
    // at() runs after the zoom here, so the press lands on the enlarged picture. The second check,
    // 40 pixels higher, shows that the eraser stayed local.
    drag(view.canvas, {view.at({120, 140})});
    EXPECT_EQ(session.canvas().at(120, 140), 0);
    EXPECT_EQ(session.canvas().at(120, 100), 255);
}

TEST(CutoutCanvasTest, LassoFillsWhatItCirclesAndSelectTakesTheObjectUnderTheClick)
{
    CanvasWindow view(sceneSession());
    auto& session = *view.session;
    session.setTool(CutoutReviewSession::Tool::lasso);
    drag(view.canvas, {view.at({20, 20}), view.at({80, 20}), view.at({80, 60}), view.at({20, 60})});
    // Inside the circled box, which spans 20 to 80 across and 20 to 60 down; (90, 40) is ten
    // pixels past its right side.
    EXPECT_EQ(session.canvas().at(50, 40), 255);
    EXPECT_EQ(session.canvas().at(90, 40), 0);
    EXPECT_TRUE(view.canvas->lasso().isEmpty());
    // Two points draw a line while dragging and change nothing.
    session.undo();
    // The undo just before took the lasso fill back, so a false canUndo() below shows that this
    // drag recorded no step of its own.
    drag(view.canvas, {view.at({20, 20}), view.at({80, 80})});
    EXPECT_EQ(session.canvas().at(50, 50), 0);
    EXPECT_FALSE(session.canUndo());

    session.setTool(CutoutReviewSession::Tool::select);
    drag(view.canvas, {view.at({290, 160})});
    // The selection is not ready when the click returns, so the mask is read after this wait.
    waitForSelection(session);
    EXPECT_FALSE(session.selectMissed());
    EXPECT_EQ(session.canvas().at(290, 160), 255);
    EXPECT_LT(session.canvas().at(200, 280), 128);
}

TEST(CutoutCanvasTest, ZoomControlsPinchWheelAndPan)
{
    CanvasWindow view(sceneSession());
    CutoutCanvasView* canvas = view.canvas;
    // At the fitted size there is nothing to zoom out of, pan or reset.
    EXPECT_FALSE(view.control("Zoom out")->isEnabled());
    EXPECT_FALSE(view.control("Pan the zoomed image instead of erasing")->isEnabled());
    EXPECT_FALSE(view.control("Reset zoom")->isEnabled());
    EXPECT_EQ(view.zoomLabel(), "100%");

    // A pinch scales from where the zoom stood when it began and stays within 1 to 8.
    pinch(canvas, Qt::BeginNativeGesture, 0);
    pinch(canvas, Qt::ZoomNativeGesture, 0.5);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.5);
    // Steps within a gesture multiply: 1.5 × (1 + 1.0) = 3, where adding them to the starting zoom
    // would give 2.5.
    pinch(canvas, Qt::ZoomNativeGesture, 1.0);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 3);
    pinch(canvas, Qt::EndNativeGesture, 0);
    pinch(canvas, Qt::BeginNativeGesture, 0);
    // 3 × (1 + 4) = 15 is held at 8, and at that limit Zoom in is disabled.
    pinch(canvas, Qt::ZoomNativeGesture, 4);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 8);
    pinch(canvas, Qt::EndNativeGesture, 0);
    EXPECT_FALSE(view.control("Zoom in")->isEnabled());

    // Pan mode: drags move the picture, never past the fitted edge, and paint nothing.
    view.control("Pan the zoomed image instead of erasing")->click();
    // An assert, because outside pan mode the drags below would edit the mask and the pan checks
    // would mean nothing.
    ASSERT_TRUE(canvas->panMode());
    const QImage before = view.session->canvas().snapshot();
    drag(canvas, {{300, 200}, {340, 220}});
    EXPECT_EQ(canvas->pan(), QPointF(40, 20));
    drag(canvas, {{300, 200}, {300 + 5000, 200}});
    const QRectF fit = canvas->fitRect();
    // At zoom 8 the picture is eight fitted widths across, which leaves 7 / 2 widths beyond each
    // side. A fit 600 points wide would stop at 2100, well short of the 5040 that both drags add
    // up to.
    EXPECT_DOUBLE_EQ(canvas->pan().x(), fit.width() * 7 / 2);
    EXPECT_EQ(view.session->canvas().snapshot(), before);

    // Pinching below 1 ends at 1, with the pan and pan mode gone.
    pinch(canvas, Qt::BeginNativeGesture, 0);
    // 8 × (1 − 0.95) = 0.4 is raised to 1.
    pinch(canvas, Qt::ZoomNativeGesture, -0.95);
    pinch(canvas, Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1);
    EXPECT_EQ(canvas->pan(), QPointF());
    EXPECT_FALSE(canvas->panMode());

    // Ctrl with the wheel zooms as well; the − button at 1.25 goes back to 1.
    QWheelEvent wheel(QPointF(300, 200), canvas->mapToGlobal(QPointF(300, 200)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.25);
    EXPECT_EQ(view.zoomLabel(), "125%");
    view.control("Zoom out")->click();
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1);
    // Starts close to the limit, so that a button step has to stop at 8 instead of passing it.
    canvas->setZoom(7.8);
    view.control("Zoom in")->click();
    EXPECT_DOUBLE_EQ(canvas->zoom(), 8);
    view.control("Reset zoom")->click();
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1);
}

TEST(CutoutCanvasTest, ScreenshotsOfEveryToolAndViewMode)
{
    inBothAppearances([](bool) {
        // A new session and window for each appearance keep the strokes, tool and zoom of one run
        // out of the next.
        CanvasWindow view(sceneSession({600, 400}), true);
        auto& session = *view.session;
        const QString area = QStringLiteral("cutout");
        session.setBrushRadius(24);

        // Brush: the ring under the pointer while painting, in the overlay view.
        session.setViewMode(CutoutReviewSession::ViewMode::overlay);
        // The button stays down until the screenshot is taken, so the picture shows a stroke in
        // progress. The release then ends the stroke before the tool changes.
        sendMouse(view.canvas, QEvent::MouseButtonPress, view.at({430, 150}), Qt::LeftButton);
        sendMouse(view.canvas, QEvent::MouseMove, view.at({470, 190}), Qt::LeftButton);
        saveViewScreenshot(*view.window, area, QStringLiteral("tool-brush-overlay"));
        sendMouse(view.canvas, QEvent::MouseButtonRelease, view.at({470, 190}), Qt::NoButton);

        // Lasso: the dashed line of the drag in progress, in the cutout view.
        session.setViewMode(CutoutReviewSession::ViewMode::cutout);
        session.setTool(CutoutReviewSession::Tool::lasso);
        const QList<QPointF> loop{{60, 40}, {200, 30}, {250, 120}, {140, 90}, {80, 160}};
        sendMouse(view.canvas, QEvent::MouseButtonPress, view.at(loop[0]), Qt::LeftButton);
        // The list begins with the pressed point, so the first move goes nowhere and the later
        // ones draw the line.
        for (const QPointF& point : loop)
            sendMouse(view.canvas, QEvent::MouseMove, view.at(point), Qt::LeftButton);
        saveViewScreenshot(*view.window, area, QStringLiteral("tool-lasso-cutout"));
        sendMouse(view.canvas, QEvent::MouseButtonRelease, view.at(loop.last()), Qt::NoButton);

        // Select, after a miss, in the original view, zoomed in.
        session.setTool(CutoutReviewSession::Tool::select);
        session.setViewMode(CutoutReviewSession::ViewMode::original);
        view.canvas->setZoom(1.5);
        saveViewScreenshot(*view.window, area, QStringLiteral("tool-select-original"));

        // The brush preview while the size slider is held.
        view.canvas->resetZoom();
        session.setViewMode(CutoutReviewSession::ViewMode::overlay);
        session.setOverlayStrength(0.8);
        // Sets the session's flag directly, as no slider is pressed here; it is cleared again
        // after the picture.
        session.setBrushPreviewActive(true);
        saveViewScreenshot(*view.window, area, QStringLiteral("brush-preview-overlay"));
        session.setBrushPreviewActive(false);
    });
}

TEST(CutoutCanvasTest, ToolRowFollowsTheSessionAndScreenshots)
{
    inBothAppearances([](bool) {
        auto session = sceneSession({600, 400});
        // The callbacks capture these counters by reference, so they are declared before the
        // window and outlive the row it owns.
        int cancelled = 0;
        int done = 0;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* canvas = new CutoutCanvasView(session, &window);
        column->addWidget(canvas, 1);
        auto* row = new ui::cutout::CutoutToolRow(session, "Use this cutout", [&] { ++cancelled; }, [&] { ++done; }, &window);
        column->addWidget(row);
        window.resize(820, 520);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        EXPECT_FALSE(row->undoButton()->isEnabled());
        EXPECT_FALSE(row->redoButton()->isEnabled());
        EXPECT_TRUE(row->resetButton()->isEnabled());
        // These are plain view points, not photo pixels: the stroke just has to give the session
        // something to undo.
        drag(canvas, {{300, 200}, {340, 210}});
        EXPECT_TRUE(row->undoButton()->isEnabled());
        QTest::mouseClick(row->undoButton(), Qt::LeftButton);
        EXPECT_FALSE(row->undoButton()->isEnabled());
        EXPECT_TRUE(row->redoButton()->isEnabled());

        // Segments are addressed by the enum's number, so the picker's order must follow the
        // values of Brush.
        QTest::mouseClick(row->brushPicker()->segment(int(CutoutReviewSession::Brush::erase)), Qt::LeftButton);
        EXPECT_EQ(session->brush(), CutoutReviewSession::Brush::erase);
        // The slider turns the brush preview on for the whole drag, even without a change.
        QSlider* slider = row->sizeSlider();
        const QPoint handle = sliderHandle(slider);
        // Press and release share one point on the knob, so the value does not move and the
        // preview must come from the press itself.
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        EXPECT_TRUE(session->brushPreviewActive());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
        EXPECT_FALSE(session->brushPreviewActive());
        // Asks for more than the largest brush; the session ends up with 120.
        slider->setValue(200);
        EXPECT_EQ(session->brushRadius(), 120);

        QTest::mouseClick(row->compareButton(), Qt::LeftButton);
        EXPECT_TRUE(session->compareOriginal());
        saveViewScreenshot(window, "cutout", "tool-row-compare");
        // Changed through the session, not by a click, to show that the button follows changes
        // made elsewhere.
        session->setCompareOriginal(false);
        EXPECT_FALSE(row->compareButton()->isChecked());
        saveViewScreenshot(window, "cutout", "tool-row");

        // Each button must run its own callback exactly once, so a swapped or doubled connection
        // would show in the counts.
        QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
        QTest::mouseClick(row->doneButton(), Qt::LeftButton);
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(done, 1);
    });
}
