/*
 * Feeds photos, videos and unusable files to a generator view model and checks the state they
 * leave behind. One photo goes in through importImage, a mixed drop through ingest, a sequence
 * through importBatch with advancePendingImports, and extra pictures through addViewImages. The
 * later tests rework what is loaded by promoting, removing or turning pictures. Cutouts and video
 * sampling run in the background, so a test calls waitForBackgroundWork before it reads their
 * results. The edit stamp, the error shown and the engine's call count tell apart a change, a
 * refusal and a step that did nothing.
 */
#include "GeneratorViewModelFixture.h"

#include "VideoClips.h"
#include "generation/PhotoIntake.h"

#include <QProcess>

namespace sculptory::generation {
namespace {

using testing::GeneratorViewModelTest;
using Field = GeneratorViewModel::Field;

TEST(PhotoIntakeFiles, NineExtensionsCountAsPhotosWhateverTheirCase)
{
    for (const char* name : {"a.png", "IMG_1.HEIC", "b.heif", "c.JPG", "d.jpeg", "e.tif", "f.tiff", "g.webp", "h.BMP"})
        EXPECT_TRUE(PhotoIntake::isImageFile(name)) << name;
    // A GIF is refused although it is an image, and the bare name "png" has no dot and therefore
    // no extension to match.
    for (const char* name : {"scan.gif", "clip.mp4", "notes.txt", "png"})
        EXPECT_FALSE(PhotoIntake::isImageFile(name)) << name;
}

TEST_F(GeneratorViewModelTest, EveryPhotoFormatLoadsIncludingHeicMadeHere)
{
    const QString png = photo("source.png", {120, 90});
    const QString heic = folder.filePath("phone.heic");
    // The HEIC file is encoded from the PNG, so the PNG has to be on disk first. An encoder that
    // is missing, fails or takes longer than 30 seconds ends the test here, before the loop could
    // blame the import for a file that was not made.
    QProcess encoder;
    encoder.start("heif-enc", {"-q", "90", png, "-o", heic});
    ASSERT_TRUE(encoder.waitForFinished(30000) && encoder.exitCode() == 0) << encoder.readAllStandardError().data();

    const QList<QString> files{png, photo("scan.tiff", {120, 90}, "TIFF"), photo("web.webp", {120, 90}, "WEBP"),
                               photo("old.bmp", {120, 90}, "BMP"), photo("cam.jpg", {120, 90}), heic};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Clearing the error first ties the check below to this file, since an error left by an
        // earlier one would otherwise still be showing.
        model->setPresentedError(std::nullopt);
        model->importImage(file);
        EXPECT_FALSE(model->presentedError());
        // Stops the test when nothing was loaded, because the checks after it dereference the
        // image.
        ASSERT_TRUE(model->originalImage());
        EXPECT_EQ(model->originalImage()->size(), QSize(120, 90));
        EXPECT_EQ(model->originalPath(), file);
        // The dark square in the middle survived decoding.
        EXPECT_LT(qGray(model->originalImage()->pixel(60, 45)), 110);
    }
}

TEST_F(GeneratorViewModelTest, ImportingHoldsAtMost2048PixelsAndResetsTheInputs)
{
    model->importImage(photo("small.png", {1200, 800}));
    EXPECT_EQ(model->originalImage()->size(), QSize(1200, 800));
    // Gives the views, name, draft, composer and cutout flags values that differ from those
    // expected after an import, so that the second import has something to reset.
    model->addViewImages({photo("v.png")});
    model->setPendingName(QStringLiteral("Kept?"));
    model->setCurrentDraftID(QStringLiteral("d1"));
    model->setShowComposer(false);
    model->setAutoCutoutPending(false);

    model->importImage(photo("large.png", {4000, 3000}));
    // The longer side sets the scale: 2048 / 4000 = 0.512, and 3000 x 0.512 = 1536, so the
    // proportions hold. The 1200 x 800 photo above lies under the limit and kept its size.
    EXPECT_EQ(model->originalImage()->size(), QSize(2048, 1536));
    EXPECT_FALSE(model->preparedImage());
    EXPECT_TRUE(model->extraViews().isEmpty());
    EXPECT_FALSE(model->pendingName());
    EXPECT_FALSE(model->currentDraftID());
    EXPECT_TRUE(model->showComposer());
    EXPECT_TRUE(model->autoCutoutPending());
}

TEST_F(GeneratorViewModelTest, MixedDropsLoadAPhotoAskAboutSeveralOrSampleAVideo)
{
    const QString mug = photo("mug.png");
    const QString clip = folder.filePath("turn.mp4");
    ASSERT_TRUE(testing::makeTestPatternClip(clip, 2, "160x120"));
    const QString notes = folder.writeFile("notes.txt", "hello");

    // One photo and a video: the photo loads, the video is ignored.
    model->ingest({clip, mug, notes});
    EXPECT_EQ(model->originalPath(), mug);
    EXPECT_FALSE(model->isExtractingVideo());

    // Several photos: the editor is asked, nothing else changes.
    const QStringList three{photo("1.png"), photo("2.jpg"), photo("3.png")};
    model->ingest(three + QStringList{clip});
    // The request lists the three photos in the order given and leaves out the clip that was
    // dropped with them.
    EXPECT_EQ(model->multiPickRequest(), three);
    EXPECT_EQ(model->originalPath(), mug);

    // Neither photo nor video: nothing happens, nothing is said.
    model->ingest({notes, folder.writeFile("anim.gif", "GIF89a")});
    EXPECT_FALSE(model->presentedError());
    EXPECT_FALSE(model->isExtractingVideo());

    // Only videos: the first one is sampled.
    const QString second = folder.filePath("second.mov");
    // The text file at the front is passed over, and the choice between the two videos goes by
    // their order in the drop. The file second.mov is not created here; its path is enough to
    // offer a second choice.
    model->ingest({notes, clip, second});
    EXPECT_TRUE(model->isExtractingVideo());
    EXPECT_EQ(model->lastVideoPath(), clip);
    // Sampling runs in the background: the flag and the path are checked while it is under way,
    // the frames once it has ended.
    model->waitForBackgroundWork();
    ASSERT_TRUE(model->videoFrames());
    // The clip holds about 20 frames (2 s at 10 per second), yet 24 samples come back, so the
    // count is not limited by the number of stored frames.
    EXPECT_EQ(model->videoFrames()->size(), 24);
}

TEST_F(GeneratorViewModelTest, UnreadablePhotoKeepsWhatWasLoadedAfterTheAutosave)
{
    model->importImage(photo("good.png"));
    const SharedImage before = model->originalImage();
    const int autosavesBefore = autosaves;
    // Both the extension and the leading PNG signature look right, so the file has to be turned
    // down by decoding it, not by its name.
    const QString damaged = folder.writeFile("damaged.png", "\x89PNG\r\n\x1a\n but then nothing");
    model->importImage(damaged);
    // The autosave count goes up by one even though the import fails.
    EXPECT_EQ(autosaves, autosavesBefore + 1);
    ASSERT_TRUE(model->presentedError());
    EXPECT_EQ(model->presentedError()->title(), "Couldn’t read the image");
    EXPECT_EQ(model->presentedError()->explanation(), "“damaged.png” isn’t a supported image, or the file is damaged.");
    EXPECT_EQ(model->originalImage(), before);

    // A batch with nothing usable names its first file, or "file" when empty.
    model->importBatch({folder.writeFile("a.txt", "x")});
    EXPECT_EQ(model->presentedError()->explanation(), "“a.txt” isn’t a supported image, or the file is damaged.");
    model->importBatch({});
    EXPECT_EQ(model->presentedError()->explanation(), "“file” isn’t a supported image, or the file is damaged.");
}

TEST_F(GeneratorViewModelTest, BatchLoadsOnePhotoAfterAnother)
{
    const QStringList photos{photo("1.png"), photo("2.png"), photo("3.png"), photo("4.png")};
    // The first photo loads at once and the other three wait in order; each call to
    // advancePendingImports then takes the next from the front.
    model->importBatch(photos);
    EXPECT_EQ(model->originalPath(), photos[0]);
    EXPECT_EQ(model->pendingImports(), photos.mid(1));
    for (int i = 1; i < 4; ++i) {
        model->advancePendingImports();
        EXPECT_EQ(model->originalPath(), photos[i]);
    }
    EXPECT_TRUE(model->pendingImports().isEmpty());
    // With the queue empty, advancing leaves the last photo in place.
    model->advancePendingImports();
    EXPECT_EQ(model->originalPath(), photos[3]);
}

TEST_F(GeneratorViewModelTest, ExtraViewsStopAtTheEnginesMaximum)
{
    model->importImage(photo("main.png"));
    const QString side = photo("side.png");
    // Taken after the main photo has loaded, so the difference below counts the views alone.
    const int stamp = model->editStamp();
    // TRELLIS takes 3; a damaged file in between is reported and leaves its place to the next.
    model->addViewImages({side, folder.writeFile("bad.jpg", "nope"), side, photo("top.png"), photo("extra.png")});
    // Of the five files, side, side and top fill the three places. The damaged one takes none, and
    // extra.png comes too late.
    ASSERT_EQ(model->extraViews().size(), 3);
    // One step for each view added; the damaged file and the surplus one do not raise the stamp.
    EXPECT_EQ(model->editStamp(), stamp + 3);
    EXPECT_EQ(model->presentedError()->explanation(), "“bad.jpg” isn’t a supported image, or the file is damaged.");
    // The same file twice is two views.
    EXPECT_EQ(model->extraViews()[0].path, side);
    EXPECT_EQ(model->extraViews()[1].path, side);
    // Views are promoted and removed by id, so two views of one file need different ids to be told
    // apart.
    EXPECT_NE(model->extraViews()[0].id, model->extraViews()[1].id);
    // With the old error cleared, the next call shows that a full list turns a photo away without
    // reporting it.
    model->setPresentedError(std::nullopt);
    model->addViewImages({photo("more.png")});
    EXPECT_EQ(model->extraViews().size(), 3);
    EXPECT_FALSE(model->presentedError());

    // Photo Scan takes up to 199.
    defaults.setValue("selectedGeneratorID", "scan");
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << photo(QStringLiteral("scan-%1.png").arg(i));
    model->addViewImages(many);
    EXPECT_EQ(model->extraViews().size(), 15);

    // A one-photo engine takes none, silently.
    model->importImage(photo("other.png"));
    defaults.setValue("selectedGeneratorID", "sf3d");
    model->addViewImages({side});
    EXPECT_TRUE(model->extraViews().isEmpty());
    EXPECT_FALSE(model->presentedError());
}

TEST_F(GeneratorViewModelTest, PromotingSwapsTheMainPhotoIntoTheViewsPlace)
{
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png"), photo("c.png")});
    // The main image and the view list are recorded before the swap, because promoteView replaces
    // both.
    const SharedImage mainImage = model->originalImage();
    const QList<ExtraView> before = model->extraViews();
    model->setPendingName(QStringLiteral("Named"));
    model->runAutoCutout();
    model->waitForBackgroundWork();
    const SharedImage prepared = model->preparedImage();
    ASSERT_TRUE(prepared);

    // The inspector is pointed at the very view that is about to be promoted, which is the case
    // where its id has to be cleared.
    model->setInspectedViewID(before[1].id);
    model->promoteView(before[1].id);
    EXPECT_EQ(model->originalPath(), before[1].path);
    EXPECT_EQ(model->originalImage(), before[1].image);
    EXPECT_FALSE(model->preparedImage());
    ASSERT_EQ(model->extraViews().size(), 3);
    EXPECT_EQ(model->extraViews()[0], before[0]);
    EXPECT_EQ(model->extraViews()[2], before[2]);
    EXPECT_EQ(model->extraViews()[1].path, folder.filePath("main.png"));
    EXPECT_EQ(model->extraViews()[1].image, mainImage);
    // The cutout travels with the photo it was made from: it leaves the main place and is found
    // again in the view that now holds main.png.
    EXPECT_EQ(model->extraViews()[1].prepared, prepared);
    // The place in the list is kept but the id is new, so an id held from before the swap does not
    // lead to a different photo.
    EXPECT_NE(model->extraViews()[1].id, before[1].id);
    EXPECT_FALSE(model->pendingName());
    // The inspector no longer shows a view that is now the main photo.
    EXPECT_FALSE(model->inspectedViewID());

    // No such view, or no main photo: nothing changes.
    const int stamp = model->editStamp();
    model->promoteView(QUuid::createUuid());
    EXPECT_EQ(model->editStamp(), stamp);
}

TEST_F(GeneratorViewModelTest, RemovingClearsTheInspectedViewAndAlwaysCountsAsAnEdit)
{
    model->importImage(photo("main.png"));
    model->addViewImages({photo("a.png"), photo("b.png")});
    const QUuid first = model->extraViews()[0].id;
    const QUuid second = model->extraViews()[1].id;
    model->setInspectedViewID(second);
    model->removeView(first);
    EXPECT_EQ(model->inspectedViewID(), second); // another view went
    model->removeView(second);
    EXPECT_FALSE(model->inspectedViewID());
    EXPECT_TRUE(model->extraViews().isEmpty());
    const int stamp = model->editStamp();
    // An unknown id still raises the stamp here, whereas promoteView leaves it alone.
    model->removeView(QUuid::createUuid());
    EXPECT_EQ(model->editStamp(), stamp + 1);
}

TEST_F(GeneratorViewModelTest, TurningBackAndForthRestoresThePhotoAndKeepsTheCutoutCacheValid)
{
    // The sides differ so that a quarter turn shows in the size; a square photo would hide a
    // missing one.
    model->importImage(photo("wide.png", {80, 40}));
    model->runAutoCutout();
    model->waitForBackgroundWork();
    ASSERT_TRUE(model->automaticCutout());
    // Copies of the images themselves, which later turns of the model's pictures cannot alter.
    const QImage original = *model->originalImage();
    const QImage prepared = *model->preparedImage();

    model->rotateImage(true);
    EXPECT_EQ(model->originalImage()->size(), QSize(40, 80));
    EXPECT_EQ(model->preparedImage()->size(), QSize(40, 80));
    EXPECT_EQ(model->automaticCutout()->size(), QSize(40, 80));
    // The cutout cache remembers the photo it was made from. A turn has to replace that record
    // together with the photo, or the cutout would no longer match.
    EXPECT_EQ(model->automaticCutoutSource(), model->originalImage());
    model->rotateImage(false);
    // Compares colours through pixel(), so a change of storage format while turning does not count
    // as a difference.
    const auto samePixels = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(samePixels(*model->originalImage(), original));
    EXPECT_TRUE(samePixels(*model->preparedImage(), prepared));

    // The cache still answers for the turned photo: no engine run.
    const int calls = engine->calls;
    model->beginCutoutEditing(GeneratorViewModel::CutoutEditMode::fix);
    EXPECT_EQ(engine->calls, calls);
    ASSERT_TRUE(model->cutoutReview());
    EXPECT_EQ(model->cutoutReview()->viewMode(), CutoutEdit::ViewMode::cutout);
}

} // namespace
} // namespace sculptory::generation
