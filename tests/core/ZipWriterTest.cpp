/*
 * Checks the archives ZipWriter::archive builds in memory, from two sides. Some tests read header
 * fields at fixed byte offsets through read16 and read32, which pins the exact layout. Others
 * write the bytes into a TempDir and hand the file to python3 or unzip, so both programs must be
 * on the path. The offset tests walk from one local header to the next by adding up header, name
 * and data lengths, so one wrong length shifts the checks after it.
 */
#include "core/ZipWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

// ZIP numbers are little-endian: the bytes 50 4B 05 06 read as 0x06054B50. Going through uint8_t
// keeps bytes from 0x80 up from being sign-extended, and the top byte is widened before its shift
// so that it cannot run into the sign bit of an int.
std::uint32_t read32(const QByteArray& bytes, int at)
{
    return std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8 | std::uint8_t(bytes[at + 2]) << 16
           | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

std::uint16_t read16(const QByteArray& bytes, int at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

// Runs Python's zipfile over the archive: checks every CRC and prints "name<TAB>size" lines.
// Names carry no UTF-8 flag, so Python reads them as code page 437; undo that to compare.
QString pythonListing(const QString& path)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for i in z.infolist():\n"
                             "    name = i.filename.encode('cp437').decode('utf-8')\n"
                             "    print(name + '\\t' + str(len(z.read(i))))\n",
                             path});
    python.waitForFinished(30000);
    // A failed assert in the script ends Python with a non-zero exit code, so a bad CRC shows up
    // here with its traceback.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone)
{
    const QByteArray zip = ZipWriter::archive({});
    // An end record without a comment takes 22 bytes. It holds the entry count at +8, the size of
    // the central directory at +12 and its offset at +16.
    ASSERT_EQ(zip.size(), 22);
    EXPECT_EQ(read32(zip, 0), 0x06054B50u);
    EXPECT_EQ(read16(zip, 8), 0);
    EXPECT_EQ(read32(zip, 12), 0u);
    EXPECT_EQ(read32(zip, 16), 0u);
}

TEST(ZipWriter, StoresWhatDoesNotShrinkAndDeflatesWhatDoes)
{
    const QByteArray compressible(10000, 'a');
    const QByteArray zip = ZipWriter::archive({{"empty.txt", {}}, {"tiny.txt", "ab"}, {"big.txt", compressible}});

    // Local headers in order: method at +8, CRC at +14, sizes at +18 and +22.
    int at = 0;
    EXPECT_EQ(read16(zip, at + 8), 0);
    EXPECT_EQ(read32(zip, at + 14), 0u);
    EXPECT_EQ(read32(zip, at + 18), 0u);
    // Skips the 30 fixed header bytes and the 9 of "empty.txt", which has no data. The next step
    // adds 30, 8 for "tiny.txt" and the 2 stored bytes, so the third header is expected at 39 + 40
    // = 79.
    at += 30 + 9;
    EXPECT_EQ(read16(zip, at + 8), 0);
    EXPECT_EQ(read32(zip, at + 14), ZipWriter::crc32("ab"));
    at += 30 + 8 + 2;
    EXPECT_EQ(read16(zip, at + 8), 8);
    EXPECT_LT(read32(zip, at + 18), 10000u);
    EXPECT_EQ(read32(zip, at + 22), 10000u);

    EXPECT_EQ(ZipWriter::archive({{"big.txt", compressible}}), ZipWriter::archive({{"big.txt", compressible}}))
        << "equal entries give identical bytes";
}

TEST(ZipWriter, OutsideReadersAcceptTheArchive)
{
    TempDir dir;
    QByteArray noise;
    // The values cover 0 to 250 and repeat every 251 bytes, so the entry is binary data and not
    // text.
    for (int i = 0; i < 5000; ++i)
        noise.append(char((i * 7919) % 251));
    const QString path = dir.writeFile(
        "model.3mf", ZipWriter::archive({{"[Content_Types].xml", QByteArray(300, 'x')},
                                         {"_rels/.rels", "<Relationships/>"},
                                         {QString::fromUtf8("3D/mod\u00E8le.model"), noise}}));
    EXPECT_EQ(pythonListing(path), QString::fromUtf8("[Content_Types].xml\t300\n_rels/.rels\t16\n3D/mod\u00E8le.model\t5000\n"));

    QProcess unzip;
    unzip.start("unzip", {"-tq", path});
    unzip.waitForFinished(30000);
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

TEST(ZipWriter, AlignedPackingStartsEveryFileOn64Bytes)
{
    TempDir dir;
    const QList<ZipWriter::Entry> entries{
        {"model.usda", QByteArray(333, 'u')}, {"textures/a.png", QByteArray(1000, 'p')}, {"b", "x"}};
    const QByteArray zip = ZipWriter::archive(entries, ZipWriter::Packing::storedAligned64);
    int at = 0;
    for (const auto& entry : entries) {
        ASSERT_EQ(read32(zip, at), 0x04034B50u);
        EXPECT_EQ(read16(zip, at + 8), 0) << "stored";
        // The data follows the name (length at +26) and the extra field (length at +28). For
        // "model.usda" that is 30 + 10 = 40, so an extra field of 24 bytes would bring the data to
        // 64.
        const int dataStart = at + 30 + read16(zip, at + 26) + read16(zip, at + 28);
        EXPECT_EQ(dataStart % 64, 0) << entry.path.toStdString();
        EXPECT_EQ(zip.mid(dataStart, entry.data.size()), entry.data);
        // The next header must follow the data directly, with nothing in between.
        at = dataStart + entry.data.size();
    }
    EXPECT_EQ(pythonListing(dir.writeFile("scene.usdz", zip)), "model.usda\t333\ntextures/a.png\t1000\nb\t1\n");
}

} // namespace
