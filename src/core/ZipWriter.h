#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Builds a complete ZIP archive in memory: single disk, classic format (no ZIP64, no
// encryption, no data descriptors). Every entry carries the fixed date 1980-01-01 00:00:00,
// so equal entries give byte-identical archives. Callers keep within the format's limits:
// at most 65,535 entries, names of at most 65,535 bytes, sizes and offsets below 4 GiB.
namespace sculptory::core::ZipWriter {

struct Entry {
    QString path;    // name inside the archive, "/" between folders; written as UTF-8
    QByteArray data; // the file's content, uncompressed
};

enum class Packing {
    // Raw DEFLATE when that makes the entry strictly smaller, stored otherwise.
    deflateWhenSmaller,
    // Every entry stored, and each entry's data starting on a 64-byte boundary of the
    // archive (padding goes into the local header's extra field), as USDZ requires.
    storedAligned64,
};

QByteArray archive(const QList<Entry>& entries, Packing packing = Packing::deflateWhenSmaller);

// The CRC-32 of the ZIP format (reflected polynomial 0xEDB88320); 0 for no data.
std::uint32_t crc32(const QByteArray& data);

} // namespace sculptory::core::ZipWriter
