/*
 * Does the file work of moving the engine folders, as steps the mover runs one after another:
 * preflight, beginJournal, stage, commit. Once the new root is saved, endJournal and then
 * removeOld follow; if saving fails, withdrawCommitted undoes the commit before the journal ends.
 * Stage records which folders it renamed and which it copied, and the undo and removal steps act
 * on that record. The journal lies in the source root for a process that ends midway:
 * recoverInterrupted then decides from what exists on disk, as the record in memory is gone.
 */
#include "storage/EngineMoveSteps.h"

#include "core/AtomicFile.h"
#include "core/FileCopy.h"
#include "core/WorkspaceConfig.h"
#include "storage/DiskUsage.h"
#include "storage/EngineLocationPlan.h"
#include "storage/VolumeQueries.h"
#include "storage/WorkspaceVolumeGuard.h"
#include "storage/detail/FileWalk.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::storage::EngineMoveSteps {

namespace {

using core::WorkspaceConfig;

// Progress reaches the GUI at most once per this many newly copied bytes.
constexpr std::int64_t kProgressStepBytes = 64'000'000;

const QStringList& engineFolders()
{
    return WorkspaceConfig::engineFolderNames();
}

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Gives ".X.moving" for "X". The staged copy sits beside its final name, so commit needs only a
// rename within one folder.
QString stagedName(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".moving");
}

// Uses lstat, so a link counts as an item even when its target is missing; such a link would still
// block a rename or a new folder of that name.
bool itemExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString systemError(const QString& action, const QString& path, int error)
{
    return QStringLiteral("Couldn\u2019t ") + action + QStringLiteral(" \u201C") + path + QStringLiteral("\u201D: ")
           + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

Failure removalFailure(const QString& path, const QString& description)
{
    return Failure::fileSystem(QStringLiteral("Couldn\u2019t remove \u201C") + path + QStringLiteral("\u201D: ")
                               + description + QLatin1Char('.'));
}

// Renames without any fallback to copying, so both paths must lie on one mount. The callers clear
// or check the target first, because rename cannot replace a folder that has something in it.
StepStatus renameItem(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Failure::fileSystem(systemError(QStringLiteral("move"), from, errno));
    return std::nullopt;
}

// Matches the "._" companion files that macOS writes on volumes without extended attributes.
// Copying, listing and the occupied check must all skip them, or a copy could differ from its
// source merely because the system added one.
bool isAppleDouble(const char* name)
{
    return name[0] == '.' && name[1] == '_';
}

// Copies one regular file with its permissions, then gives it the source's times. A failure
// names its real cause: a copy that runs out of room says "No space left on device".
StepStatus copyFile(const QByteArray& from, const QByteArray& to, const struct stat& info)
{
    if (const int error = core::FileCopy::copyFile(from, to, info.st_mode); error != 0)
        return Failure::fileSystem(QStringLiteral("Couldn\u2019t copy \u201C") + QFile::decodeName(from)
                                   + QStringLiteral("\u201D: ") + QString::fromLocal8Bit(std::strerror(error))
                                   + QLatin1Char('.'));
    // The order is fixed by utimensat: access time first, then modification time. This comes after
    // the copy because writing the data changes the modification time.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, 0);
    return std::nullopt;
}

// Relative path → size of every file below `folder` (−1 for a link; folders and "._" items
// left out), listed with the standard library's walk; the error when any folder below
// cannot be read to its end.
std::optional<std::map<QString, std::int64_t>> listedTree(const QString& folder, QString& problem)
{
    namespace fs = std::filesystem;
    std::map<QString, std::int64_t> items;
    const fs::path root(QFile::encodeName(WorkspaceConfig::standardizedPath(folder)).toStdString());
    std::error_code error;
    // With no options set, the walk does not enter linked folders and reports a folder it may not
    // read as an error instead of skipping it.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    const auto failed = [&](const fs::path& where) -> std::optional<std::map<QString, std::int64_t>> {
        problem = QStringLiteral("Couldn\u2019t read \u201C") + QFile::decodeName(QByteArray::fromStdString(where.string()))
               + QStringLiteral("\u201D: ") + QString::fromLocal8Bit(error.message()) + QLatin1Char('.');
        return std::nullopt;
    };
    if (error)
        return failed(root);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return failed(it->path());
        const std::string name = it->path().filename().string();
        if (name.size() >= 2 && name[0] == '.' && name[1] == '_') {
            // A folder named this way is left out with everything in it; `continue` alone would
            // skip the folder's entry but still walk its contents.
            it.disable_recursion_pending();
            continue;
        }
        // Asks about the item itself, not what it points to, so a link is listed as a link and a
        // broken one is no error.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return failed(it->path());
        const QString relative = QFile::decodeName(
            QByteArray::fromStdString(it->path().lexically_relative(root).string()));
        if (fs::is_symlink(status)) {
            // No real file has a size of -1, so a link replaced by a regular file shows up as a
            // difference.
            items[relative] = -1;
        } else if (fs::is_regular_file(status)) {
            items[relative] = static_cast<std::int64_t>(it->file_size(error));
            if (error)
                return failed(it->path());
        }
    }
    // A failed increment turns the iterator into the end iterator and so ends the loop. This check
    // tells a listing that broke off from a complete one.
    if (error)
        return failed(root);
    return items;
}

} // namespace

// A refusal is already a full sentence for the user and stands alone, while a system error gets a
// lead-in saying that the engines stayed in place.
QString Failure::moveFailedMessage() const
{
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("Move cancelled. The engines stay where they were.");
    case Kind::refused:
        return text;
    case Kind::fileSystem:
        return QStringLiteral("The move failed and the engines stay where they were. ") + text;
    }
    return text;
}

// Returns the bytes the engines take up, without the margin; the mover uses them as the total for
// its progress. The order of the checks decides which refusal the user sees: a destination equal
// to the source is reported as such, although its folders also hold files. The disk is not written
// to until the probe at the end, so the earlier refusals leave no folder behind.
std::variant<std::int64_t, Failure> preflight(const QString& source, const QString& destination, bool sameVolume,
                                              const PreflightEnvironment& environment,
                                              const std::atomic<bool>& cancelled)
{
    const auto evaluation = environment.pathPolicy.evaluate(destination);
    if (!evaluation.isAllowed)
        return Failure::refused(evaluation.message.value_or(QStringLiteral("That folder can't hold the engines.")));

    const QString from = WorkspaceConfig::standardizedPath(source);
    const QString to = WorkspaceConfig::standardizedPath(destination);

    QStringList occupied;
    for (const QString& name : engineFolders()) {
        if (containsFiles(child(to, name)))
            occupied << child(to, name);
    }

    std::int64_t needed = 0;
    for (const QString& name : engineFolders()) {
        if (cancelled.load())
            return Failure::cancelled();
        needed += DiskUsage::allocatedSize(child(from, name));
    }

    // The destination may not exist yet, so its nearest existing ancestor stands in for it when
    // asking for free space.
    const std::optional<std::int64_t> free =
        environment.freeSpace ? environment.freeSpace(VolumeQueries::existingAncestor(to)) : std::nullopt;

    if (from == to)
        return Failure::refused(EngineLocationPlan::Problem::alreadyThere().message());
    // The added slash keeps siblings apart: "/a/X2" starts with "/a/X" but is not below it.
    const auto isAtOrBelow = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    for (const QString& name : engineFolders()) {
        // Checked in both directions: the new root may not lie within a folder that is to be
        // moved, nor the old root within a folder the move would create or replace.
        if (isAtOrBelow(to, child(from, name)) || isAtOrBelow(from, child(to, name)))
            return Failure::refused(EngineLocationPlan::Problem::insideEngineFolders().message());
    }
    if (!occupied.isEmpty())
        return Failure::refused(EngineLocationPlan::Problem::occupied(occupied.first()).message());

    // Renames on one volume take no extra room, so space matters only for copies. When the free
    // space is unknown the move goes on, and a full drive then surfaces as a copy error.
    if (!sameVolume && free.has_value()) {
        const std::int64_t required = needed + kFreeSpaceMarginBytes;
        const std::int64_t available = free.value_or(0);
        if (available < required)
            return Failure::refused(EngineLocationPlan::Problem::notEnoughSpace(required, available).message());
    }

    // An empty mount point would take the engines onto the system disk.
    const core::Status mounted = WorkspaceVolumeGuard::checkDriveMounted(
        to, {environment.pathPolicy.environment().mountRoots, environment.isMountPoint});
    if (!mounted) {
        const auto drive = core::WorkspacePathPolicy::locateOnDrive(to, environment.pathPolicy.environment().mountRoots);
        return Failure::refused(QStringLiteral("\u201C") + (drive ? drive->components.first() : to)
                                + QStringLiteral("\u201D isn\u2019t connected right now. Reconnect the drive, then "
                                                 "move the engines again."));
    }

    const QString probe = child(to, QStringLiteral(".sculptory-write-probe"));
    // Creates the destination if needed. The mover notes beforehand whether it existed, so that a
    // cancelled move can take the empty folder away again.
    bool writable = QDir().mkpath(to);
    if (writable) {
        QFile file(probe);
        writable = file.open(QIODevice::WriteOnly);
    }
    // The file is closed at the end of the block above, before it is removed. A folder that allows
    // creating but not deleting is refused as well, since the later steps need both.
    writable = writable && QFile::remove(probe);
    if (!writable)
        return Failure::refused(QStringLiteral("Sculptory can't write to \u201C") + to + QStringLiteral("\u201D."));
    return needed;
}

// Folders alone do not count, so a tree of empty folders is free to use; the first real item ends
// the walk. An item whose details cannot be read counts as a file, so doubt leads to a refusal.
bool containsFiles(const QString& folder)
{
    bool found = false;
    detail::walkTree(
        QFile::encodeName(folder),
        [&found](const QByteArray&, const char* name, const struct stat* info) {
            if (isAppleDouble(name) || std::strcmp(name, ".DS_Store") == 0)
                return true;
            found = !info || !S_ISDIR(info->st_mode);
            return !found;
        },
        [](const char*) { return true; },
        [&found, root = QFile::encodeName(folder)](const QByteArray& unreadable, int error) {
            // What cannot be looked into may hold files; only a missing folder is empty.
            found = !(unreadable == root && (error == ENOENT || error == ENOTDIR));
            return !found;
        });
    return found;
}

// Fills `staged` as it goes, so after a failure or cancel at the third folder the caller still
// knows what to undo for the first two. On one volume a folder goes straight to its final name;
// otherwise it is copied under its staged name and the source stays untouched.
StepStatus stage(const QString& source, const QString& destination, bool sameVolume,
                 const std::function<void(std::int64_t)>& progress, const std::atomic<bool>& cancelled,
                 StagedFolders& staged)
{
    std::int64_t copied = 0;
    std::int64_t lastReported = 0;
    for (const QString& name : engineFolders()) {
        if (cancelled.load())
            return Failure::cancelled();
        const QString from = child(source, name);
        if (!itemExists(from))
            continue;

        if (sameVolume) {
            const QString target = child(destination, name);
            // Preflight found no files here, so this is at most a leftover such as empty folders.
            // It is cleared because rename fails on a folder that is not empty.
            if (itemExists(target)) {
                if (const auto failure = DiskUsage::removeItem(target))
                    return removalFailure(target, *failure);
            }
            if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0) {
                staged.renamed << name;
                continue;
            }
            // Two mounts of one device share an identity but refuse renames between them.
            if (errno != EXDEV)
                return Failure::fileSystem(systemError(QStringLiteral("move"), from, errno));
        }

        const QString target = child(destination, stagedName(name));
        if (itemExists(target)) {
            if (const auto failure = DiskUsage::removeItem(target))
                return removalFailure(target, *failure);
        }
        const auto countCopied = [&](std::int64_t bytes) {
            copied += bytes;
            // With reports 64 MB apart, totals of 60, 70 and 130 MB report only at 70, and the
            // next report is due from 134 MB.
            if (copied - lastReported >= kProgressStepBytes) {
                lastReported = copied;
                progress(copied);
            }
        };
        if (auto failure = copyTree(from, target, countCopied, cancelled))
            return failure;
        if (auto failure = verify(from, target))
            return failure;
        // Recorded only after the check has passed, because removeOld deletes the source of each
        // folder named here.
        staged.copied << name;
    }
    // Reports the remainder that never reached a full step. The count adds file sizes while the
    // expected total is allocated space, so the two can differ and the mover clamps the fraction.
    progress(copied);
    return std::nullopt;
}

StepStatus copyTree(const QString& from, const QString& to, const std::function<void(std::int64_t)>& copiedBytes,
                    const std::atomic<bool>& cancelled)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(to).toStdString(), error);
    if (error)
        return Failure::fileSystem(QStringLiteral("Couldn\u2019t create \u201C") + to + QStringLiteral("\u201D: ")
                                   + QString::fromLocal8Bit(error.message()) + QLatin1Char('.'));

    const QByteArray base = QFile::encodeName(WorkspaceConfig::standardizedPath(from));
    struct stat rootInfo {};
    // Opening fails if the path is itself a link or no folder. The details read here give the top
    // folder's mode and times, which the walk below does not deliver.
    const int rootFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0 || ::fstat(rootFd, &rootInfo) != 0) {
        if (rootFd >= 0)
            ::close(rootFd);
        return Failure::refused(QStringLiteral("Couldn't read \u201C") + from + QStringLiteral("\u201D."));
    }
    ::close(rootFd);

    const QByteArray targetBase = QFile::encodeName(to);
    // Folders get their own mode and times once everything inside them is written (writing
    // a file into a folder changes its times, and a read-only folder could not be filled).
    std::vector<std::pair<QByteArray, struct stat>> folders{{targetBase, rootInfo}};
    // Files with several names are copied once and linked under their other names.
    std::map<std::pair<dev_t, ino_t>, QByteArray> linkedFiles;
    // Shared by the walk's callbacks: each sets it before returning false to stop the walk, and it
    // alone tells afterwards whether the tree was copied in full.
    StepStatus failure;
    detail::walkTree(
        base,
        [&](const QByteArray& folder, const char* name, const struct stat* info) {
            if (cancelled.load()) {
                failure = Failure::cancelled();
                return false;
            }
            if (isAppleDouble(name))
                return true;
            const QByteArray item = folder + '/' + name;
            // Swaps the base for the target: with base "/a/X", the item "/a/X/m/f" leaves "/m/f",
            // which is appended to targetBase.
            const QByteArray target = targetBase + item.mid(base.size());
            if (!info) {
                failure = Failure::fileSystem(systemError(QStringLiteral("read"), QFile::decodeName(item), errno));
                return false;
            }
            if (S_ISLNK(info->st_mode)) {
                // Some file systems report a link size of 0, hence the PATH_MAX fallback. The
                // extra byte reveals a cut-off target: for size 12 the buffer is 13, and a length
                // of 13 means the link is longer than reported.
                QByteArray link(static_cast<qsizetype>(info->st_size > 0 ? info->st_size : PATH_MAX) + 1, '\0');
                const ssize_t length = ::readlink(item.constData(), link.data(), static_cast<size_t>(link.size()));
                if (length < 0 || length >= link.size()) {
                    failure = Failure::fileSystem(systemError(QStringLiteral("read"), QFile::decodeName(item), errno));
                    return false;
                }
                link.truncate(length);
                // The link text is copied as it stands, so a relative link keeps pointing to the
                // same place within the copied tree.
                if (::symlink(link.constData(), target.constData()) != 0) {
                    failure = Failure::fileSystem(
                        systemError(QStringLiteral("create"), QFile::decodeName(target), errno));
                    return false;
                }
            } else if (S_ISDIR(info->st_mode)) {
                // Owner access is added for the time of the copy: a 0555 folder is made as 0755 so
                // that it can be filled, and gets 0555 back at the end.
                if (::mkdir(target.constData(), (info->st_mode & 07777) | S_IRWXU) != 0 && errno != EEXIST) {
                    failure = Failure::fileSystem(
                        systemError(QStringLiteral("create"), QFile::decodeName(target), errno));
                    return false;
                }
                folders.emplace_back(target, *info);
            } else if (S_ISREG(info->st_mode)) {
                if (info->st_nlink > 1) {
                    // The device is part of the key because inode numbers are unique only within
                    // one device. The first name met is the one copied, and later names link to
                    // that copy.
                    const auto [known, isNew] = linkedFiles.try_emplace({info->st_dev, info->st_ino}, target);
                    if (!isNew) {
                        if (::link(known->second.constData(), target.constData()) != 0) {
                            failure = Failure::fileSystem(
                                systemError(QStringLiteral("create"), QFile::decodeName(target), errno));
                            return false;
                        }
                        // Bytes were counted with the first name, so further names of the same
                        // file add no progress.
                        return true;
                    }
                }
                if ((failure = copyFile(item, target, *info)))
                    return false;
                copiedBytes(info->st_size);
            }
            // Sockets, pipes and devices have no place in an engine folder and are not copied.
            return true;
        },
        [](const char* name) { return !isAppleDouble(name); },
        [&failure](const QByteArray& folder, int error) {
            // A folder left out here would be missing from the copy, and the source is
            // deleted after a successful move: nothing may be passed over.
            failure = Failure::fileSystem(systemError(QStringLiteral("read"), QFile::decodeName(folder), error));
            return false;
        });
    if (failure)
        return failure;

    // Deepest first: a folder's times are set after those of the folders inside it.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        // The results of both calls are ignored: a target file system without modes or times does
        // not fail the move.
        const auto& [path, info] = *it;
        ::chmod(path.constData(), info.st_mode & 07777);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return std::nullopt;
}

// Gives the same kind of map as listedTree, but passes no error callback and skips items without
// details, so it cannot tell an incomplete listing from a full one. That is why verify does not
// use it.
std::map<QString, std::int64_t> inventory(const QString& folder)
{
    std::map<QString, std::int64_t> items;
    const QByteArray base = QFile::encodeName(WorkspaceConfig::standardizedPath(folder));
    detail::walkTree(
        base,
        [&](const QByteArray& parent, const char* name, const struct stat* info) {
            if (isAppleDouble(name) || !info || S_ISDIR(info->st_mode))
                return true;
            const QString relative = QFile::decodeName((parent + '/' + name).mid(base.size() + 1));
            if (S_ISLNK(info->st_mode))
                items[relative] = -1;
            else if (S_ISREG(info->st_mode))
                items[relative] = info->st_size;
            return true;
        },
        [](const char* name) { return !isAppleDouble(name); });
    return items;
}

StepStatus verify(const QString& source, const QString& copy)
{
    // Checked with a walk of its own, so a folder the copy could not read fails here too
    // instead of being passed over by both.
    QString problem;
    const auto original = listedTree(source, problem);
    if (!original)
        return Failure::fileSystem(problem);
    const auto copied = listedTree(copy, problem);
    if (!copied)
        return Failure::fileSystem(problem);
    // Compares relative paths, file sizes and which paths are links. With {a: 10, b: -1}, a copy
    // lacking b or holding 9 bytes in a is rejected.
    if (*original == *copied)
        return std::nullopt;
    return Failure::refused(QStringLiteral("The copy of \u201C") + QFileInfo(source).fileName()
                            + QStringLiteral("\u201D didn't match the original, so nothing was changed."));
}

// Gives the staged copies their final names. Folders that were renamed in staging have no staged
// item and are passed over.
StepStatus commit(const QString& destination)
{
    for (const QString& name : engineFolders()) {
        const QString staged = child(destination, stagedName(name));
        if (!itemExists(staged))
            continue;
        const QString target = child(destination, name);
        if (itemExists(target)) {
            if (const auto failure = DiskUsage::removeItem(target))
                return removalFailure(target, *failure);
        }
        if (auto failure = renameItem(staged, target))
            return failure;
    }
    return std::nullopt;
}

void discardStaged(const QString& source, const QString& destination, const StagedFolders& staged)
{
    for (const QString& name : engineFolders()) {
        const QString copy = child(destination, stagedName(name));
        if (itemExists(copy))
            DiskUsage::removeItem(copy);
        // Moves a folder back only if this run renamed it, it is still at the destination and its
        // old place is free, so nothing at the source is overwritten.
        if (staged.renamed.contains(name) && itemExists(child(destination, name)) && !itemExists(child(source, name)))
            renameItem(child(destination, name), child(source, name));
    }
}

void withdrawCommitted(const QString& source, const QString& destination, const StagedFolders& staged)
{
    discardStaged(source, destination, staged);
    for (const QString& name : staged.copied) {
        // Deletes the committed copy only while the source folder still exists, so that the last
        // copy of an engine is never removed.
        if (itemExists(child(source, name)) && itemExists(child(destination, name)))
            DiskUsage::removeItem(child(destination, name));
    }
}

// Returns the paths that could not be removed, joined by commas, or nothing when all went. One
// failure does not stop the rest, and it is only a warning because the engines already run from
// the new root.
std::optional<QString> removeOld(const QString& source, const StagedFolders& staged)
{
    QStringList remaining;
    for (const QString& name : engineFolders()) {
        const QString old = child(source, name);
        if (!staged.copied.contains(name) || !itemExists(old))
            continue;
        // removeItem returns a text on failure, so a value here means the folder is still there.
        if (DiskUsage::removeItem(old))
            remaining << old;
    }
    if (remaining.isEmpty())
        return std::nullopt;
    return remaining.join(QStringLiteral(", "));
}

// Must succeed before the first folder is touched, since a later recovery knows the destination
// only from this record. The file lies beside the engine folders, not inside them, so it stays at
// the source when they are renamed away.
StepStatus beginJournal(const QString& source, const QString& destination)
{
    const nlohmann::json record = {{"destination", QFile::encodeName(destination).toStdString()}};
    QString error;
    if (!core::AtomicFile::write(child(source, QLatin1String(kJournalFileName)),
                                 QByteArray::fromStdString(record.dump(2)), &error))
        return Failure::fileSystem(error);
    return std::nullopt;
}

// Marks the move as settled. After a successful save it must run before removeOld: with the
// journal still there and a source folder already deleted, recovery would move the new copy back.
void endJournal(const QString& source)
{
    QFile::remove(child(source, QLatin1String(kJournalFileName)));
}

// Returns true when a journal was found, even one it could not use, and false when there was none
// to open. It relies on preflight having found no files in the destination's engine folders, so
// whatever stands there now came from the interrupted move.
bool recoverInterrupted(const QString& source)
{
    QFile file(child(source, QLatin1String(kJournalFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Parsing without exceptions turns broken text into a discarded value, which is no object and
    // so takes the branch that drops the journal.
    const nlohmann::json record = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    const auto destinationField = record.is_object() ? record.find("destination") : record.end();
    if (destinationField == record.end() || !destinationField->is_string()) {
        endJournal(source);
        return true;
    }
    const QString destination =
        WorkspaceConfig::standardizedPath(QFile::decodeName(QByteArray::fromStdString(destinationField->get<std::string>())));
    const QString from = WorkspaceConfig::standardizedPath(source);
    // With equal paths the loop below would find each folder both as original and as moved, and
    // delete the only copy.
    if (destination == from) {
        endJournal(source);
        return true;
    }
    for (const QString& name : engineFolders()) {
        const QString staged = child(destination, stagedName(name));
        if (itemExists(staged))
            DiskUsage::removeItem(staged);
        const QString original = child(from, name);
        const QString moved = child(destination, name);
        if (!itemExists(moved))
            continue;
        if (!itemExists(original)) {
            // Renamed away on one volume: rename it back.
            if (renameItem(moved, original))
                qWarning("Sculptory: could not return %s to %s", qPrintable(moved), qPrintable(original));
        } else {
            // Copied and committed, but the new place was never saved: the source is whole.
            DiskUsage::removeItem(moved);
        }
    }
    endJournal(source);
    return true;
}

} // namespace sculptory::storage::EngineMoveSteps
