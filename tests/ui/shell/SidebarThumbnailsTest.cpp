// The sidebar rows' pictures: every one is read on a worker (a row asked while it is drawn
// gets nothing yet and is told when its picture is there), from the file each kind of row
// keeps it in, at most 64 pixels on its longer side; a draft saved again shows its new photo.

#include "ui/shell/SidebarThumbnails.h"

#include "generation/DraftStore.h"

#include "ShellFixture.h"

#include <QSignalSpy>

namespace sculptory::ui {
namespace {

using testing::ShellFixture;

class SidebarThumbnailsTest : public ShellFixture {
protected:
    static QImage filled(const QColor& colour, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    static void writeImage(const QString& path, const QImage& image)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }

    generation::DraftRecord saveDraft(const QImage& primary, const QImage& prepared = {},
                                      const std::optional<QString>& existing = std::nullopt)
    {
        generation::DraftInputs inputs;
        inputs.name = QStringLiteral("photo");
        inputs.primary = generation::makeSharedImage(primary);
        if (!prepared.isNull())
            inputs.prepared = generation::makeSharedImage(prepared);
        std::optional<generation::DraftRecord> saved;
        bool done = false;
        model->drafts().save(inputs, existing, [&](std::optional<generation::DraftRecord> record) {
            saved = record;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(generation::DraftRecord{});
    }

    // The row's picture as the sidebar gets it: nothing while it is drawn the first time,
    // then the picture once `ready` names its key.
    QImage pictureOnceReady(SidebarThumbnails& thumbnails, const SidebarSelection& row)
    {
        QSignalSpy ready(&thumbnails, &SidebarThumbnails::ready);
        EXPECT_TRUE(thumbnails.image(row).isNull()) << "read in the paint that asked for it";
        const QString key = thumbnails.key(row);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& signal : ready)
                    if (signal.at(0).toString() == key)
                        return true;
                return false;
            },
            10000))
            << key.toStdString();
        return thumbnails.image(row);
    }
};

TEST_F(SidebarThumbnailsTest, EachRowsPictureComesFromAWorkerAtSidebarSize)
{
    makeModel();
    const core::GenerationJob cached = addJob(QStringLiteral("job-cached"), QStringLiteral("A"), core::JobStatus::completed);
    writeImage(QDir(model->history().thumbnailsDir()).filePath(QStringLiteral("job-cached.png")),
               filled(Qt::red, 256, 128));

    core::GenerationJob previewed = addJob(QStringLiteral("job-preview"), QStringLiteral("B"), core::JobStatus::completed);
    previewed.previewImagePath = temp.filePath(QStringLiteral("preview.png"));
    previewed.inputImagePath = temp.filePath(QStringLiteral("input.png"));
    writeImage(*previewed.previewImagePath, filled(Qt::green, 300, 300));
    writeImage(*previewed.inputImagePath, filled(Qt::white, 300, 300));
    model->history().update(previewed);

    const core::GenerationJob bare = addJob(QStringLiteral("job-bare"), QStringLiteral("C"), core::JobStatus::failed);

    const generation::DraftRecord photo = saveDraft(filled(Qt::blue, 1600, 1200));
    const generation::DraftRecord cutOut = saveDraft(filled(Qt::blue, 400, 400), filled(Qt::yellow, 400, 400));

    SidebarThumbnails thumbnails(*model);
    const struct {
        const char* row;
        SidebarSelection selection;
        QColor colour; // invalid: no picture
        QSize size;
    } cases[] = {
        {"a job's cached thumbnail", SidebarSelection::job(cached.id), Qt::red, {64, 32}},
        {"a job's preview before its input photo", SidebarSelection::job(previewed.id), Qt::green, {64, 64}},
        {"a job with no picture", SidebarSelection::job(bare.id), {}, {}},
        {"a draft's photo", SidebarSelection::draft(photo.id), Qt::blue, {64, 48}},
        {"a draft's prepared image before its photo", SidebarSelection::draft(cutOut.id), Qt::yellow, {64, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QImage image = pictureOnceReady(thumbnails, c.selection);
        if (!c.colour.isValid()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), c.colour);
        EXPECT_EQ(thumbnails.image(c.selection), image) << "kept for the next paint";
    }
}

TEST_F(SidebarThumbnailsTest, ADraftSavedAgainShowsItsNewPhoto)
{
    makeModel();
    const generation::DraftRecord first = saveDraft(filled(Qt::blue, 200, 200));
    SidebarThumbnails thumbnails(*model);
    ASSERT_EQ(pictureOnceReady(thumbnails, SidebarSelection::draft(first.id)).pixelColor(32, 32), QColor(Qt::blue));

    QTest::qWait(1100); // a save in a later second: a draft keeps its save time in whole seconds
    const generation::DraftRecord again = saveDraft(filled(Qt::magenta, 200, 200), {}, first.id);
    ASSERT_EQ(again.id, first.id);
    EXPECT_EQ(pictureOnceReady(thumbnails, SidebarSelection::draft(first.id)).pixelColor(32, 32), QColor(Qt::magenta));
}

} // namespace
} // namespace sculptory::ui
