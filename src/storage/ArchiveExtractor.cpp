/*
 * Unpacks an archive in two passes: files, folders and hard links are streamed to disk as they are
 * read, while symbolic links are checked, queued and created after the disk writer has closed.
 * Names are first reduced to plain component lists, and the checks on duplicates, the required
 * folder and link targets work on those lists or on the paths built from them. libarchive pulls
 * its input through a callback that joins the archive's parts into one stream. Each failure is
 * recorded together with the error returned, and it ends the extraction at once.
 */
#include "storage/ArchiveExtractor.h"

#include "storage/DownloadErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sculptory::storage {

using core::AppError;
using core::Status;

namespace {

// Lets extractInto return early at any check: archive_read_free also closes the reader if it is
// still open.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ReaderDeleter>;
using ArchiveWriter = std::unique_ptr<archive, WriterDeleter>;

// The components of an entry name, without empty and "." parts; none when the name is
// absolute or climbs with "..". An empty list names the destination itself.
std::optional<QStringList> entryComponents(const QString& name)
{
    // This has to come before the split, which drops empty parts and would turn "/etc/x" into the
    // harmless-looking "etc/x".
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    QStringList components;
    // Different spellings of one place end up as the same list, which the duplicate check in
    // extractInto relies on: "./a//b" and "a/b" both give a, b.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        components << part;
    }
    return components;
}

// Where a symbolic link at `linkComponents` leads, as components below the destination; none
// when the target is absolute, climbs above the destination, or uses ".." after a name.
// Allowing ".." only at the start keeps the lexical answer equal to the physical one: the
// climb happens from the link's own (real) folder, and everything after it descends.
std::optional<QStringList> linkTargetComponents(const QStringList& linkComponents, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.contains(QChar(0)))
        return std::nullopt;
    // Starts from the link's own folder, so linkComponents must not be empty; extractInto skips
    // such entries earlier. For a link a/b/l with the target "../c/x" the list goes from a, b to
    // a, and then to a, c, x.
    QStringList resolved = linkComponents.mid(0, linkComponents.size() - 1);
    bool descending = false;
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // In "c/../d" the part c may itself be a link, and the system would climb from
            // wherever it leads, not from here. An empty list means the climb has reached the
            // destination: from a/b, the third ".." is refused.
            if (descending || resolved.isEmpty())
                return std::nullopt;
            resolved.removeLast();
            continue;
        }
        descending = true;
        resolved << part;
    }
    return resolved;
}

QString joined(const QString& root, const QStringList& components)
{
    // The components are taken as checked already; nothing is normalised here.
    return components.isEmpty() ? root : root + QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// True when no symbolic link lies on the way from `root` (canonical) to `folder`: the
// deepest existing folder on the way resolves to itself.
bool hasNoLinksOnTheWay(const QString& root, const QString& folder)
{
    // Folders that don't exist yet are passed over, since mkpath will create them as real ones.
    // The length test ends the climb at the root.
    QString probe = folder;
    while (probe.size() > root.size() && !QFileInfo::exists(probe))
        probe = QFileInfo(probe).path();
    const QFileInfo info(probe);
    // canonicalFilePath resolves links at every level, so one comparison covers the whole way
    // down, provided root is canonical itself. If /d/a links to /d/b, the folder /d/a resolves to
    // /d/b and the answer is false.
    return info.isDir() && !info.isSymLink() && info.canonicalFilePath() == probe;
}

// What a special entry is, for the message that refuses it.
QString specialEntryKind(mode_t type)
{
    // extractInto deals with regular files, folders and both kinds of link before it asks, so
    // those never get here.
    switch (type) {
    case AE_IFCHR:
        return QStringLiteral("a character device");
    case AE_IFBLK:
        return QStringLiteral("a block device");
    case AE_IFIFO:
        return QStringLiteral("a named pipe");
    case AE_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("an entry of an unknown kind");
    }
}

// The parts of an archive read one after the other, as libarchive's read callback. (Its own
// reader of several files fails on some part boundaries.)
struct PartStream {
    QStringList parts;
    // Index of the part to open next, so it is already one past the part being read.
    qsizetype next = 0;
    QFile file;
    // A member and not a local of read(), because libarchive goes on using the returned bytes
    // until it calls again.
    QByteArray block = QByteArray(256 * 1024, Qt::Uninitialized);

    // Follows libarchive's convention: a positive count for data, 0 for the end of the input, a
    // negative value for an error. The loop keeps going until it has one of these to report.
    static la_ssize_t read(archive* reader, void* self, const void** buffer)
    {
        auto* stream = static_cast<PartStream*>(self);
        for (;;) {
            if (!stream->file.isOpen()) {
                // Only here, with the last part used up, may 0 be returned. An empty list of parts
                // reads as empty input.
                if (stream->next == stream->parts.size())
                    return 0;
                stream->file.setFileName(stream->parts[stream->next++]);
                if (!stream->file.open(QIODevice::ReadOnly)) {
                    // The message is stored on the reader because extractInto takes its error text
                    // from there. Passing it through "%s" keeps a percent sign in it from being
                    // read as a format.
                    archive_set_error(reader, EIO, "%s", stream->file.errorString().toUtf8().constData());
                    return -1;
                }
            }
            const qint64 count = stream->file.read(stream->block.data(), stream->block.size());
            if (count < 0) {
                archive_set_error(reader, EIO, "%s", stream->file.errorString().toUtf8().constData());
                return -1;
            }
            // The end of a part is not the end of the archive: returning 0 here would cut the
            // stream after the first part. Closing the file makes the next round open the
            // following part, and empty parts are passed over the same way.
            if (count == 0) {
                stream->file.close();
                continue;
            }
            *buffer = stream->block.constData();
            return la_ssize_t(count);
        }
    }
};

// A checked symbolic link waiting for the second pass: path is absolute, target is the text as the
// archive gives it, and entryName serves the error message.
struct DeferredLink {
    QString path;
    QString target;
    QString entryName;
};

} // namespace

ArchiveExtractor::ArchiveExtractor(QString archivePath) : m_archiveParts{std::move(archivePath)} {}

ArchiveExtractor::ArchiveExtractor(QStringList archiveParts) : m_archiveParts(std::move(archiveParts)) {}

// Sets the reason and returns the error in one step, so that failure() and the returned status
// always describe the same event.
Status ArchiveExtractor::fail(Failure failure, AppError error)
{
    m_failure = failure;
    return error;
}

Status ArchiveExtractor::extractInto(const QString& destination)
{
    // Clears the reason left by an earlier run of the same object.
    m_failure = Failure::none;
    const auto unsafe = [this](const QString& name) {
        return fail(Failure::unsafeEntry,
                    DownloadErrors::extractFailed(QStringLiteral("The archive holds an unsafe entry \u201C") + name
                                                  + QStringLiteral("\u201D; nothing outside its folder is written.")));
    };

    // Entries are written by absolute path below the canonical destination, so libarchive's
    // link check (which walks every component) sees no link of our own making above it.
    const QString root = QDir().mkpath(destination) ? QFileInfo(destination).canonicalFilePath() : QString();
    if (root.isEmpty())
        return fail(Failure::writeFailed, DownloadErrors::folderNotCreated(destination));

    ArchiveReader reader(archive_read_new());
    // Filters and formats must be enabled before the open, which already reads data to recognise
    // them.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    PartStream stream;
    stream.parts = m_archiveParts;
    // No open or close callback is needed, since PartStream::read opens each part when it gets to
    // it. The stream is passed by address and has to stay alive while entries are read.
    if (archive_read_open(reader.get(), &stream, nullptr, &PartStream::read, nullptr) != ARCHIVE_OK)
        return fail(Failure::unreadable,
                    DownloadErrors::extractFailed(QStringLiteral("The archive couldn\u2019t be read: ")
                                                  + QString::fromUtf8(archive_error_string(reader.get()))
                                                  + QLatin1Char('.')));

    ArchiveWriter writer(archive_write_disk_new());
    // Owners, ACLs and extended attributes are not restored because their flags are not set. The
    // flag against absolute paths is left out on purpose: the paths handed over below are
    // absolute.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    // A write fails on a full drive with errno set; that is said as such.
    const auto writeFailed = [&](const QString& what, const QString& name) {
        const int error = archive_errno(writer.get());
        if (error == ENOSPC || error == EDQUOT)
            return fail(Failure::noSpace, DownloadErrors::noSpace(destination));
        return fail(Failure::writeFailed,
                    DownloadErrors::extractFailed(what + QStringLiteral(" \u201C") + name + QStringLiteral("\u201D: ")
                                                  + QString::fromUtf8(archive_error_string(writer.get())) + QLatin1Char('.')));
    };

    std::vector<DeferredLink> links;
    QHash<QString, bool> seen; // entry paths so far, and whether each is a folder
    qint64 unpackedBytes = 0;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    // A warning ends the loop too, and the check after it treats everything but ARCHIVE_EOF as
    // damage.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (m_cancel.isCancelled())
            return fail(Failure::cancelled, DownloadErrors::cancelled());
        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QFile::decodeName(rawName) : QString();
        const auto components = entryComponents(name);
        // The null test is needed by itself: a missing name becomes an empty string, whose
        // component list is empty but valid, and the entry would be skipped as if it named the
        // destination.
        if (!rawName || !components)
            return unsafe(name);
        // Entries such as "./" name the destination, which exists already. Skipping them also
        // makes the first() calls below valid.
        if (components->isEmpty()) {
            archive_read_data_skip(reader.get());
            continue;
        }
        if (!m_requiredTopLevel.isEmpty() && components->first() != m_requiredTopLevel)
            return fail(Failure::missingTopLevel,
                        DownloadErrors::extractFailed(QStringLiteral("The archive holds \u201C") + name
                                                      + QStringLiteral("\u201D outside the folder \u201C")
                                                      + m_requiredTopLevel + QStringLiteral("\u201D.")));
        const QString path = joined(root, *components);
        const mode_t type = archive_entry_filetype(entry);
        // Folders may be listed again (tar does so for a folder's later entries); anything
        // else may have one entry only.
        if (const auto earlier = seen.constFind(path); earlier != seen.constEnd() && !(*earlier && type == AE_IFDIR))
            return fail(Failure::unsafeEntry,
                        DownloadErrors::extractFailed(QStringLiteral("The archive holds \u201C") + name
                                                      + QStringLiteral("\u201D twice; nothing is installed from it.")));
        // Keyed by the joined path, so other spellings of a name count as the same entry. A folder
        // followed by the same folder passes; a file followed by a folder of that name, or the
        // reverse, is refused.
        seen.insert(path, type == AE_IFDIR);

        if (type == AE_IFLNK) {
            const char* rawTarget = archive_entry_symlink(entry);
            const QString target = rawTarget ? QFile::decodeName(rawTarget) : QString();
            const auto resolved = linkTargetComponents(*components, target);
            // An empty result means the link leads to the destination itself. That is accepted
            // without a required folder but lies outside one: with "model" required, model/a ->
            // ".." is refused and model/a -> "b" passes.
            if (!resolved || (!m_requiredTopLevel.isEmpty() && (resolved->isEmpty() || resolved->first() != m_requiredTopLevel)))
                return unsafe(name + QStringLiteral(" -> ") + target);
            // The original target text is kept, as a relative link is read from its own folder and
            // not from the destination.
            links.push_back({path, target, name});
            archive_read_data_skip(reader.get());
            continue;
        }
        if (const char* rawLink = archive_entry_hardlink(entry)) {
            const auto target = entryComponents(QFile::decodeName(rawLink));
            if (!target || target->isEmpty()
                || (!m_requiredTopLevel.isEmpty() && target->first() != m_requiredTopLevel))
                return unsafe(name + QStringLiteral(" => ") + QFile::decodeName(rawLink));
            // A hard link names its target from the top of the archive, so it is joined to root;
            // left relative, it would be looked up from the process's working directory.
            archive_entry_copy_hardlink(entry, QFile::encodeName(joined(root, *target)).constData());
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return fail(Failure::unsafeEntry,
                        DownloadErrors::extractFailed(QStringLiteral("The archive holds ") + specialEntryKind(type)
                                                      + QStringLiteral(" \u201C") + name
                                                      + QStringLiteral("\u201D, which a model never contains; nothing is installed from it.")));
        }

        archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
        const mode_t userAccess = type == AE_IFDIR ? 0700 : 0600;
        // The mask drops set-id and sticky bits, so 04755 becomes 0755. The user's bits are then
        // added, so 0444 becomes 0644 for a file and 0555 becomes 0755 for a folder; without write
        // access to a folder, the links queued for it couldn't be created.
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | userAccess);
        // libarchive's codes get lower as they get worse, so this lets warnings pass and stops at
        // real failures.
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return writeFailed(QStringLiteral("Couldn\u2019t write"), name);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            if (m_cancel.isCancelled())
                return fail(Failure::cancelled, DownloadErrors::cancelled());
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return fail(Failure::unreadable,
                            DownloadErrors::extractFailed(QStringLiteral("The archive is damaged: ")
                                                          + QString::fromUtf8(archive_error_string(reader.get()))
                                                          + QLatin1Char('.')));
            // Counted over the whole archive and tested before the block is written. With a cap of
            // 100 and two blocks of 60, the first is written and the second, making 120, is
            // refused; reaching exactly 100 is allowed.
            unpackedBytes += qint64(size);
            if (m_maxUnpackedBytes > 0 && unpackedBytes > m_maxUnpackedBytes)
                return fail(Failure::tooLarge, DownloadErrors::unpackedTooLarge(m_maxUnpackedBytes));
            // The disk writer answers a failed or short write with a warning, never with
            // a fatal result: anything but success leaves the file incomplete.
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return writeFailed(QStringLiteral("Couldn\u2019t write"), name);
        }
        // A warning at this point may concern no more than a time that couldn't be set, so it is
        // tolerated unless the error says that the drive or the quota is full.
        if (const int finished = archive_write_finish_entry(writer.get());
            finished < ARCHIVE_WARN || (finished == ARCHIVE_WARN && (archive_errno(writer.get()) == ENOSPC
                                                                     || archive_errno(writer.get()) == EDQUOT)))
            return writeFailed(QStringLiteral("Couldn\u2019t finish"), name);
    }
    if (status != ARCHIVE_EOF)
        return fail(Failure::unreadable,
                    DownloadErrors::extractFailed(QStringLiteral("The archive is damaged: ")
                                                  + QString::fromUtf8(archive_error_string(reader.get()))
                                                  + QLatin1Char('.')));
    // Closed explicitly because the deleter would discard the result. Closing also applies the
    // folder attributes that libarchive holds back until all entries are written.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return fail(Failure::writeFailed,
                    DownloadErrors::extractFailed(QString::fromUtf8(archive_error_string(writer.get()))));

    // Links last: no later entry can be written through them.
    for (const DeferredLink& link : links) {
        const QString folder = QFileInfo(link.path).path();
        // Links made earlier in this loop count as well: after a -> b, an entry a/c would land in
        // b and is refused. The check must precede mkpath, which would otherwise create folders
        // through such a link.
        if (!hasNoLinksOnTheWay(root, folder))
            return unsafe(link.entryName);
        if (!QDir().mkpath(folder))
            return fail(Failure::writeFailed, DownloadErrors::folderNotCreated(folder));
        const QByteArray linkPath = QFile::encodeName(link.path);
        struct stat existing {};
        // lstat looks at the link itself, where stat would follow it. What it finds was in the
        // destination before or was created as a parent folder of other entries; a folder is
        // refused, anything else is replaced.
        if (::lstat(linkPath.constData(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                return unsafe(link.entryName);
            ::unlink(linkPath.constData());
        }
        if (::symlink(QFile::encodeName(link.target).constData(), linkPath.constData()) != 0)
            return fail(Failure::writeFailed,
                        DownloadErrors::fileError(QStringLiteral("create the link"), link.path,
                                                  QString::fromLocal8Bit(std::strerror(errno))));
    }

    // The check on each entry can't cover an archive without entries, or one whose required name
    // is a file or a link. isDir() follows links, hence the separate isSymLink() test.
    if (!m_requiredTopLevel.isEmpty()) {
        const QFileInfo top(joined(root, {m_requiredTopLevel}));
        if (!top.isDir() || top.isSymLink())
            return fail(Failure::missingTopLevel,
                        DownloadErrors::extractFailed(QStringLiteral("The archive doesn\u2019t hold the folder \u201C")
                                                      + m_requiredTopLevel + QStringLiteral("\u201D.")));
    }
    return core::Done{};
}

} // namespace sculptory::storage
