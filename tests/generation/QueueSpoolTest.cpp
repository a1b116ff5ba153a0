/*
 * Stores queued generation requests in a spool folder and reads them back, as happens across a
 * restart. QueueSpool::write puts the pictures into PNG files beside a queue.json that refers to
 * them by name, and QueueSpool::read rebuilds the requests from both. The tests look at the files
 * themselves as well as at the round trip, then damage the folder to see how much survives. A
 * further test checks that a path naming no definite folder is left untouched.
 */
#include "generation/QueueSpool.h"

#include "generation/GenerationTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace sculptory::generation {
namespace {

using gentest::testPhoto;
using testing::TempDir;
using testing::readFile;

// Builds a request whose pictures are made in memory with differing arguments. The path under
// /photos is plain data: no file is created there, and the tests expect the text back unchanged.
QueuedRequest request(const QString& name, int views, bool prepared)
{
    QueuedRequest r;
    r.name = name;
    r.sourceImagePath = "/photos/" + name + ".jpg";
    r.sourceImage = makeSharedImage(testPhoto(16, 1));
    if (prepared)
        r.preparedImage = makeSharedImage(testPhoto(16, 2));
    for (int i = 0; i < views; ++i)
        r.extraViews << makeSharedImage(testPhoto(16, 3 + i));
    return r;
}

TEST(QueueSpoolTest, WritesNamedFilesAndReadsTheRequestsBack)
{
    TempDir dir;
    const QString spool = dir.filePath("QueueSpool");
    QueuedRequest views = request("views", 2, false);
    // The seed is 2^32 - 2, beyond the signed 32-bit range, so storing it in a narrower or signed
    // form would change it.
    views.seedMode = core::SeedMode::fixed(4294967294u);
    views.preset = core::GenerationPreset::quality;
    QueuedRequest random = request("random", 0, true);
    QueueSpool::write(spool, {views, random});

    // File names use the request's id in upper case and without braces, which has to be matched
    // exactly where file names are case-sensitive.
    const QString id = views.id.toString(QUuid::WithoutBraces).toUpper();
    for (const QString& name : {id + ".source.png", id + ".view_0.png", id + ".view_1.png"})
        EXPECT_TRUE(QFile::exists(QDir(spool).filePath(name))) << name.toStdString();
    const auto entries = nlohmann::json::parse(readFile(QDir(spool).filePath("queue.json")).toStdString());
    // What a request lacks is left out of its entry: no prepared picture means no preparedFile
    // key, and a random seed means no fixedSeed key.
    EXPECT_FALSE(entries[0].contains("preparedFile"));
    EXPECT_EQ(entries[0]["viewFiles"][0], (id + ".view_0.png").toStdString());
    EXPECT_FALSE(entries[1].contains("fixedSeed"));

    const QList<QueuedRequest> read = QueueSpool::read(spool);
    ASSERT_EQ(read.size(), 2);
    EXPECT_NE(read[0].id, views.id); // new ids after a restart
    EXPECT_EQ(read[0].name, "views");
    EXPECT_EQ(read[0].sourceImagePath, "/photos/views.jpg");
    EXPECT_EQ(read[0].extraViews.size(), 2);
    EXPECT_EQ(read[0].preset, core::GenerationPreset::quality);
    EXPECT_EQ(read[0].seedMode, core::SeedMode::fixed(4294967294u));
    EXPECT_TRUE(read[1].seedMode.isRandom());
    EXPECT_TRUE(read[1].preparedImage);

    // An emptied queue leaves only an empty list.
    QueueSpool::write(spool, {});
    // The pictures from the first write are gone too, so a write also clears files that the new
    // list no longer needs.
    EXPECT_EQ(QDir(spool).entryList(QDir::Files), QStringList({"queue.json"}));
    EXPECT_EQ(readFile(QDir(spool).filePath("queue.json")), "[]");
}

// Without a workspace path the spool is nowhere: never a "QueueSpool" folder of the working
// folder, whose files a write would otherwise clear.
TEST(QueueSpoolTest, APathThatNamesNoFolderIsNeverWrittenOrCleared)
{
    TempDir home;
    const QString mine = home.writeFile(QStringLiteral("QueueSpool/holiday.jpg"), "the user's");
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. It is moved to where a relative
    // "QueueSpool" would hit the user's folder, and put back after the loop; the loop uses EXPECT,
    // so a failed check does not skip that step.
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    // Three ways to name no definite folder: the spool of an empty workspace path, an empty path,
    // and a relative one.
    for (const QString& spool : {QueueSpool::folder(QString()), QString(), QStringLiteral("QueueSpool")}) {
        QueueSpool::write(spool, {request("queued", 0, false)});
        EXPECT_TRUE(QueueSpool::read(spool).isEmpty()) << spool.toStdString();
    }
    QDir::setCurrent(previous);
    EXPECT_EQ(QDir(home.filePath("QueueSpool")).entryList(QDir::Files), QStringList{"holiday.jpg"});
    EXPECT_EQ(readFile(mine), "the user's");
}

TEST(QueueSpoolTest, MissingImagesAndOddValuesDropOnlyWhatTheyMust)
{
    TempDir dir;
    const QString spool = dir.filePath("QueueSpool");
    QueuedRequest lost = request("lost", 0, false);
    QueuedRequest partial = request("partial", 2, true);
    QueueSpool::write(spool, {lost, partial});
    auto entries = nlohmann::json::parse(readFile(QDir(spool).filePath("queue.json")).toStdString());
    // An unknown preset does not cost the request; it comes back as balanced.
    entries[1]["preset"] = "ultra";
    entries[1]["sourceFile"] = entries[1]["sourceFile"]; // unchanged
    entries[0]["sourceFile"] = "../../etc/passwd";       // not a plain name: not read
    // One of the two view files and the prepared picture are deleted. Those losses are tolerated,
    // so "partial" returns with one view and no prepared picture.
    QFile::remove(QDir(spool).filePath(QString::fromStdString(entries[1]["viewFiles"][0].get<std::string>())));
    QFile::remove(QDir(spool).filePath(QString::fromStdString(entries[1]["preparedFile"].get<std::string>())));
    dir.writeFile("QueueSpool/queue.json", QByteArray::fromStdString(entries.dump()));

    const QList<QueuedRequest> read = QueueSpool::read(spool);
    // A request cannot do without its source picture, so "lost" is dropped while the entry after
    // it is still read.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].name, "partial");
    EXPECT_EQ(read[0].preset, core::GenerationPreset::balanced);
    EXPECT_EQ(read[0].extraViews.size(), 1);
    EXPECT_FALSE(read[0].preparedImage);

    // A list that does not parse yields no requests, and its file is kept under another name.
    dir.writeFile("QueueSpool/queue.json", "{ torn");
    EXPECT_TRUE(QueueSpool::read(spool).isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(spool).filePath("queue.json.corrupt")));
}

} // namespace
} // namespace sculptory::generation
