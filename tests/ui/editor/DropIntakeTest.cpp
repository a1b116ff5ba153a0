// Turning a drop into files: local files as they are, data into the private drops folder.

#include "ui/editor/DropIntake.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sculptory::ui::editor {
namespace {

using testing::TempDir;

TEST(DropIntakeTest, LocalFilesComeInDragOrderAndOtherMachinesAreLeftOut)
{
    TempDir dir;
    // The first file dragged sorts after the second by name, so a result in alphabetical order
    // would fail.
    const QString a = dir.writeFile("b.png", "x");
    const QString b = dir.writeFile("a.jpg", "y");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl("https://example.com/c.png"), QUrl("smb://server/d.png"),
                  QUrl::fromLocalFile(b)});
    // One local file among the URLs is enough for the drop to be taken; the remote ones are then
    // skipped one by one.
    EXPECT_TRUE(DropIntake::accepts(data));
    // The paths come back unchanged: local files are used where they lie, not copied into the
    // drops folder.
    EXPECT_EQ(DropIntake::collectDroppedFiles(data, dir.filePath("drops")), (QStringList{a, b}));

    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl("https://example.com/c.png")});
    EXPECT_FALSE(DropIntake::accepts(remoteOnly));
    EXPECT_TRUE(DropIntake::collectDroppedFiles(remoteOnly, dir.filePath("drops")).isEmpty());
}

TEST(DropIntakeTest, DataWithoutAFileIsWrittenPrivatelyUnderItsExtension)
{
    struct Case {
        const char* mime;
        const char* extension;
    };
    // The extension is the MIME database's preferred one (the freedesktop database prefers
    // "jpg" for JPEG) when the generator reads it.
    const std::vector<Case> cases{
        {"image/jpeg", "jpg"},  {"image/png", "png"},       {"image/gif", "png"},
        {"video/mp4", "mp4"},   {"video/quicktime", "mov"}, {"video/x-msvideo", "mov"},
    };
    TempDir dir;
    const QString folder = dir.filePath("drops");
    // GIF data gets the png extension and AVI data gets mov, yet the bytes read back below are the
    // ones dropped: only the name is chosen here, nothing is converted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        QMimeData data;
        data.setData(c.mime, QByteArray("payload-") + c.mime);
        const QStringList files = DropIntake::collectDroppedFiles(data, folder);
        ASSERT_EQ(files.size(), 1);
        const QFileInfo file(files.first());
        EXPECT_EQ(file.suffix(), c.extension);
        EXPECT_TRUE(file.fileName().startsWith("drop-"));
        EXPECT_EQ(file.completeBaseName().size(), 13); // "drop-" and eight characters
        QFile read(files.first());
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), QByteArray("payload-") + c.mime);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(files.first()).constData(), &info), 0);
        // The mask drops the file type bits, leaving the permissions: reading and writing for the
        // owner, nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The test never makes this folder itself, so its mode is the one the intake gave it.
    struct stat folderInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);

    // A picture handed over as an image only is stored as PNG.
    QMimeData picture;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture.setImageData(image);
    const QStringList files = DropIntake::collectDroppedFiles(picture, folder);
    ASSERT_EQ(files.size(), 1);
    // Loading the file again shows that it holds a whole picture of the right size, not just a
    // file with a fitting name.
    EXPECT_EQ(QImage(files.first()).size(), QSize(8, 8));
}

TEST(DropIntakeTest, ALinkInPlaceOfTheDropsFolderIsRefused)
{
    TempDir dir;
    const QString elsewhere = dir.makeDir("elsewhere");
    const QString folder = dir.filePath("drops");
    // The link leads to a real folder that can be written to, so an ordinary write through it
    // would succeed. The refusal has to come from noticing the link, and the empty target folder
    // shows that nothing was written before it.
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_FALSE(DropIntake::writeDroppedTemp("x", "image/png", folder));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace sculptory::ui::editor
