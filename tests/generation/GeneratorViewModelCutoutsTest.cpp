/*
 * Checks how engine cutouts reach the main photo and the extra views, and when a finished result
 * must be thrown away. Each test starts work on the model, often holds the scripted engine at its
 * gate while the photo or the views change, then releases it and waits for the background work
 * before looking at the outcome. The engine's call counter tells a fresh run from a reused cutout,
 * and the edit stamp tells whether a result was applied. Automatic, smart, per-view and batch
 * cutouts are covered, with their different ways of caching, reporting errors and opening an edit.
 */
#include "GeneratorViewModelFixture.h"

namespace sculptory::generation {
namespace {

using testing::GeneratorViewModelTest;
using Field = GeneratorViewModel::Field;
using Mode = GeneratorViewModel::CutoutEditMode;

// Adds a recorder for batch progress, because the intermediate values are gone by the time
// `waitForBackgroundWork` returns.
class GeneratorCutoutsTest : public GeneratorViewModelTest {
protected:
    // The batch progress values in the order they were shown.
    void recordProgress()
    {
        // The value is read inside the signal handler, so each entry is what the model showed at
        // that announcement. The model is also the context object, so the connection ends with it;
        // after another `makeModel()` the recorder has to be connected again.
        QObject::connect(model.get(), &GeneratorViewModel::changed, model.get(), [this](Field field) {
            if (field == Field::batchCutoutProgress)
                progress.append(model->batchCutoutProgress());
        });
    }
    // An empty entry means the progress was taken down, which is how the end of a batch appears in
    // the list.
    QList<std::optional<GeneratorViewModel::BatchProgress>> progress;
};

// The cache is separate from the prepared image: discarding the cutout empties the latter, and a
// second automatic run restores it from the former.
TEST_F(GeneratorCutoutsTest, AutomaticCutoutRunsOnceAndComesBackFromTheCache)
{
    model->importImage(photo("mug.png"));
    model->runAutoCutout();
    EXPECT_FALSE(model->autoCutoutPending());
    // Still busy although the engine is not gated: the result lands while the background work is
    // waited for, not inside `runAutoCutout`.
    EXPECT_TRUE(model->isCuttingOut());
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isCuttingOut());
    ASSERT_TRUE(model->preparedImage());
    EXPECT_EQ(model->automaticCutout(), model->preparedImage());
    // The cache remembers which photo it was made from, so it can be told apart from a cutout of
    // another photo.
    EXPECT_EQ(model->automaticCutoutSource(), model->originalImage());

    model->discardCutout();
    EXPECT_FALSE(model->preparedImage());
    model->runAutoCutout();
    // No wait is needed before this check, since a cached cutout is applied within the call
    // itself.
    EXPECT_EQ(model->preparedImage(), model->automaticCutout());
    EXPECT_EQ(engine->calls, 1);

    // Editing from the cache: manual opens on the overlay, no engine run.
    model->beginCutoutEditing(Mode::manual);
    ASSERT_TRUE(model->cutoutReview());
    EXPECT_EQ(model->cutoutReview()->viewMode(), CutoutEdit::ViewMode::overlay);
    EXPECT_EQ(model->cutoutEditMode(), Mode::manual);
    EXPECT_EQ(engine->calls, 1);
}

// An automatic run belongs to the photo it was started on. Once that photo is replaced, neither
// its image nor its error may show up on the new one.
TEST_F(GeneratorCutoutsTest, LateAutomaticResultsAndErrorsForAReplacedPhotoAreDropped)
{
    // The gate keeps the engine call open until `release`, which makes sure the import happens
    // before the answer arrives.
    engine->gated = true;
    model->importImage(photo("first.png"));
    model->runAutoCutout();
    model->importImage(photo("second.png"));
    engine->release();
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isCuttingOut());
    EXPECT_FALSE(model->preparedImage());
    // The cache must stay empty too, or the next automatic run on the second photo would bring
    // back the first photo's cutout.
    EXPECT_FALSE(model->automaticCutout());

    engine->failWith(core::AppError("No subject found", "nothing here", "fix"));
    model->runAutoCutout();
    model->importImage(photo("third.png"));
    engine->release();
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->autoCutoutError());

    // On the photo itself, the error's explanation is shown.
    model->runAutoCutout();
    engine->release();
    model->waitForBackgroundWork();
    EXPECT_EQ(model->autoCutoutError(), "nothing here");
}

// A smart cutout applies its image, fills the cache and opens an edit in one go, so a late result
// has three places that it must leave untouched.
TEST_F(GeneratorCutoutsTest, SmartCutoutOpensAnEditAndIsDroppedWhenThePhotoWasReplaced)
{
    model->importImage(photo("mug.png"));
    const int stamp = model->editStamp();
    model->runSmartCutout();
    model->waitForBackgroundWork();
    ASSERT_TRUE(model->preparedImage());
    // Applying the cutout counts as one edit; opening the review on top of it adds nothing to the
    // stamp.
    EXPECT_EQ(model->editStamp(), stamp + 1);
    EXPECT_EQ(model->automaticCutout(), model->preparedImage());
    ASSERT_TRUE(model->cutoutReview());
    // Cancelling the edit keeps the engine's cutout.
    model->cancelCutoutEditing();
    EXPECT_TRUE(model->preparedImage());

    // A smart cutout that finishes after the main photo was replaced does not land on the new one.
    engine->gated = true;
    model->runSmartCutout();
    model->importImage(photo("other.png"));
    // Read after the import, so the comparison below covers the late result alone and not the
    // change of photo.
    const int stampAfterImport = model->editStamp();
    engine->release();
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isCuttingOut());
    EXPECT_FALSE(model->preparedImage());
    EXPECT_FALSE(model->cutoutReview());
    EXPECT_EQ(model->editStamp(), stampAfterImport);

    // An engine error is presented as it is.
    engine->gated = false;
    engine->failWith(core::AppError("Smart Cutout failed", "Could not analyse.", "Try again."));
    model->runSmartCutout();
    model->waitForBackgroundWork();
    // A smart cutout reports the whole error through `presentedError`, whereas the automatic one
    // keeps its explanation in `autoCutoutError`.
    ASSERT_TRUE(model->presentedError());
    EXPECT_EQ(model->presentedError()->title(), "Smart Cutout failed");
    EXPECT_FALSE(model->cutoutReview());
}

// An edit may start from the cached cutout only while that still matches the prepared image. Here
// the photo is 64 by 48 and the crop 40 by 30, so the cached image would bring back the area that
// was cropped away.
TEST_F(GeneratorCutoutsTest, EditingAfterACropRunsTheEngineOnTheCroppedImage)
{
    model->importImage(photo("mug.png", {64, 48}));
    model->runAutoCutout();
    model->waitForBackgroundWork();
    // The crop row's result: smaller than the photo, so the cached cutout no longer fits.
    const SharedImage cropped = makeSharedImage(model->preparedImage()->copy(8, 8, 40, 30));
    model->setPreparedImage(cropped);
    model->beginCutoutEditing(Mode::fix);
    // Unlike an edit opened from the cache, this one has to wait for the engine before there is a
    // review.
    EXPECT_TRUE(model->isCuttingOut());
    model->waitForBackgroundWork();
    // One call for the automatic cutout and one for the cropped image.
    EXPECT_EQ(engine->calls, 2);
    ASSERT_TRUE(model->cutoutReview());
    EXPECT_EQ(model->preparedImage()->size(), QSize(40, 30));
    EXPECT_EQ(model->cutoutEditMode(), Mode::fix);
    // The cache keeps the uncropped photo's cutout.
    EXPECT_EQ(model->automaticCutout()->size(), QSize(64, 48));
    model->finishCutoutEditing();
    EXPECT_FALSE(model->cutoutReview());
    EXPECT_FALSE(model->cutoutEditMode());
}

// Closing an edit of the main photo offers to cut the other views when at least two are still
// uncut. Of the three views here one is cut first, which leaves an offer of 2; removing another
// leaves one uncut view and no offer.
TEST_F(GeneratorCutoutsTest, FinishingAnEditOffersToCutTheRemainingViews)
{
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png"), photo("c.png")});
    model->beginViewCutout(model->extraViews()[0].id);
    model->waitForBackgroundWork();
    model->finishViewCutout();
    ASSERT_TRUE(model->extraViews()[0].prepared);

    // Without an open edit, only the mode is cleared.
    model->finishCutoutEditing();
    EXPECT_FALSE(model->cutRemainingOffer());

    // The smart cutout is used here because it leaves an edit open, which the offer depends on.
    model->runSmartCutout();
    model->waitForBackgroundWork();
    model->finishCutoutEditing();
    EXPECT_EQ(model->cutRemainingOffer(), 2);

    // With one view left uncut there is no offer.
    model->setCutRemainingOffer(std::nullopt);
    // Index 2 is one of the uncut views. The cut view at index 0 stays, so exactly one uncut view
    // remains.
    model->removeView(model->extraViews()[2].id);
    model->runSmartCutout();
    model->waitForBackgroundWork();
    model->finishCutoutEditing();
    EXPECT_FALSE(model->cutRemainingOffer());
}

// A view edit works on a session beside the view and writes to it when finished. The edit is tied
// to the view's id, so it has to cope with that view disappearing meanwhile.
TEST_F(GeneratorCutoutsTest, ViewEditsReuseACutoutAndCloseWhenTheirViewIsGone)
{
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png")});
    // The id is kept because positions shift when a view is removed.
    const QUuid first = model->extraViews()[0].id;
    model->beginViewCutout(first);
    EXPECT_TRUE(model->isCuttingOutView());
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isCuttingOutView());
    ASSERT_TRUE(model->viewCutoutSession());
    EXPECT_FALSE(model->extraViews()[0].prepared); // only applied by finishing
    model->finishViewCutout();
    ASSERT_TRUE(model->extraViews()[0].prepared);
    EXPECT_EQ(engine->calls, 1);

    // Reopening a cut view uses its cutout.
    model->beginViewCutout(first);
    EXPECT_TRUE(model->viewCutoutSession());
    EXPECT_EQ(engine->calls, 1);
    // The view goes while its edit is open, so finishing has nowhere to put the result and just
    // closes the session.
    model->removeView(first);
    model->finishViewCutout();
    EXPECT_FALSE(model->viewCutoutSession());
    EXPECT_FALSE(model->editingViewID());

    // Position 0 now holds the second view, which was never cut; resetting it leaves it uncut.
    model->resetViewCutout(model->extraViews()[0].id);
    EXPECT_FALSE(model->extraViews()[0].prepared);

    engine->failWith(core::AppError("No subject found", "none", "fix"));
    model->beginViewCutout(model->extraViews()[0].id);
    model->waitForBackgroundWork();
    EXPECT_EQ(model->presentedError()->title(), "No subject found");
    // A failed engine run ends the view edit as well, so no view stays marked as being edited
    // without a session.
    EXPECT_FALSE(model->editingViewID());
}

TEST_F(GeneratorCutoutsTest, BatchCutsTheMainPhotoAndUncutViewsOneAfterAnother)
{
    // The view limit follows this entry. TRELLIS would accept three extra views, but the test
    // needs four.
    defaults.setValue("selectedGeneratorID", "scan");
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png"), photo("c.png"), photo("d.png")});
    // Cutting the first and third views beforehand leaves the main photo and two views, so the
    // batch has 3 images to do and not 5.
    for (int i : {0, 2}) {
        model->beginViewCutout(model->extraViews()[i].id);
        model->waitForBackgroundWork();
        model->finishViewCutout();
    }
    recordProgress();
    const int stamp = model->editStamp();
    model->runBatchCutout();
    model->waitForBackgroundWork();
    using P = GeneratorViewModel::BatchProgress;
    // The batch shows 0 of 3 before the first image, one step after each image, and an empty value
    // at the end.
    EXPECT_EQ(progress, (QList<std::optional<P>>{P{0, 3}, P{1, 3}, P{2, 3}, P{3, 3}, std::nullopt}));
    EXPECT_TRUE(model->preparedImage());
    for (const ExtraView& view : model->extraViews())
        EXPECT_TRUE(view.prepared);
    // Each applied cutout moves the stamp by one, three in total.
    EXPECT_EQ(model->editStamp(), stamp + 3);
    EXPECT_FALSE(model->automaticCutout()); // the batch leaves the cache alone
}

// The total is fixed when the batch starts: one main photo and two views give 3. Work that is no
// longer wanted is passed over without lowering that total.
TEST_F(GeneratorCutoutsTest, BatchSkipsRemovedViewsAndDropsAResultForAReplacedPhoto)
{
    engine->gated = true;
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png")});
    recordProgress();
    model->runBatchCutout();
    // While the engine works on the main photo, it is replaced and a view is removed.
    model->removeView(model->extraViews()[0].id);
    model->importImage(photo("new-main.png"));
    model->addViewImages({photo("x.png")});
    // As many calls are released as the batch planned, so the engine would not stay blocked if a
    // dropped view were cut after all.
    engine->release(3);
    model->waitForBackgroundWork();
    using P = GeneratorViewModel::BatchProgress;
    // The step to 1 of 3 is the main photo, whose result is discarded but still counted. Neither
    // of the two old views adds a step.
    EXPECT_EQ(progress, (QList<std::optional<P>>{P{0, 3}, P{1, 3}, std::nullopt}));
    // The old photo's cutout did not land on the new one.
    EXPECT_FALSE(model->preparedImage());
    EXPECT_FALSE(model->extraViews()[0].prepared);
}

// In a batch, one image without a subject must not stop the others or raise a message for each
// photo. Cancelling, by contrast, ends the batch but keeps what was already applied.
TEST_F(GeneratorCutoutsTest, FailingBatchEndsQuietlyAndCancelStopsMidBatch)
{
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png"), photo("c.png")});
    engine->failWith(core::AppError("No subject found", "none", "fix"));
    model->runBatchCutout();
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->batchCutoutProgress());
    EXPECT_FALSE(model->presentedError());
    EXPECT_FALSE(model->preparedImage());
    // The main photo and all three views were tried, although every call failed.
    EXPECT_EQ(engine->calls, 4);

    engine->failWith(std::nullopt);
    engine->gated = true;
    recordProgress();
    model->runBatchCutout();
    engine->release();
    // Waiting for the first step places the cancel after the main photo is done and before a view
    // is. The gate was released once, so the next call cannot finish on its own.
    ASSERT_TRUE(eventually([&] { return model->batchCutoutProgress() && model->batchCutoutProgress()->done == 1; }));
    model->cancelBatchCutout();
    // No further release is given, so the batch must be able to end while the engine is still held
    // at its gate.
    ASSERT_TRUE(eventually([&] { return !model->batchCutoutProgress(); }));
    model->waitForBackgroundWork();
    EXPECT_TRUE(model->preparedImage());
    for (const ExtraView& view : model->extraViews())
        EXPECT_FALSE(view.prepared);
    EXPECT_EQ(engine->calls, 4 + 2); // the main photo, then the view the cancel stopped
}

} // namespace
} // namespace sculptory::generation
