/*
 * Checks Sha256 against known digests and drives ArchiveExtractor over archives built from JSON
 * entry lists. A test describes the entries, has makeArchive or makeArchives write them, sets
 * options on an extractor and calls extractInto. The outcome is then read from the returned
 * status, from failure() and from the files on disk. Options such as the required top folder, size
 * cap and cancel token are set before extractInto, and each extraction uses its own extractor.
 */
#include "storage/ArchiveExtractor.h"
#include "storage/Sha256.h"

#include "StorageTestSupport.h"
#include "support/FolderListing.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace sculptory::storage;
using namespace sculptory::testing;
using nlohmann::json;

namespace {

TEST(Sha256, KnownDigestsAndStreamingAgree)
{
    EXPECT_EQ(Sha256::hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    TempDir dir;
    // Two full chunks and 17 bytes more, so the file is longer than one chunk and its end does not
    // fall on a chunk boundary. The digest of the file must still equal the digest of the same
    // bytes hashed from memory.
    const QByteArray body = generatedBytes(Sha256::kFileChunkBytes * 2 + 17);
    const QString path = dir.writeFile("big.bin", body);
    const auto digest = Sha256::hexOfFile(path);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(*digest, Sha256::hexOf(body));
    EXPECT_TRUE(Sha256::isHexDigest(*digest));

    EXPECT_FALSE(Sha256::hexOfFile(dir.filePath("missing.bin")).ok());
    // The file exists and hashed well a moment ago, so only the cancelled token can make this call
    // fail.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(Sha256::hexOfFile(path, cancelled).ok());
}

TEST(Sha256, DigestFormIsStrict)
{
    EXPECT_FALSE(Sha256::isHexDigest(""));
    // Right length but upper case; the next check has the right case but is one character short.
    // Each breaks a single rule, so neither rule can hide the loss of the other.
    EXPECT_FALSE(Sha256::isHexDigest(QString(64, QLatin1Char('A'))));
    EXPECT_FALSE(Sha256::isHexDigest(QString(63, QLatin1Char('a'))));
}

TEST(ArchiveExtractor, UnpacksFilesFoldersAndLinksInside)
{
    TempDir dir;
    const QString archive = dir.filePath("model.tar.gz");
    // Names with and without a leading "./" must count as the same top folder. A symlink target is
    // relative to the folder of the link, so "../bin" in TripoSG/lib means TripoSG/bin, while the
    // hard link names its target from the root of the archive. Mode 04755 carries the set-user-id
    // bit on purpose.
    ASSERT_TRUE(makeArchive(archive, json::array({
        {{"name", "./TripoSG/"}, {"type", "dir"}},
        {{"name", "./TripoSG/model_index.json"}, {"data", "{}"}},
        {{"name", "TripoSG/bin/python3.11"}, {"data", "#!/bin/sh\n"}, {"mode", 04755}},
        {{"name", "TripoSG/bin/python3"}, {"type", "symlink"}, {"target", "python3.11"}},
        {{"name", "TripoSG/lib/site"}, {"type", "symlink"}, {"target", "../bin"}},
        {{"name", "TripoSG/copy.json"}, {"type", "hardlink"}, {"target", "TripoSG/model_index.json"}},
    })));

    ArchiveExtractor extractor(archive);
    extractor.setRequiredTopLevel("TripoSG");
    const auto status = extractor.extractInto(dir.filePath("Models"));
    ASSERT_TRUE(status.ok()) << status.error().what();

    const QString top = dir.filePath("Models/TripoSG");
    EXPECT_EQ(readFile(top + "/model_index.json"), "{}");
    EXPECT_EQ(readFile(top + "/copy.json"), "{}");
    const QFileInfo python(top + "/bin/python3.11");
    EXPECT_TRUE(python.permissions() & QFileDevice::ExeOwner);
    // Qt's permission flags have no set-id bits, so the raw mode is needed here. The mask 07000
    // covers set-user-id, set-group-id and the sticky bit.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(python.filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07000, 0u) << "set-id bits are never restored";
    EXPECT_EQ(QFileInfo(top + "/bin/python3").symLinkTarget(), top + "/bin/python3.11");
    // This read passes through two links: lib/site leads to bin, and python3 there leads to
    // python3.11.
    EXPECT_EQ(readFile(top + "/lib/site/python3"), "#!/bin/sh\n");
}

// One refused archive: a label for the trace, the entries to pack, and the failure the extractor
// must report for them.
struct HostileCase {
    const char* name;
    json entries;
    ArchiveExtractor::Failure failure;
};

TEST(ArchiveExtractor, RefusesEntriesThatLeaveTheFolder)
{
    using F = ArchiveExtractor::Failure;
    // Several rows hinge on how a path is resolved. In "link climbing after a name", top/b points
    // to top itself; as plain text b/../.. from top ends at the destination, but followed through
    // the link it ends one folder above it. In "same name twice", "./top//a" and "top/a" are one
    // name once tidied. The last two rows break no path rule and fail only because of the required
    // top folder.
    const std::vector<HostileCase> cases = {
        {"parent folder", json::array({{{"name", "../x"}, {"data", "evil"}}}), F::unsafeEntry},
        {"parent inside top", json::array({{{"name", "top/../../x"}, {"data", "evil"}}}), F::unsafeEntry},
        {"absolute name", json::array({{{"name", "/tmp/sculptory-evil"}, {"data", "evil"}}}), F::unsafeEntry},
        {"link to absolute", json::array({{{"name", "top/l"}, {"type", "symlink"}, {"target", "/etc"}}}), F::unsafeEntry},
        {"link climbing out", json::array({{{"name", "top/l"}, {"type", "symlink"}, {"target", "../../x"}}}), F::unsafeEntry},
        {"link out of top", json::array({{{"name", "top/l"}, {"type", "symlink"}, {"target", ".."}}}), F::unsafeEntry},
        {"link climbing after a name",
         json::array({{{"name", "top/b"}, {"type", "symlink"}, {"target", "."}},
                      {{"name", "top/a"}, {"type", "symlink"}, {"target", "b/../.."}}}),
         F::unsafeEntry},
        {"write through own link",
         json::array({{{"name", "top/l"}, {"type", "symlink"}, {"target", "."}},
                      {{"name", "top/l/x"}, {"data", "x"}}}),
         F::unsafeEntry},
        {"hard link out", json::array({{{"name", "top/h"}, {"type", "hardlink"}, {"target", "../outside/secret"}}}), F::unsafeEntry},
        {"device", json::array({{{"name", "top/dev"}, {"type", "chardev"}}}), F::unsafeEntry},
        {"same name twice", json::array({{{"name", "top/a"}, {"data", "checked"}}, {{"name", "./top//a"}, {"data", "swapped"}}}), F::unsafeEntry},
        {"file then folder", json::array({{{"name", "top/a"}, {"data", "a"}}, {{"name", "top/a/"}, {"type", "dir"}}}), F::unsafeEntry},
        {"link then file", json::array({{{"name", "top/l"}, {"type", "symlink"}, {"target", "a"}}, {{"name", "top/l"}, {"data", "x"}}}), F::unsafeEntry},
        {"pipe", json::array({{{"name", "top/fifo"}, {"type", "fifo"}}}), F::unsafeEntry},
        {"other top-level folder", json::array({{{"name", "top/a"}, {"data", "a"}}, {{"name", "other/b"}, {"data", "b"}}}), F::missingTopLevel},
        {"no top-level folder", json::array(), F::missingTopLevel},
    };
    TempDir archives;
    json specs = json::object();
    // The index in the file name ties an archive to its row, and the loop below rebuilds the same
    // name. Collecting the specs first lets a single makeArchives call write them all.
    for (std::size_t i = 0; i < cases.size(); ++i)
        specs[archives.filePath(QString("hostile%1.tar.gz").arg(i)).toStdString()] = cases[i].entries;
    ASSERT_TRUE(makeArchives(specs));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HostileCase& hostile = cases[i];
        SCOPED_TRACE(hostile.name);
        TempDir dir;
        dir.writeFile("outside/secret", "keep");
        // Taken after outside/secret is written, so that file belongs to the state that must stay
        // the same.
        const QStringList before = treeListing(dir.path());

        ArchiveExtractor extractor(archives.filePath(QString("hostile%1.tar.gz").arg(i)));
        extractor.setRequiredTopLevel("top");
        const auto status = extractor.extractInto(dir.filePath("dest/hub"));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().title(), "Couldn\u2019t extract the download");
        EXPECT_EQ(extractor.failure(), hostile.failure);

        // Nothing appeared beside the destination, and what was there is untouched.
        QStringList after = treeListing(dir.path());
        // The extractor may leave something under its own destination, so those paths are taken
        // out before comparing.
        after.removeIf([](const QString& path) { return path.startsWith("dest"); });
        EXPECT_EQ(after, before);
        EXPECT_EQ(readFile(dir.filePath("outside/secret")), "keep");
        // An absolute name would land outside the temporary folder, where the listing cannot see
        // it, so it is looked for separately.
        EXPECT_FALSE(QFileInfo::exists("/tmp/sculptory-evil"));
    }
}

TEST(ArchiveExtractor, DamagedArchivesFailCleanly)
{
    TempDir dir;
    const QString archive = dir.filePath("good.tar.gz");
    json entries = json::array();
    for (int i = 0; i < 8; ++i)
        entries.push_back({{"name", "top/file" + std::to_string(i)}, {"data", std::string(20000 + i, char('a' + i))}});
    ASSERT_TRUE(makeArchive(archive, entries));
    const QByteArray whole = readFile(archive);

    // Runs from an empty file (0/8) to one that lacks its last eighth (7/8). The whole archive is
    // left out, since that one would unpack.
    for (int eighth = 0; eighth < 8; ++eighth) {
        SCOPED_TRACE(eighth);
        // The product comes first because eighth / 8 alone would be 0 in whole numbers.
        const QString cut = dir.writeFile(QString("cut%1.tar.gz").arg(eighth), whole.left(whole.size() * eighth / 8));
        ArchiveExtractor extractor(cut);
        extractor.setRequiredTopLevel("top");
        EXPECT_FALSE(extractor.extractInto(dir.filePath(QString("out%1").arg(eighth))).ok());
    }
    const QString garbage = dir.writeFile("garbage.tar.gz", QByteArray(4096, '\x5a'));
    // No top folder is required here, so a missing one cannot be the reason for the failure; the
    // bytes themselves must be found unreadable.
    ArchiveExtractor extractor(garbage);
    EXPECT_FALSE(extractor.extractInto(dir.filePath("out-garbage")).ok());
    EXPECT_EQ(extractor.failure(), ArchiveExtractor::Failure::unreadable);
}

TEST(ArchiveExtractor, SpecialEntriesAreNamedForWhatTheyAreAndFoldersMayRepeat)
{
    TempDir dir;
    // Pairs the type given to the archive builder with the words the error message must use for
    // it.
    const std::vector<std::pair<const char*, QString>> kinds = {
        {"chardev", "a character device"}, {"blockdev", "a block device"}, {"fifo", "a named pipe"}};
    json specs = json::object();
    for (const auto& [type, _] : kinds)
        specs[dir.filePath(QString("%1.tar").arg(type)).toStdString()] = json::array({{{"name", "top/x"}, {"type", type}}});
    // The folder top is listed twice, as "top/" and "./top", with a file between. Repeating a
    // folder is allowed, unlike repeating a file, and the second listing must not remove top/a.
    specs[dir.filePath("folders.tar").toStdString()] = json::array(
        {{{"name", "top/"}, {"type", "dir"}}, {{"name", "top/a"}, {"data", "a"}}, {{"name", "./top"}, {"type", "dir"}}});
    ASSERT_TRUE(makeArchives(specs));

    for (const auto& [type, kind] : kinds) {
        SCOPED_TRACE(type);
        ArchiveExtractor extractor(dir.filePath(QString("%1.tar").arg(type)));
        const auto status = extractor.extractInto(dir.filePath(QString("out-%1").arg(type)));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().explanation(),
                  "The archive holds " + kind + " \u201Ctop/x\u201D, which a model never contains; nothing is installed from it.");
    }
    ArchiveExtractor folders(dir.filePath("folders.tar"));
    EXPECT_TRUE(folders.extractInto(dir.filePath("out-folders")).ok());
    EXPECT_EQ(readFile(dir.filePath("out-folders/top/a")), "a");
}

TEST(ArchiveExtractor, PartsAreReadAsOneArchiveAndTheUnpackedSizeIsCapped)
{
    TempDir dir;
    ASSERT_TRUE(makeArchives({{dir.filePath("model.tar.gz").toStdString(),
                               json::array({{{"name", "top/noise.bin"}, {"noise", 300000}}, {{"name", "top/zeros.bin"}, {"zeros", 2000000}}})}}));
    const QByteArray whole = readFile(dir.filePath("model.tar.gz"));
    // Cuts at bytes 1000 and 151000, with no regard to where an entry begins or ends, so the
    // extractor has to read across the joins as one stream.
    const QStringList parts = {dir.writeFile("p0", whole.left(1000)), dir.writeFile("p1", whole.mid(1000, 150000)),
                               dir.writeFile("p2", whole.mid(151000))};

    ArchiveExtractor joined(parts);
    // Exactly what the files hold: 300000 + 2000000. Reaching the cap is allowed; only going past
    // it fails.
    joined.setMaxUnpackedBytes(2300000);
    ASSERT_TRUE(joined.extractInto(dir.filePath("out")).ok());
    EXPECT_EQ(QFileInfo(dir.filePath("out/top/zeros.bin")).size(), 2000000);
    EXPECT_EQ(QFileInfo(dir.filePath("out/top/noise.bin")).size(), 300000);

    // Two megabytes of zeros pack into a few kilobytes: a cap below what the files hold stops it.
    ArchiveExtractor capped(parts);
    capped.setMaxUnpackedBytes(1000000);
    const auto status = capped.extractInto(dir.filePath("capped"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(capped.failure(), ArchiveExtractor::Failure::tooLarge);
    // The limit is worded in decimal units: 1000000 bytes is 1 MB.
    EXPECT_TRUE(status.error().explanation().startsWith("The archive unpacks to more than 1 MB"));
}

TEST(ArchiveExtractor, AFullDriveFailsTheExtractionInsteadOfLeavingEmptyFiles)
{
    TempDir dir;
    const QString archive = dir.filePath("model.tar.gz");
    // The volume below holds 512 * 1024 = 524288 bytes. The first file fits, but the second, with
    // 600000 bytes, would not fit even on an empty volume, so the space runs out during unpacking.
    // The archive itself lies outside that volume and takes none of its room.
    ASSERT_TRUE(makeArchive(archive, json::array({{{"name", "top/a.bin"}, {"noise", 200000}},
                                                  {{"name", "top/b.bin"}, {"noise", 600000}}})));
    QString whyNot;
    const auto volume = ScratchMount::mountTmpfs(dir.filePath("small"), 512 * 1024, &whyNot);
    // Whether a volume can be mounted depends on the machine, so the test is skipped with the
    // reason instead of failing.
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();

    ArchiveExtractor extractor(archive);
    const auto status = extractor.extractInto(volume->path() + "/out");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(extractor.failure(), ArchiveExtractor::Failure::noSpace);
    EXPECT_EQ(status.error().title(), "Not enough space");
}

TEST(ArchiveExtractor, StopsWhenCancelled)
{
    TempDir dir;
    const QString archive = dir.filePath("a.tar.gz");
    ASSERT_TRUE(makeArchive(archive, json::array({{{"name", "top/a"}, {"data", "a"}}})));
    CancelToken token;
    // Cancelled before extraction begins. The archive is a good one, so nothing but the token can
    // stop it.
    token.cancel();
    ArchiveExtractor extractor(archive);
    extractor.setCancelToken(token);
    EXPECT_FALSE(extractor.extractInto(dir.filePath("out")).ok());
    EXPECT_EQ(extractor.failure(), ArchiveExtractor::Failure::cancelled);
}

} // namespace
