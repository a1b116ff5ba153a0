/*
 * Unpacks a ZIP archive held in memory into a list of named entries. `read` finds the end record
 * at the back, follows it to the central directory, and for each wanted entry goes through its
 * local header to the packed bytes, which are copied or inflated and then checked against their
 * CRC. Sizes and checksums come from the directory; the local header only tells where the data
 * begins. The result is all or nothing: one fault discards the entries already read.
 */
#include "scene/detail/ZipReader.h"

#include "core/ZipWriter.h"

#include <zlib.h>

#include <cstring>

namespace sculptory::scene::detail::ZipReader {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
// One entry may unpack to at most this much: a model's layer or texture never needs more,
// and a forged size must not make us allocate without bound.
constexpr qint64 kMaximumEntrySize = qint64(1) << 30;

// Little-endian: the bytes 50 4B 05 06 give 0x06054b50. Nothing is checked here, so the caller
// must first make sure that four bytes lie at `at`. Unsigned bytes keep values from 0x80 up from
// being sign-extended.
std::uint32_t u32(const QByteArray& bytes, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(const QByteArray& bytes, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint16_t(p[0] | p[1] << 8);
}

// Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes. The colon test
// catches drive prefixes such as "C:".
bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)) || (name.size() >= 2 && name[1] == QLatin1Char(':')))
        return false;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Negative window bits select raw deflate, since ZIP entries carry no zlib header. The buffer is
// exactly `size` bytes and one Z_FINISH call must fill it: a longer stream never reaches
// Z_STREAM_END, a shorter one leaves total_out below `size`.
std::optional<QByteArray> inflateRaw(const QByteArray& packed, qint64 size)
{
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == uLong(size);
    inflateEnd(&stream);
    if (!complete)
        return std::nullopt;
    return out;
}

} // namespace

// Entries keep the directory's order, and a repeated name appears twice. An archive without
// entries gives an empty list, not a failure.
std::optional<QList<Entry>> read(const QByteArray& archive, QString* error,
                                 const std::function<bool(const QString& name)>& wanted)
{
    const auto fail = [error](const char* why) -> std::optional<QList<Entry>> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const qint64 size = archive.size();
    // The end record sits in the last 22 bytes plus a comment of up to 65535 bytes.
    qint64 end = -1;
    // Searches backwards, and the comment length must reach exactly to the end, so a chance
    // signature inside the comment is passed over. In 100 bytes with an 8-byte comment the search
    // starts at 78 and stops at 70, as 70 + 22 + 8 = 100.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 0xFFFF; --at) {
        if (u32(archive, at) == kEndOfDirectory && at + 22 + u16(archive, at + 20) == size) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail("it isn't a ZIP package");
    const qint64 count = u16(archive, end + 10);
    const qint64 directorySize = u32(archive, end + 12);
    const qint64 directoryOffset = u32(archive, end + 16);
    if (u16(archive, end + 4) != 0 || u16(archive, end + 6) != 0 || count != u16(archive, end + 8))
        return fail("it is split across several files");
    // The fields are 32-bit but added as qint64, so the sum can't wrap past the check.
    if (directoryOffset + directorySize > end)
        return fail("its table of contents is damaged");

    QList<Entry> entries;
    qint64 at = directoryOffset;
    for (qint64 i = 0; i < count; ++i) {
        if (at + 46 > end || u32(archive, at) != kDirectoryEntry)
            return fail("its table of contents is damaged");
        const std::uint16_t flags = u16(archive, at + 8);
        const std::uint16_t method = u16(archive, at + 10);
        const std::uint32_t crc = u32(archive, at + 16);
        const qint64 packedSize = u32(archive, at + 20);
        const qint64 unpackedSize = u32(archive, at + 24);
        const qint64 nameLength = u16(archive, at + 28);
        const qint64 extraLength = u16(archive, at + 30);
        const qint64 commentLength = u16(archive, at + 32);
        const qint64 localOffset = u32(archive, at + 42);
        if (at + 46 + nameLength + extraLength + commentLength > end)
            return fail("its table of contents is damaged");
        const QString name = QString::fromUtf8(archive.constData() + at + 46, qsizetype(nameLength));
        // Advanced before the `continue` below, so a skipped entry still leads to the next record.
        at += 46 + nameLength + extraLength + commentLength;

        if (flags & 0x1)
            return fail("it is encrypted");
        // All ones means the real value is kept in a ZIP64 extra field, so it can't be used as a
        // size or offset. Like encryption, this fails the read even for unwanted entries.
        if (packedSize == 0xFFFFFFFF || unpackedSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF)
            return fail("it uses the large-archive extension");
        if (!isSafeName(name))
            return fail("it holds a file whose name leads outside the package");
        if (name.endsWith(QLatin1Char('/')) || (wanted && !wanted(name)))
            continue; // a folder, or an entry the caller doesn't need
        if (unpackedSize > kMaximumEntrySize)
            return fail("it holds a file too large to read");
        if (localOffset + 30 > directoryOffset || u32(archive, localOffset) != kLocalHeader)
            return fail("a file's header is damaged");
        // The local header's own lengths are used because its extra field may differ in size from
        // the directory's.
        const qint64 dataStart = localOffset + 30 + u16(archive, localOffset + 26) + u16(archive, localOffset + 28);
        if (dataStart + packedSize > directoryOffset)
            return fail("a file's data runs past the package");
        // A view of the packed bytes: inflating reads them where they lie.
        const QByteArray packed = QByteArray::fromRawData(archive.constData() + dataStart, qsizetype(packedSize));

        std::optional<QByteArray> data;
        // Stored data is copied in full, since `packed` is only a view into the archive and the
        // entry may outlive it.
        if (method == 0)
            data = packedSize == unpackedSize ? std::optional(QByteArray(packed.constData(), packed.size())) : std::nullopt;
        else if (method == 8)
            data = inflateRaw(packed, unpackedSize);
        else
            return fail("it uses a compression method that isn't supported");
        if (!data || core::ZipWriter::crc32(*data) != crc)
            return fail("a file's data is damaged");
        entries.append({name, std::move(*data)});
    }
    return entries;
}

} // namespace sculptory::scene::detail::ZipReader
