#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QString>

namespace sculptory::storage {

// Unpacks an archive (tar, optionally gzip-compressed, or any other format libarchive
// reads) into a folder, treating every entry as outside input:
//  - entry names that are absolute or hold ".." are refused, and so is every entry that
//    would land outside the destination (or outside the required top-level folder);
//  - symbolic links must be relative and lead to a place inside that same folder; they are
//    created after every file, so nothing is ever written through a link of the archive;
//  - hard links must name an entry inside the folder;
//  - devices, pipes and sockets are refused;
//  - owners, set-id bits, ACLs and extended attributes are not restored (files keep their
//    permission bits within 0777, always readable and writable by the user).
// Files of the same name are replaced. On failure whatever was unpacked so far stays; the
// caller removes it.
class ArchiveExtractor {
public:
    enum class Failure { none, unreadable, unsafeEntry, missingTopLevel, writeFailed, cancelled };

    explicit ArchiveExtractor(QString archivePath);

    // When set, every entry must lie in this one folder at the archive's top level, and the
    // folder must be there after unpacking.
    void setRequiredTopLevel(const QString& folderName) { m_requiredTopLevel = folderName; }
    // Tested before every entry and every block of data.
    void setCancelToken(const CancelToken& token) { m_cancel = token; }

    // Unpacks into `destination`, which is created when missing. Errors carry the title
    // "Couldn’t extract the download"; failure() tells them apart.
    core::Status extractInto(const QString& destination);

    Failure failure() const { return m_failure; }

private:
    core::Status fail(Failure failure, core::AppError error);

    QString m_archivePath;
    QString m_requiredTopLevel;
    CancelToken m_cancel;
    Failure m_failure = Failure::none;
};

} // namespace sculptory::storage
