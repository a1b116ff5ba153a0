#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QString>
#include <QStringList>

namespace sculptory::storage {

// Unpacks an archive (tar, optionally gzip-compressed, or any other format libarchive
// reads) into a folder, treating every entry as outside input:
//  - entry names that are absolute or hold ".." are refused, and so is every entry that
//    would land outside the destination (or outside the required top-level folder);
//  - symbolic links must be relative and lead to a place inside that same folder; they are
//    created after every file, so nothing is ever written through a link of the archive;
//  - hard links must name an entry inside the folder;
//  - devices, pipes and sockets are refused, each named for what it is;
//  - two entries that come to the same name are refused (the second could swap what the
//    first one was checked as);
//  - the bytes written may be capped, so that a small archive cannot fill the drive;
//  - owners, set-id bits, ACLs and extended attributes are not restored (files keep their
//    permission bits within 0777, always readable and writable by the user).
// A write that fails (a full drive, a short write) fails the extraction. On failure whatever
// was unpacked so far stays; the caller removes it.
class ArchiveExtractor {
public:
    enum class Failure { none, unreadable, unsafeEntry, missingTopLevel, tooLarge, writeFailed, noSpace, cancelled };

    explicit ArchiveExtractor(QString archivePath);
    // An archive published in parts, read as the parts one after the other.
    explicit ArchiveExtractor(QStringList archiveParts);

    // When set, every entry must lie in this one folder at the archive's top level, and the
    // folder must be there after unpacking.
    void setRequiredTopLevel(const QString& folderName) { m_requiredTopLevel = folderName; }
    // Tested before every entry and every block of data.
    void setCancelToken(const CancelToken& token) { m_cancel = token; }
    // The most bytes the files of the archive may hold together (0: no cap).
    void setMaxUnpackedBytes(qint64 bytes) { m_maxUnpackedBytes = bytes; }

    // Unpacks into `destination`, which is created when missing. Errors carry the title
    // "Couldn’t extract the download"; failure() tells them apart.
    core::Status extractInto(const QString& destination);

    Failure failure() const { return m_failure; }

private:
    core::Status fail(Failure failure, core::AppError error);

    QStringList m_archiveParts;
    QString m_requiredTopLevel;
    CancelToken m_cancel;
    qint64 m_maxUnpackedBytes = 0;
    Failure m_failure = Failure::none;
};

} // namespace sculptory::storage
