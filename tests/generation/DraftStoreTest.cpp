#include "generation/DraftStore.h"

#include "generation/GenerationTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

namespace sculptory::generation {
namespace {

using gentest::testPhoto;
using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

std::optional<DraftRecord> saveAndWait(DraftStore& store, const DraftInputs& inputs,
                                       const std::optional<QString>& id = std::nullopt)
{
    bool done = false;
    std::optional<DraftRecord> saved;
    store.save(inputs, id, [&](std::optional<DraftRecord> record) {
        saved = std::move(record);
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return saved;
}

DraftInputs inputs(int views, QList<int> preparedViews = {})
{
    DraftInputs in;
    in.name = "red mug";
    in.primary = makeSharedImage(testPhoto(32, 1));
    for (int i = 0; i < views; ++i)
        in.views << DraftInputs::View{makeSharedImage(testPhoto(32, i + 2)),
                                      preparedViews.contains(i) ? makeSharedImage(testPhoto(32, 9)) : nullptr};
    return in;
}

QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

TEST(DraftStoreTest, SavesImagesAndRecordsAndReplacesThemOnTheNextSave)
{
    TempDir dir;
    DraftStore store(dir.path());
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    EXPECT_FALSE(saveAndWait(store, DraftInputs{}).has_value()); // no main photo
    EXPECT_TRUE(store.drafts().isEmpty());

    const auto first = saveAndWait(store, inputs(3, {1}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->createdAt, first->updatedAt);
    EXPECT_EQ(first->viewsHavePrepared, QList<bool>({false, true, false}));
    EXPECT_EQ(files(store.folder(first->id)),
              QStringList({"primary.png", "view-0.png", "view-1-prepared.png", "view-1.png", "view-2.png"}));

    QThread::sleep(1); // a later whole second
    const auto second = saveAndWait(store, inputs(1), first->id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->createdAt, first->createdAt);
    EXPECT_GT(second->updatedAt, first->updatedAt);
    EXPECT_EQ(files(store.folder(first->id)), QStringList({"primary.png", "view-0.png"}));
    EXPECT_EQ(store.drafts().size(), 1);

    // A save that cannot write an image leaves the earlier save whole.
    DraftInputs broken = inputs(2);
    broken.views[1].image = makeSharedImage(QImage());
    EXPECT_FALSE(saveAndWait(store, broken, first->id).has_value());
    EXPECT_EQ(files(store.folder(first->id)), QStringList({"primary.png", "view-0.png"}));
    EXPECT_EQ(store.drafts().front(), *second);

    store.waitForFileWork();
    DraftStore reloaded(dir.path());
    ASSERT_TRUE(waitUntil([&] { return reloaded.isLoaded(); }));
    ASSERT_EQ(reloaded.drafts().size(), 1);
    EXPECT_EQ(reloaded.drafts().front(), *second);
    EXPECT_TRUE(reloaded.thumbnail(*second).has_value());
}

TEST(DraftStoreTest, AnUnreadableListIsKeptAsideNotOverwritten)
{
    TempDir dir;
    dir.writeFile("drafts.json", "[{\"id\":\"A\",\"name\":\"x\"}]"); // keys missing
    DraftStore store(dir.path());
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    EXPECT_TRUE(store.drafts().isEmpty());
    ASSERT_TRUE(saveAndWait(store, inputs(0)));
    store.waitForFileWork();
    EXPECT_EQ(readFile(dir.filePath("drafts.json.corrupt")), "[{\"id\":\"A\",\"name\":\"x\"}]");
}

} // namespace
} // namespace sculptory::generation
