#include "core/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace sculptory::core::ZipWriter {

namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kDosDate = 0x0021; // 1 January 1980
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kPaddingHeaderId = 0x1986; // the id other USDZ packers use; readers skip it
constexpr int kAlignment = 64;
constexpr int kLocalHeaderSize = 30;

void put16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Raw DEFLATE (no zlib header or checksum); empty when the data is empty or the encoder fails.
QByteArray deflateRaw(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END || written == 0)
        return {};
    out.truncate(int(written));
    return out;
}

struct Written {
    QByteArray name;
    std::uint32_t offset = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t method = kStored;
};

// The fields the local header and the central directory header share, in their order: flags,
// method, time, date, CRC, sizes and name length.
void putSharedFields(QByteArray& out, const Written& w)
{
    put16(out, 0);
    put16(out, w.method);
    put16(out, 0);
    put16(out, kDosDate);
    put32(out, w.crc);
    put32(out, w.compressedSize);
    put32(out, w.size);
    put16(out, std::uint32_t(w.name.size()));
}

} // namespace

std::uint32_t crc32(const QByteArray& data)
{
    // zlib's checksum works on several bytes at a time, many times faster than a byte table;
    // its length is 32 bits wide, so larger data goes in pieces.
    uLong c = ::crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
    for (qsizetype left = data.size(); left > 0;) {
        const uInt piece = uInt(std::min<qsizetype>(left, qsizetype(1) << 30));
        c = ::crc32(c, bytes, piece);
        bytes += piece;
        left -= piece;
    }
    return std::uint32_t(c);
}

QByteArray archive(const QList<Entry>& entries, Packing packing)
{
    QByteArray out;
    QList<Written> written;
    written.reserve(entries.size());

    for (const Entry& entry : entries) {
        Written w;
        w.name = entry.path.toUtf8();
        w.offset = std::uint32_t(out.size());
        w.crc = crc32(entry.data);
        w.size = std::uint32_t(entry.data.size());

        QByteArray payload = entry.data;
        if (packing == Packing::deflateWhenSmaller) {
            const QByteArray compressed = deflateRaw(entry.data);
            if (!compressed.isEmpty() && compressed.size() < entry.data.size()) {
                payload = compressed;
                w.method = kDeflated;
            }
        }
        w.compressedSize = std::uint32_t(payload.size());

        QByteArray extra;
        if (packing == Packing::storedAligned64) {
            const int dataStart = out.size() + kLocalHeaderSize + w.name.size();
            int padding = (kAlignment - dataStart % kAlignment) % kAlignment;
            if (padding > 0 && padding < 4)
                padding += kAlignment; // an extra field needs room for its own 4-byte header
            if (padding > 0) {
                put16(extra, kPaddingHeaderId);
                put16(extra, std::uint32_t(padding - 4));
                extra.append(QByteArray(padding - 4, '\0'));
            }
        }

        put32(out, 0x04034B50);
        put16(out, kVersion);
        putSharedFields(out, w);
        put16(out, std::uint32_t(extra.size()));
        out.append(w.name);
        out.append(extra);
        out.append(payload);
        written.append(w);
    }

    QByteArray directory;
    for (const Written& w : written) {
        put32(directory, 0x02014B50);
        put16(directory, kVersion); // made by
        put16(directory, kVersion); // needed to extract
        putSharedFields(directory, w);
        put16(directory, 0); // extra field length
        put16(directory, 0); // comment length
        put16(directory, 0); // disk number start
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, w.offset);
        directory.append(w.name);
    }

    const auto directoryOffset = std::uint32_t(out.size());
    out.append(directory);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(written.size()));
    put16(out, std::uint32_t(written.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace sculptory::core::ZipWriter
