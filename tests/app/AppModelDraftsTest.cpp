// The composer kept as a draft: written with the draft store, counted as saved only once the
// write succeeded, reported when it failed, and one draft however often it is saved.

#include "AppModelTestSupport.h"

#include "core/AppError.h"
#include "generation/DraftStore.h"
#include "generation/GeneratorViewModel.h"

#include <QImage>

using namespace sculptory;

namespace {

class AppModelDraftsTest : public sculptory::testing::AppModelTest {
protected:
    AppModelDraftsTest()
    {
        makeModel();
        waitForLibrary();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->drafts().isLoaded(); }, 10000));
    }

    generation::GeneratorViewModel& composer() { return model->generator(); }

    void loadPhoto(const QString& name)
    {
        QImage photo(120, 90, QImage::Format_RGB32);
        photo.fill(QColor(180, 90, 40));
        const QString path = temp.filePath(name);
        ASSERT_TRUE(photo.save(path));
        composer().importImage(path);
        ASSERT_TRUE(composer().originalImage());
        ASSERT_TRUE(composer().needsAutosave());
    }
};

TEST_F(AppModelDraftsTest, ASaveWritesOneDraftAndCountsAsSavedOnceWritten)
{
    loadPhoto("cup.png");
    model->saveComposerAsDraft();
    // The composer knows its draft at once, so that whatever follows writes to the same one.
    ASSERT_TRUE(composer().currentDraftID());
    // Asking again while the same content is on its way writes nothing more.
    model->saveComposerAsDraft();
    model->drafts().waitForSaves();
    EXPECT_FALSE(composer().needsAutosave());
    ASSERT_EQ(model->drafts().drafts().size(), 1);
    const QString id = *composer().currentDraftID();
    EXPECT_EQ(model->drafts().drafts().first().id, id);
    EXPECT_TRUE(QFileInfo::exists(model->drafts().folder(id) + "/primary.png"));

    // A later edit goes to the same draft.
    composer().rotateImage(true);
    ASSERT_TRUE(composer().needsAutosave());
    EXPECT_FALSE(model->saveComposerAsDraftAndWait());
    EXPECT_FALSE(composer().needsAutosave());
    ASSERT_EQ(model->drafts().drafts().size(), 1);
    EXPECT_EQ(model->drafts().drafts().first().id, id);
}

TEST_F(AppModelDraftsTest, AnEditDuringTheWriteStillNeedsSaving)
{
    loadPhoto("cup.png");
    model->saveComposerAsDraft();
    composer().rotateImage(true); // after the inputs were taken, before the write ended
    model->drafts().waitForSaves();
    EXPECT_EQ(model->drafts().drafts().size(), 1);
    EXPECT_TRUE(composer().needsAutosave()) << "the rotation is not in the draft";
}

TEST_F(AppModelDraftsTest, AFailedWriteIsReportedAndTheComposerStillNeedsSaving)
{
    // Where the drafts' images go, a file stands: no folder can be made there.
    QDir().mkpath(applicationSupport);
    QFile blocker(model->drafts().draftsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    loadPhoto("cup.png");
    QList<core::AppError> failed;
    QObject::connect(model.get(), &app::AppModel::draftSaveFailed, [&](const core::AppError& error) { failed << error; });

    model->saveComposerAsDraft();
    model->drafts().waitForSaves();
    ASSERT_EQ(failed.size(), 1);
    const core::AppError error = failed.first();
    EXPECT_EQ(error.title(), "Couldn\u2019t save your project as a draft");
    EXPECT_TRUE(composer().needsAutosave()) << "a failed write was taken for a saved draft";
    EXPECT_FALSE(composer().currentDraftID()) << "the composer holds no draft that is not on disk";
    EXPECT_TRUE(model->drafts().drafts().isEmpty());

    // Waiting for the save (quitting) hands the failure back.
    const std::optional<core::AppError> failure = model->saveComposerAsDraftAndWait();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->title(), error.title());
    EXPECT_TRUE(composer().needsAutosave());

    // Once the folder can be made, the same composer saves.
    ASSERT_TRUE(QFile::remove(model->drafts().draftsDir()));
    EXPECT_FALSE(model->saveComposerAsDraftAndWait());
    EXPECT_FALSE(composer().needsAutosave());
    EXPECT_EQ(model->drafts().drafts().size(), 1);
}

TEST_F(AppModelDraftsTest, ReplacingThePhotoSavesTheEarlierOneFirst)
{
    loadPhoto("cup.png");
    loadPhoto("bowl.png"); // the generator's autosave runs before the new photo takes over
    model->drafts().waitForSaves();
    ASSERT_EQ(model->drafts().drafts().size(), 1);
    EXPECT_FALSE(composer().currentDraftID()) << "the new photo is not the earlier photo's draft";
    EXPECT_TRUE(composer().needsAutosave());
}

} // namespace
