// The editor pane driven as a person would: files dropped through Qt's drag-and-drop events,
// sheets and questions answered with clicks and keys, Generate pressed until the
// coordinator hands the run to the backend. Screenshots in light and dark.

#include "EditorFixture.h"

#include "core/KeyboardShortcutStore.h"
#include "engines/GenerationBackend.h"
#include "generation/GenerationPhase.h"
#include "storage/ModelManifest.h"
#include "storage/StorageMonitor.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/EmptyDropView.h"
#include "ui/editor/IntakeSheets.h"
#include "ui/editor/PhotoCanvas.h"
#include "ui/editor/ReadyView.h"
#include "ui/editor/RecoveryActions.h"
#include "ui/editor/VideoFramePickerSheet.h"
#include "ui/editor/ViewsCard.h"
#include "ui/shell/ViewSlots.h"

#include "../../generation/VideoClips.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace sculptory::testing {
namespace {

constexpr const char* kArea = "editor";

// Tests work on the fixture's editor, window and model. Most changes reach the widgets through the
// event loop, so checks poll with a timeout instead of reading a widget straight after an action.
class EditorViewTest : public EditorFixture {
protected:
    // A missing label and a hidden one both give an empty string, so a test can check for absence
    // without caring which it is. Visibility is judged relative to the editor, which leaves the
    // state of the window around it out of the answer.
    QString labelText(const QString& name) const
    {
        auto* label = editor->findChild<ui::editor::IconLabel*>(name);
        return label && label->isVisibleTo(editor) ? label->text() : QString();
    }

    // A failed ASSERT here returns from this helper only; the calling test is marked failed but
    // goes on. The last processEvents lets work queued by the stage change run before the caller
    // looks for widgets.
    void loadPhoto()
    {
        dropFiles({makePhoto("cup.png")});
        ASSERT_TRUE(waitForStage(Stage::setup));
        QApplication::processEvents();
    }

    // Clicks the message box's button with `name` ("acceptButton", "cancelButton").
    static void answer(QMessageBox* box, const char* name)
    {
        // Callers pass the result of a window search straight in, so a box that did not appear is
        // reported here instead of crashing on a null pointer.
        ASSERT_NE(box, nullptr);
        auto* button = box->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
};

// The setup page is reached by the drop alone: the open panel is dismissed first without a file.
TEST_F(EditorViewTest, EmptyCardOpensThePanelAndADroppedPhotoOpensTheSetupPage)
{
    openEditor();
    EXPECT_EQ(editor->currentRoute().stage, Stage::emptyDrop);
    inBothAppearances([&](bool) { saveViewScreenshot(*window, kArea, "empty"); });

    auto* card = editor->findChild<ui::editor::EmptyDropCard*>();
    ASSERT_NE(card, nullptr);
    // A click in a corner of the card opens the panel just like one on the title.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(12, card->height() - 12));
    auto* panel = waitForWindow<QFileDialog>("editorOpenPanel", 5000);
    if (!panel) // a window-modal panel can be a child window of the editor's
        panel = window->findChild<QFileDialog*>("editorOpenPanel");
    ASSERT_NE(panel, nullptr);
    // Rejecting picks no file, so the photo found further down must have come from the drop.
    panel->reject();

    // The drop lands on the card and is handled by the pane around it.
    const QString photo = makePhoto("cup.png");
    dropFiles({photo});
    ASSERT_TRUE(waitForStage(Stage::setup));
    EXPECT_EQ(generator().originalPath(), photo);
    auto* ready = readyView();
    ASSERT_NE(ready, nullptr);
    // 480 by 360 is what makePhoto draws when no size is passed, so this shows the canvas holds
    // the decoded picture and not a placeholder.
    EXPECT_EQ(ready->canvas()->image().size(), QSize(480, 360));
    auto* count = editor->findChild<QLabel*>("photoCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "1");
    // The button is enabled some time after the stage changes. If it stays disabled, the blocker
    // line is printed to tell why.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready->generateButton()->isEnabled(); }, 10000))
        << labelText("generateBlocker").toStdString();
    // The automatic cutout runs as the page comes up; the page is shown once it is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !generator().isCuttingOut() && !generator().autoCutoutPending(); }, 20000));
    // The flags of the cutout can clear before the widgets have repainted; the short wait runs the
    // event loop so that the screenshot shows the finished page.
    QTest::qWait(50);
    inBothAppearances([&](bool) { saveViewScreenshot(*window, kArea, "ready"); });
}

// The HEIC file is encoded on the spot from a PNG of known size, so the test depends on the
// external heif-enc tool and is skipped where that is of no use.
TEST_F(EditorViewTest, AHeicPhotoIsTakenLikeAnyOther)
{
    const QString png = makePhoto("mug.png", {320, 240});
    const QString heic = temp.filePath("photos/mug.heic");
    QProcess encode;
    encode.start("heif-enc", {"-q", "90", png, "-o", heic});
    // waitForFinished is false both when the tool could not start and when it took over 30
    // seconds. The file check covers a tool that exits with 0 without writing the output.
    if (!encode.waitForFinished(30000) || encode.exitCode() != 0 || !QFile::exists(heic))
        GTEST_SKIP() << "heif-enc could not write a HEIC file here";
    openEditor();
    dropFiles({heic});
    ASSERT_TRUE(waitForStage(Stage::setup));
    EXPECT_EQ(generator().originalPath(), heic);
    // The size matches the PNG that went into the encoder, which shows that the picture was really
    // decoded.
    EXPECT_EQ(readyView()->canvas()->image().size(), QSize(320, 240));
}

TEST_F(EditorViewTest, UnreadableAndUnknownFilesAreExplained)
{
    openEditor();
    // The name says PNG but the bytes are plain text, so the failure comes from reading the
    // content, not from an unknown extension.
    dropFiles({temp.writeFile("photos/broken.png", "not a picture at all")});
    auto* error = waitForWindow<QMessageBox>("editorError");
    ASSERT_NE(error, nullptr);
    // Either text of the box may carry the file name; the test asks only that the user can tell
    // which file is meant.
    EXPECT_TRUE(error->text().contains("broken.png") || error->informativeText().contains("broken.png"))
        << error->text().toStdString() << " / " << error->informativeText().toStdString();
    inBothAppearances([&](bool) { saveViewScreenshot(*error, kArea, "dialog-error"); });
    QTest::keyClick(error, Qt::Key_Escape);
    // Closing the box must also clear the error held by the generator, since that is the state the
    // box stands for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !generator().presentedError(); }, 5000));
    EXPECT_EQ(editor->currentRoute().stage, Stage::emptyDrop);

    // A file that is no photo, video or model is not ignored in silence.
    dropFiles({temp.writeFile("photos/notes.txt", "hello")});
    error = waitForWindow<QMessageBox>("editorError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().contains("notes.txt") || error->informativeText().contains("notes.txt"));
    error->accept();
}

TEST_F(EditorViewTest, SeveralImagesAskThenCombineIntoViews)
{
    openEditor();
    // The three photos differ in colour so that a later pixel check can tell which one the canvas
    // shows.
    const QStringList photos{makePhoto("a.png"), makePhoto("b.png", {480, 360}, QColor(40, 90, 200)),
                             makePhoto("c.png", {480, 360}, QColor(40, 160, 60))};
    dropFiles(photos);
    auto* chooser = waitForWindow<ui::editor::MultiDropChooserSheet>("multiDropChooser");
    ASSERT_NE(chooser, nullptr);
    auto* combine = chooser->findChild<ui::editor::OptionCard*>("combineCard");
    ASSERT_NE(combine, nullptr);
    // The count includes the main photo: three files make 3 views here, but only two extra views
    // in the generator.
    EXPECT_EQ(combine->subtitle(), "Combine as 3 views into a single, truer model");
    EXPECT_EQ(chooser->findChild<ui::editor::OptionCard*>("queueCard")->subtitle(), "Queue 3 generations, one per image");
    inBothAppearances([&](bool) { saveViewScreenshot(*chooser, kArea, "dialog-multi-drop"); });

    // Return chooses nothing; Escape cancels and loads nothing.
    QTest::keyClick(chooser, Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    // Cancelling must drop the files altogether. That is why the same photos are dropped again
    // below, and why the chooser is looked up afresh instead of reusing this pointer.
    QTest::keyClick(chooser, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visibleWindow("multiDropChooser"); }, 5000));
    EXPECT_FALSE(generator().originalImage());

    dropFiles(photos);
    chooser = waitForWindow<ui::editor::MultiDropChooserSheet>("multiDropChooser");
    ASSERT_NE(chooser, nullptr);
    QTest::mouseClick(chooser->findChild<ui::editor::OptionCard*>("combineCard"), Qt::LeftButton);
    ASSERT_TRUE(waitForStage(Stage::setup));
    // Drop order decides the roles: the first file becomes the main photo and the others become
    // extra views in the same order.
    EXPECT_EQ(generator().originalPath(), photos[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().extraViews().size() == 2; }, 10000));
    EXPECT_EQ(generator().extraViews()[0].path, photos[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<ui::editor::ViewsCard*>() != nullptr; }, 5000));
    QApplication::processEvents();
    auto* note = editor->findChild<QLabel*>("viewsNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith("Click a photo to preview it."));
    // Two extra views are present at this point, so the button for all of them exists; it goes
    // away further down when one is left.
    EXPECT_NE(editor->findChild<QPushButton*>("cutOutAll"), nullptr);
    inBothAppearances([&](bool) { saveViewScreenshot(*window, kArea, "multi-view"); });

    // Clicking an added view inspects it: the toolbar gives way to the inspecting row.
    auto thumbs = editor->findChildren<ui::editor::ViewThumbnail*>("viewThumbnail");
    // Thumbnails of this name stand for the extra views only, so index 1 is the third dropped
    // photo, c.png.
    ASSERT_EQ(thumbs.size(), 2);
    QTest::mouseClick(thumbs[1], Qt::LeftButton, {}, QPoint(20, 26));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QWidget*>("inspectingRow") != nullptr; }, 5000));
    QApplication::processEvents();
    // The toolbar and the inspecting row replace each other; finding both would mean that editing
    // tools for the main photo stay up while another one is shown.
    EXPECT_EQ(editor->findChild<QWidget*>("photoToolbar"), nullptr);
    // The centre pixel of a 480 by 360 picture has the green given to c.png, which proves that the
    // canvas switched to the clicked view.
    EXPECT_EQ(readyView()->canvas()->image().pixelColor(240, 180), QColor(40, 160, 60));
    QTest::mouseClick(editor->findChild<QPushButton*>("backToMain"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QWidget*>("photoToolbar") != nullptr; }, 5000));

    // The remove badge drops one view; with one left there is no "Cut out all".
    QTest::mouseClick(editor->findChildren<QAbstractButton*>("removeView").first(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().extraViews().size() == 1; }, 5000));
    // The generator's list shrinks before the card has caught up, so the event loop gets a moment
    // before the button is looked for.
    QTest::qWait(50);
    EXPECT_EQ(editor->findChild<QPushButton*>("cutOutAll"), nullptr);
}

// A view's menu is open when the card under it is made afresh (a cutout finishing does
// that): the menu goes with its card, and nothing is freed twice.
TEST_F(EditorViewTest, AViewsMenuGoesWithTheCardRebuiltUnderIt)
{
    openEditor();
    loadPhoto();
    generator().addViewImages({makePhoto("b.png", {480, 360}, QColor(40, 90, 200)),
                               makePhoto("c.png", {480, 360}, QColor(40, 160, 60)),
                               makePhoto("d.png", {480, 360}, QColor(200, 160, 60))});
    // Three thumbnails must exist before one is picked, as the card may be rebuilt while the views
    // are still arriving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChildren<ui::editor::ViewThumbnail*>("viewThumbnail").size() == 3; }, 10000));
    // This is the thumbnail of b.png, while the view removed later is d.png. If the QPointer turns
    // null, the widget died because the card was rebuilt, not because its own view was removed. A
    // plain pointer would dangle.
    QPointer<ui::editor::ViewThumbnail> thumb = editor->findChildren<ui::editor::ViewThumbnail*>("viewThumbnail").first();
    // The id is taken now because the timer runs later and needs to name the same view whatever
    // the list looks like by then.
    const QUuid last = generator().extraViews().last().id;

    // Should the menu run its own event loop, the card is rebuilt inside it, and the popup is
    // closed from there so that the test ends either way.
    QTimer::singleShot(100, &generator(), [&] { generator().removeView(last); });
    // This runs long after the removal at 100 ms, so in a nested event loop the rebuild comes
    // first. It closes whatever popup is still open, or does nothing if there is none.
    QTimer::singleShot(1500, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // The event is sent directly to the thumbnail, with the position given both in its own and in
    // screen coordinates.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), thumb->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(thumb, &rightClick);
    // sendEvent returns once the handler is done. A handler that blocked on the menu would return
    // only after the popup had closed, and this lookup would then find nothing.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the menu stays open without holding the event loop";
    EXPECT_EQ(menu->objectName(), "viewMenu");
    QPointer<QMenu> watched(menu);

    // Both conditions are needed: the list shrinks first, and only the destroyed thumbnail shows
    // that the card was made anew.
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().extraViews().size() == 2 && !thumb; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watched; }, 5000)) << "the menu went with its card";
    EXPECT_EQ(editor->findChildren<ui::editor::ViewThumbnail*>("viewThumbnail").size(), 2);
}

TEST_F(EditorViewTest, SeparateProjectsPreferenceQueuesTheRest)
{
    openEditor();
    // The preference has to be set before the drop, because it decides whether the chooser
    // appears.
    model->settings().setMultiDropDefaultRaw("separateProjects");
    const QStringList photos{makePhoto("a.png"), makePhoto("b.png"), makePhoto("c.png")};
    dropFiles(photos);
    ASSERT_TRUE(waitForStage(Stage::setup));
    EXPECT_EQ(visibleWindow("multiDropChooser"), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !labelText("pendingImports").isEmpty(); }, 5000));
    // Three files were dropped and one is loaded, which leaves 3 - 1 = 2 waiting.
    EXPECT_EQ(labelText("pendingImports"), "2 more dropped files waiting. Each loads here after you start this one");
}

TEST_F(EditorViewTest, AVideoOpensTheFramePickerAndItsFramesBecomeThePhotos)
{
    const QString clip = temp.filePath("clips/orbit.mp4");
    QDir().mkpath(temp.filePath("clips"));
    // The clip is generated by the test. The assertion stops it here if that fails, so a missing
    // clip is not mistaken for a picker that did not open.
    ASSERT_TRUE(makeTestPatternClip(clip, 3.0));
    openEditor();
    dropFiles({clip});
    auto* picker = waitForWindow<ui::editor::VideoFramePickerSheet>("videoFramePicker");
    ASSERT_NE(picker, nullptr);
    // The picker opens before its frames are ready, and the preselection checked below depends on
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().videoFrames().has_value(); }, 30000));
    QApplication::processEvents();
    const int limit = picker->limit();
    // One frame becomes the main photo and the rest become extra views, hence the plus one.
    EXPECT_EQ(limit, generator().maximumExtraViews() + 1);
    // As many frames as fit are preselected. With a limit of 8, for example, 5 frames would give 5
    // selected and 20 frames would give 8.
    ASSERT_EQ(picker->selected().size(), std::min<qsizetype>(limit, generator().videoFrames()->size()));
    auto* summary = picker->findChild<QLabel*>("selectionSummary");
    EXPECT_EQ(summary->text(), QString("%1 of %2 selected").arg(picker->selected().size()).arg(limit));
    inBothAppearances([&](bool) { saveViewScreenshot(*picker, kArea, "video-picker"); });

    // Removing the first frame renumbers the rest; the Use button follows the count.
    const QUuid first = picker->selected().first();
    // toggle on a selected frame takes it out, so the count drops by one and the button text has
    // to follow.
    picker->toggle(first);
    EXPECT_FALSE(picker->selected().contains(first));
    auto* use = picker->findChild<QPushButton*>("useFrames");
    // The expected text is built from the current count, with a singular form for the case that
    // one frame is left.
    EXPECT_EQ(use->text(), picker->selected().size() == 1 ? QString("Use 1 frame")
                                                         : QString("Use %1 frames").arg(picker->selected().size()));
    // The count is read before the click, since the picker closes once the frames are taken over.
    const qsizetype chosen = picker->selected().size();
    QTest::mouseClick(use, Qt::LeftButton);
    ASSERT_TRUE(waitForStage(Stage::setup, 20000));
    // One of the chosen frames is the main photo, so the extra views number one less than the
    // selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().extraViews().size() == chosen - 1; }, 10000));
    EXPECT_EQ(visibleWindow("videoFramePicker"), nullptr);
}

TEST_F(EditorViewTest, AVideoThatCannotBeReadClosesThePickerAndSaysWhy)
{
    openEditor();
    // The extension leads to the video path, while 4096 equal bytes hold no video. The picker
    // therefore opens first and the failure is found only when the file is read.
    dropFiles({temp.writeFile("clips/broken.mp4", QByteArray(4096, 'x'))});
    EXPECT_NE(waitForWindow("videoFramePicker", 5000), nullptr);
    auto* error = waitForWindow<QMessageBox>("editorError", 30000);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Could not read that video");
    // The picker has nothing to offer after the failure and must go by itself; the test does not
    // close it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visibleWindow("videoFramePicker"); }, 5000));
    error->accept();
}

// This is the whole way from the click to the request that reaches the backend double, with the
// questions in between answered as they turn up.
TEST_F(EditorViewTest, GenerateWalksTheRoadUntilTheBackendRunsIt)
{
    openEditor();
    loadPhoto();
    auto* ready = readyView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready->generateButton()->isEnabled(); }, 10000))
        << labelText("generateBlocker").toStdString();
    auto* button = ready->generateButton();
    EXPECT_EQ(button->text(), "Generate 3D Model");
    EXPECT_EQ(button->hint(), "Ctrl+Return");
    QTest::mouseClick(ready->generateButton(), Qt::LeftButton);

    // The road may ask about memory and show the cut-out subject first; both are answered.
    bool sawPreview = false;
    // The condition does the answering as well as the checking. qWaitFor calls it again and again,
    // so a question that appears late, or not at all, is handled without fixing an order.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // ASSERT macros do not compile in a lambda that returns bool, so the click goes
            // through answer(), which returns void.
            if (auto* memory = visibleWindow<QMessageBox>("memory"))
                answer(memory, "acceptButton");
            if (auto* preview = visibleWindow<ui::editor::SubjectPreviewSheet>("subjectPreview")) {
                // The sheet may still be visible on the next poll; the flag keeps the screenshots
                // to one set.
                if (!sawPreview)
                    inBothAppearances([&](bool) { saveViewScreenshot(*preview, kArea, "dialog-subject-preview"); });
                sawPreview = true;
                QTest::mouseClick(preview->findChild<QPushButton*>("generateButton"), Qt::LeftButton);
            }
            // A recorded request ends the wait. The phase alone would not show that the
            // coordinator handed the run over.
            return !backends[0]->requests.isEmpty();
        },
        60000));
    const core::GenerationRequest& request = backends[0]->requests.first();
    EXPECT_TRUE(request.jobFolder.startsWith(workspace));
    // The input image must already be on disk when the backend gets the request, and the job
    // folder must lie inside the workspace.
    EXPECT_TRUE(QFileInfo::exists(request.inputImage));
    EXPECT_TRUE(model->coordinator().phase().isGenerating());
    EXPECT_TRUE(waitForStage(Stage::progress));
}

TEST_F(EditorViewTest, LicenceSheetRecordsTheAgreementAndGoesOn)
{
    openEditor();
    loadPhoto();
    const QString triposg = "vast-triposg";
    // If the manifest no longer knows this id, the test stops here with a clear cause and not
    // later with a licence sheet that fails to appear.
    ASSERT_TRUE(storage::ModelManifest::generator(triposg));
    model->settings().setSelectedGeneratorID(triposg);
    // start() is called directly, so the licence question is tested apart from the state of the
    // Generate button.
    generator().start();
    auto* sheet = waitForWindow<ui::editor::LicenseAgreementSheet>("licenseAgreement");
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QLabel*>("licenseNote")->text(), "");
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, kArea, "dialog-license"); });

    // Escape cancels: no agreement, no question left.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The request is the generator's own state. It has to be cleared on cancel, so that the second
    // start() can raise the question afresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !generator().licenseAgreementRequest(); }, 5000));
    EXPECT_FALSE(model->settings().agreedModelLicenses().contains(triposg));

    generator().start();
    sheet = waitForWindow<ui::editor::LicenseAgreementSheet>("licenseAgreement");
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>("agreeButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->settings().agreedModelLicenses().contains(triposg); }, 5000));
    // The agreement is checked in the stored defaults too, since the settings object alone could
    // hold it just in memory. The list has one entry, so nothing else was agreed to on the way.
    EXPECT_EQ(defaults.value("agreedModelLicenses").toStringList(), QStringList{triposg});
    // The road goes on past the licence: the next check or the run itself.
    EXPECT_FALSE(generator().licenseAgreementRequest());
}

TEST_F(EditorViewTest, PreflightQuestionsClearBeforeActing)
{
    openEditor();
    loadPhoto();
    // raise puts a question straight into the generator, and pending reads the same state back.
    // This way the dialogs are tested without a machine short of memory or a real photo set.
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::function<bool()> pending;
        const char* title;
    };
    const std::vector<Case> cases{
        {"memory",
         [&] {
             generation::MemoryConfirmation question;
             question.generatorName = "TRELLIS.2";
             question.need = 24;
             question.available = 9;
             question.total = 32;
             generator().setMemoryConfirmation(question);
         },
         [&] { return generator().memoryConfirmation().has_value(); }, "Not enough free memory"},
        {"thinPhotoSet", [&] { generator().setThinPhotoSetConfirmation(QString("Only 3 photos. A scan wants more.")); },
         [&] { return generator().thinPhotoSetConfirmation().has_value(); }, "Not many photos for a scan"},
        {"unusedViews", [&] { generator().setUnusedViewsConfirmation(QString("TripoSG uses only the main photo.")); },
         [&] { return generator().unusedViewsConfirmation().has_value(); }, "Not all your photos will be used"},
        {"cutRemaining", [&] { generator().setCutRemainingOffer(3); },
         [&] { return generator().cutRemainingOffer().has_value(); }, "Cut out the other photos too?"},
    };
    // The case name is also the object name of the message box. The cases share one editor, so a
    // question left open by one would disturb the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.raise();
        auto* box = waitForWindow<QMessageBox>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.title);
        inBothAppearances([&](bool) { saveViewScreenshot(*box, kArea, QString("dialog-") + c.name); });
        // Escape (the cancel role) clears the question and starts nothing.
        QTest::keyClick(box, Qt::Key_Escape);
        // The window closing is not enough: the stored question must be empty, or it would count
        // as still unanswered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.pending(); }, 5000));
        EXPECT_EQ(model->coordinator().phase().kind, generation::GenerationPhase::Kind::idle);
        EXPECT_TRUE(backends[0]->requests.isEmpty());
    }
    // The first question does not come back after the others have been dismissed; 300 ms are
    // allowed for it to show up.
    EXPECT_EQ(waitForWindow<QMessageBox>("memory", 300), nullptr);

    // "Generate anyway" clears the question and goes on with every check passed.
    cases[0].raise();
    answer(waitForWindow<QMessageBox>("memory"), "acceptButton");
    EXPECT_FALSE(generator().memoryConfirmation());
    // Which step comes next depends on the cutout, so three signs of progress count: a finished
    // preview, one being prepared, or a request at the backend.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return generator().subjectPreview().has_value() || generator().isPreparingSubject() || !backends[0]->requests.isEmpty(); },
        30000));
}

TEST_F(EditorViewTest, BlockerAndAdviceTextsStandUnderTheButton)
{
    openEditor(false); // no workspace
    loadPhoto();
    auto* ready = readyView();
    // The text is compared in full and gives the missing workspace as the reason, although a photo
    // is loaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelText("generateBlocker") == "Select a workspace in Settings \u2192 Storage first."; }, 5000));
    EXPECT_FALSE(ready->generateButton()->isEnabled());

    // Photo Scan with one photo: the shortfall replaces the line.
    model->settings().setSelectedGeneratorID("apple-object-capture");
    // There is still no workspace, yet the line changes: the photo shortfall ranks above it. One
    // main photo and no extra views make the count 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelText("generateBlocker").startsWith("Photo Scan needs at least 8 photos"); }, 5000));
    EXPECT_TRUE(labelText("generateBlocker").contains("This has 1."));
    // The shortfall is told once, in the blocker line, so the advice label has to stay empty.
    EXPECT_TRUE(labelText("scanAdvice").isEmpty());
    // Photo Scan has no cutout section to check, and no cutout group in the toolbar.
    EXPECT_EQ(editor->findChild<QWidget*>("fixCutout"), nullptr);
}

TEST_F(EditorViewTest, CropAppliesInWholePixelsAndSquareIsSquare)
{
    openEditor();
    dropFiles({makePhoto("wide.png", {600, 400})});
    ASSERT_TRUE(waitForStage(Stage::setup));
    // The stage changes before the toolbar is necessarily in place, and the crop button is looked
    // up directly after this.
    QTest::qWait(20);
    auto* crop = editor->findChild<QAbstractButton*>("cropButton");
    ASSERT_NE(crop, nullptr);
    QTest::mouseClick(crop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QWidget*>("cropRow") != nullptr; }, 5000));
    EXPECT_TRUE(readyView()->isCropping());
    inBothAppearances([&](bool) { saveViewScreenshot(*window, kArea, "crop"); });
    // The frame starts with a 4% inset, so on 600 by 400 it is 0.92 × 600 = 552 by 0.92 × 400 =
    // 368 pixels. Making it square keeps the shorter side, hence the 368 by 368 result below.
    QTest::mouseClick(editor->findChild<QPushButton*>("cropSquare"), Qt::LeftButton);
    QTest::qWait(20);
    QTest::mouseClick(editor->findChild<QPushButton*>("applyCrop"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().preparedImage() != nullptr; }, 5000));
    EXPECT_EQ(generator().preparedImage()->size(), QSize(368, 368));
    EXPECT_FALSE(readyView()->isCropping());

    // Cancel leaves the photo as it was; the next crop starts from the inset again.
    QTest::qWait(20);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("cropButton"), Qt::LeftButton);
    QTest::qWait(20);
    // The frame is held as fractions of the picture, so the same start values fit the photo
    // whatever its size. The square setting from the last crop must not carry over either.
    EXPECT_EQ(readyView()->cropRect(), QRectF(0.04, 0.04, 0.92, 0.92));
    EXPECT_FALSE(readyView()->cropSquare());
    QTest::mouseClick(editor->findChild<QPushButton*>("cropCancel"), Qt::LeftButton);
    QTest::qWait(20);
    // Cancelling a second crop must leave the result of the first in place, not restore the
    // uncropped photo.
    EXPECT_EQ(generator().preparedImage()->size(), QSize(368, 368));
}

TEST_F(EditorViewTest, SpaceComparesOnlyInTheEditorWindow)
{
    openEditor();
    loadPhoto();
    const QImage original = *generator().originalImage();
    QImage prepared = original.convertToFormat(QImage::Format_ARGB32);
    // A fully transparent prepared image cannot be confused with the original.
    prepared.fill(Qt::transparent);
    generator().setPreparedImage(generation::makeSharedImage(prepared));
    auto* ready = readyView();
    // The hint appears once there is a prepared image to compare with, which shows that the view
    // has taken notice of the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QLabel*>("compareHint") != nullptr; }, 5000));
    window->activateWindow();
    window->setFocus();
    QTest::qWait(50);

    // Press and release are sent apart because comparing lasts as long as the key is held; a click
    // would be over before the check.
    QTest::keyPress(window, Qt::Key_Space);
    EXPECT_TRUE(ready->isComparing());
    // Equal cache keys mean that the two QImages share the same pixel data, a stricter test than
    // equal content.
    EXPECT_EQ(ready->canvas()->image().cacheKey(), generator().originalImage()->cacheKey());
    QTest::keyRelease(window, Qt::Key_Space);
    EXPECT_FALSE(ready->isComparing());

    // Another window's text field keeps its spaces.
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClicks(field, "a b");
    // The first blank comes from the single key click and the rest from "a b", so a lost space
    // would show in either place.
    EXPECT_EQ(field->text(), " a b");
    EXPECT_FALSE(ready->isComparing());

    // A dialog over the editor gets its Space too: it presses the focused button.
    auto* box = new QMessageBox(QMessageBox::Question, "Question", "Go on?", QMessageBox::Ok | QMessageBox::Cancel, window);
    // The box deletes itself once closed, and the Space below closes it by pressing OK. It must
    // not be touched after that, which is why the result is kept in a local flag.
    box->setAttribute(Qt::WA_DeleteOnClose);
    bool pressed = false;
    QObject::connect(box->button(QMessageBox::Ok), &QPushButton::clicked, [&] { pressed = true; });
    // open() returns at once, whereas exec() would hold the test in the dialog's own loop.
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    box->button(QMessageBox::Ok)->setFocus();
    QTest::keyClick(box->button(QMessageBox::Ok), Qt::Key_Space);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(ready->isComparing());
}

TEST_F(EditorViewTest, RecoveryActionsStartOnlyOnTheJobsOwnInputs)
{
    openEditor();
    loadPhoto();
    // The path loaded beforehand is kept so that the test can show that a refused recovery leaves
    // the user's photo alone.
    const QString loaded = *generator().originalPath();
    core::GenerationJob job;
    job.id = "job-1";
    job.name = "Gone";
    job.status = core::JobStatus::failed;
    job.jobFolderPath = workspace + "/Jobs/job-1";
    // The path is set but no file exists there yet; it is created only near the end, which turns
    // the same job from refused into startable.
    job.inputImagePath = workspace + "/Jobs/job-1/input.png"; // missing

    // There is no fallback pair on this platform.
    model->settings().setDebugMode(true);
    // Debug mode is on and the job has failed, and still no action comes back, so the missing pair
    // alone rules it out.
    EXPECT_FALSE(ui::editor::RecoveryActions::fallbackAction(*model, job));

    // With a pair, a job whose photo is gone starts nothing and leaves the backend chosen.
    const ui::editor::RecoveryActions::FallbackPair pair{"trellis2-mlx", "trellis2"};
    // The action is only built here. It is called twice, before and after the photo exists, so it
    // has to look for the file when it runs and not when it is made.
    auto fallback = ui::editor::RecoveryActions::fallbackAction(*model, job, pair);
    ASSERT_TRUE(fallback);
    const QString backendBefore = model->settings().selectedBackendID();
    fallback();
    EXPECT_TRUE(generator().presentedError().has_value());
    // The check for the photo must come before the switch, or a refused fallback would leave the
    // user on another backend.
    EXPECT_EQ(model->settings().selectedBackendID(), backendBefore);
    EXPECT_EQ(generator().originalPath(), loaded);
    // The error is cleared by hand so that the next check can be met only by a new one.
    generator().setPresentedError(std::nullopt);

    // Retry is held to the same rule as the fallback: with the job's photo missing it must not run
    // with the photo that happens to be loaded.
    ui::editor::RecoveryActions::retryAction(*model, job)();
    EXPECT_TRUE(generator().presentedError().has_value());
    EXPECT_TRUE(backends[0]->requests.isEmpty());
    EXPECT_FALSE(model->coordinator().phase().isGenerating());
    generator().setPresentedError(std::nullopt);

    // With its photo in place the fallback switches the backend and starts.
    QDir().mkpath(job.jobFolderPath);
    // QFile::copy does not create folders, so the job folder has to be made first.
    ASSERT_TRUE(QFile::copy(loaded, *job.inputImagePath));
    fallback();
    // The second id of the pair is the one switched to, and the loaded photo is now the job's own
    // input.
    EXPECT_EQ(model->settings().selectedBackendID(), "trellis2");
    EXPECT_EQ(generator().originalPath(), job.inputImagePath);
    EXPECT_FALSE(ui::editor::RecoveryActions::fallbackAction(*model, std::nullopt, pair));
}

} // namespace
} // namespace sculptory::testing

namespace sculptory::ui {
// The declaration stands in sculptory::ui, outside the unnamed namespace. Placed inside the tests
// it would declare a different function, and the link would fail.
void installEditorViews();
}

namespace sculptory::testing {
namespace {

// The editor fills its slots, and hosts the views other areas put in theirs.
TEST_F(EditorViewTest, InstalledSlotsAndTheStagesOfOtherAreas)
{
    // viewSlots() hands out a reference to shared state. This copy holds the slots as they were,
    // and the last line of the test puts them back.
    const ui::ViewSlots saved = ui::viewSlots();
    ui::installEditorViews();
    EXPECT_TRUE(ui::viewSlots().editor && ui::viewSlots().emptyDrop && ui::viewSlots().setupPage);
    // Counts how often the card's factory runs, so the test can show that the setup page makes it
    // a single time.
    int cards = 0;
    ui::viewSlots().generateCard = [&](app::AppModel&, ui::GenerateCardHost, QWidget* parent) -> ui::GenerateCardView {
        ++cards;
        auto* card = new QLabel("engine and quality", parent);
        card->setObjectName("otherAreasGenerateCard");
        return {card, {}};
    };
    ui::viewSlots().progressStage = [](app::AppModel&, QWidget* parent) -> QWidget* {
        auto* stage = new QLabel("progress", parent);
        stage->setObjectName("otherAreasProgress");
        return stage;
    };
    // The setup page asks for the automatic engine choice with its photo count.
    QList<int> autoEngineCounts;
    ui::viewSlots().applyAutoEngine = [&](app::AppModel&, int photoCount) { autoEngineCounts.append(photoCount); };
    openEditor();
    // The editor made by openEditor() is replaced with one from the slot, so that the installed
    // factory is what gets tested. The result goes into the same member because the fixture's
    // helpers work on it.
    delete editor;
    editor = qobject_cast<ui::editor::EditorView*>(ui::viewSlots().editor(*model, window));
    ASSERT_NE(editor, nullptr);
    window->layout()->addWidget(editor);
    editor->show();
    loadPhoto();
    EXPECT_NE(editor->findChild<QLabel*>("otherAreasGenerateCard"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !autoEngineCounts.isEmpty(); }, 5000));
    // One photo without extra views gives a count of 1.
    EXPECT_EQ(autoEngineCounts.last(), 1);
    // Later changes keep the card the page made once.
    generator().setPreparedImage(generation::makeSharedImage(*generator().originalImage()));
    QTest::qWait(50);
    // The count also covers the first editor, which was deleted while still empty and so had made
    // no card.
    EXPECT_EQ(cards, 1);

    QTest::mouseClick(readyView()->generateButton(), Qt::LeftButton);
    // As in the Generate test, the condition answers the questions while it waits. It asks for the
    // foreign progress stage and the backend request together, because either may come first.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (auto* memory = visibleWindow<QMessageBox>("memory"))
                answer(memory, "acceptButton");
            if (auto* preview = visibleWindow<ui::editor::SubjectPreviewSheet>("subjectPreview"))
                QTest::mouseClick(preview->findChild<QPushButton*>("generateButton"), Qt::LeftButton);
            return editor->findChild<QLabel*>("otherAreasProgress") != nullptr && !backends[0]->requests.isEmpty();
        },
        30000));
    ui::viewSlots() = saved;
}

} // namespace
} // namespace sculptory::testing
