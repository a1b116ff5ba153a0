#include "export/ProjectArchive.h"

#include "export/ExportError.h"
#include "export/ExportLeftovers.h"
#include "export/ModelImporter.h"

#include "core/ExistingFolder.h"
#include "core/FileCopy.h"
#include "core/Formatting.h"
#include "core/PathSafety.h"

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::exporting::ProjectArchive {

namespace {

constexpr int kFormatVersion = 1;
const QString kManifestName = QStringLiteral("project.json");

struct ReaderDeleter { void operator()(archive* a) const { archive_read_free(a); } };
struct WriterDeleter { void operator()(archive* a) const { archive_write_free(a); } };
struct EntryDeleter { void operator()(archive_entry* e) const { archive_entry_free(e); } };

core::AppError importFailed(const QString& explanation)
{
    return core::AppError(QStringLiteral("Import failed"), explanation,
                          QStringLiteral("Make sure the file is a Sculptory project and the workspace drive is writable, then open it again."),
                          {core::AppError::FollowUp::openLogs});
}

// "The project file could not be written", ended by the system's reason when there is one
// ("No space left on device").
core::AppError writeFailed(int error)
{
    if (error == 0)
        return exportFailed(writeFailedText());
    QString explanation = writeFailedText();
    explanation.chop(1);
    return exportFailed(explanation + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))
                        + QLatin1Char('.'));
}

// The job fields that name files in the job folder.
using PathField = std::optional<QString> core::GenerationJob::*;
constexpr PathField kPathFields[] = {
    &core::GenerationJob::inputImagePath, &core::GenerationJob::preparedImagePath, &core::GenerationJob::glbPath,
    &core::GenerationJob::usdzPath,       &core::GenerationJob::previewImagePath,  &core::GenerationJob::optimizedModelPath,
};

QByteArray manifestBytes(const core::GenerationJob& job)
{
    core::GenerationJob stored = job;
    stored.jobFolderPath.clear();
    for (PathField field : kPathFields)
        if (stored.*field)
            stored.*field = QFileInfo(*(stored.*field)).fileName();
    const QString version = QCoreApplication::applicationVersion();
    nlohmann::json manifest = {
        {"formatVersion", kFormatVersion},
        {"appVersion", (version.isEmpty() ? QStringLiteral("0") : version).toStdString()},
        {"job", stored.toJson()},
    };
    return QByteArray::fromStdString(manifest.dump(2));
}

// Removes a folder tree on every path out of a scope.
struct FolderGuard {
    QString path;
    ~FolderGuard()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

core::Status addEntry(archive* writer, const QString& name, const QByteArray* bytes, const QString& filePath)
{
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
    QFile file(filePath);
    if (bytes) {
        archive_entry_set_size(entry.get(), bytes->size());
    } else {
        if (!file.open(QIODevice::ReadOnly))
            return core::Done{}; // an unreadable file is left out, as a failed copy would be
        archive_entry_set_size(entry.get(), file.size());
    }
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        return writeFailed(archive_errno(writer));
    if (bytes) {
        if (archive_write_data(writer, bytes->constData(), size_t(bytes->size())) < 0)
            return writeFailed(archive_errno(writer));
        return core::Done{};
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return exportFailed(writeFailedText());
        if (read == 0)
            break;
        if (archive_write_data(writer, block.constData(), size_t(read)) < 0)
            return writeFailed(archive_errno(writer));
    }
    return core::Done{};
}

enum class Extracted { done, failed, pastDeclaredSize };

// Writes one regular file of the archive below `root`, refusing to follow or replace
// anything already there, and stopping at more bytes than the entry declares.
Extracted extractFile(archive* reader, const QString& path, std::int64_t declared, std::int64_t& total)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Extracted::failed;
    // The room for the declared size is taken at once: the file system places it in one go
    // rather than block by block as the writes come. The size stays 0 until bytes arrive, and
    // an entry that ends short of its declaration fails, so nothing preallocated is kept.
    // Where the file system cannot preallocate, the writes take their room as usual.
    if (declared > 0)
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(declared));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    std::int64_t written = 0;
    Extracted outcome = Extracted::done;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        // A warning here is a damaged entry: a CRC or a size that does not match its header.
        if (status != ARCHIVE_OK) {
            outcome = Extracted::failed;
            break;
        }
        // Sizes are checked on what really comes out, not only on what the entry declares.
        written += std::int64_t(size);
        total += std::int64_t(size);
        if (written > declared) {
            outcome = Extracted::pastDeclaredSize;
            break;
        }
        if (written > kMaxEntryBytes || total > kMaxTotalBytes || ::pwrite(fd, block, size, off_t(offset)) != ssize_t(size)) {
            outcome = Extracted::failed;
            break;
        }
    }
    if (::close(fd) != 0 && outcome == Extracted::done)
        outcome = Extracted::failed;
    return outcome;
}

// Large reads: a few hundred calls for a project of hundreds of megabytes rather than
// thousands.
constexpr std::size_t kReadBlockBytes = std::size_t(1) << 20;

std::unique_ptr<archive, ReaderDeleter> openZip(const QString& archivePath)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockBytes) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

QString entryName(archive_entry* entry)
{
    const char* rawName = archive_entry_pathname_utf8(entry);
    if (!rawName)
        rawName = archive_entry_pathname(entry);
    return QString::fromUtf8(rawName ? rawName : "");
}

bool isMacResourceFolder(const QString& name)
{
    return name.startsWith(QLatin1String("__MACOSX/")) || name == QLatin1String("__MACOSX");
}

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// What the headers of the archive say, read before anything is unpacked.
struct Survey {
    bool readable = true;
    QString refusal;            // the first reason to refuse the archive; empty when none
    std::int64_t declared = 0;  // the files' declared sizes together
};

// Reads every header of the archive (no data is unpacked) and finds the first entry that
// makes it unsafe to open, judged against `root`, the folder it would unpack into.
Survey survey(const QString& archivePath, const QString& root)
{
    Survey result;
    const auto reader = openZip(archivePath);
    if (!reader) {
        result.readable = false;
        return result;
    }
    const std::int64_t archiveBytes = QFileInfo(archivePath).size();
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return result;
        if (status < ARCHIVE_WARN) {
            result.readable = false;
            return result;
        }
        const QString name = entryName(entry);
        if (isMacResourceFolder(name))
            continue;
        if (!core::PathSafety::joinInside(root, name)) {
            result.refusal = QStringLiteral("a file would land outside the project (%1)").arg(quoted(name));
            return result;
        }
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
            result.refusal = QStringLiteral("%1 is a link").arg(quoted(name));
            return result;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR)
            continue;
        if (type != AE_IFREG) {
            result.refusal = QStringLiteral("%1 is a device, a pipe or a socket, not a file").arg(quoted(name));
            return result;
        }
        if (!archive_entry_size_is_set(entry)) {
            result.refusal = QStringLiteral("%1 does not declare its size").arg(quoted(name));
            return result;
        }
        const std::int64_t size = archive_entry_size(entry);
        if (size > kMaxEntryBytes) {
            result.refusal = QStringLiteral("an entry claims %1 (%2), more than the %3 a project file may hold")
                                 .arg(core::formatByteCount(size), quoted(name), core::formatByteCount(kMaxEntryBytes));
            return result;
        }
        if (size >= kRatioCheckedFrom && size / kMaxCompressionRatio > archiveBytes) {
            result.refusal = QStringLiteral("an entry claims %1 (%2) in a file of %3, packed more than %4 to one")
                                 .arg(core::formatByteCount(size), quoted(name), core::formatByteCount(archiveBytes))
                                 .arg(kMaxCompressionRatio);
            return result;
        }
        result.declared += size;
        if (result.declared > kMaxTotalBytes) {
            result.refusal = QStringLiteral("its files claim more than %1 together").arg(core::formatByteCount(kMaxTotalBytes));
            return result;
        }
    }
}

// `path`, or its nearest parent that exists.
QString existingAncestor(QString path)
{
    while (!QFileInfo::exists(path) && QFileInfo(path).path() != path)
        path = QFileInfo(path).path();
    return path;
}

// The unpacked files need `declared` bytes in the temporary folder and as much again in the
// jobs folder; on one drive they are moved into the job folder, not copied, so `declared`
// once is enough. Empty, or the sentence for the folder short of room.
QString spaceProblem(std::int64_t declared, const QString& unpackRoot, const QString& jobsRoot)
{
    const QString jobsExisting = existingAncestor(jobsRoot);
    const QStorageInfo temporary(unpackRoot);
    const QStorageInfo jobs(jobsExisting);
    struct stat temporaryInfo {}, jobsInfo {};
    const bool oneDrive = ::stat(QFile::encodeName(unpackRoot).constData(), &temporaryInfo) == 0
                          && ::stat(QFile::encodeName(jobsExisting).constData(), &jobsInfo) == 0
                          && temporaryInfo.st_dev == jobsInfo.st_dev;
    if (temporary.isValid() && temporary.bytesAvailable() < declared)
        return notEnoughSpaceText(QStringLiteral("the temporary folder"), declared, temporary.bytesAvailable());
    if (!oneDrive && jobs.isValid() && jobs.bytesAvailable() < declared)
        return notEnoughSpaceText(QStringLiteral("the workspace"), declared, jobs.bytesAvailable());
    return {};
}

// Unpacks `archivePath` into the empty folder `root`: regular files and folders only, each
// inside `root`, none larger than it declares. `survey` has passed it; what is checked again
// here guards against an archive changed meanwhile. Empty, or why the import fails.
QString unpack(const QString& archivePath, const QString& root)
{
    const auto reader = openZip(archivePath);
    if (!reader)
        return readFailedText();
    std::int64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status < ARCHIVE_WARN)
            return readFailedText();
        const QString name = entryName(entry);
        if (isMacResourceFolder(name)) {
            archive_read_data_skip(reader.get());
            continue;
        }
        const auto target = core::PathSafety::joinInside(root, name);
        if (!target || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return readFailedText();
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(*target) || !core::PathSafety::isStrictlyInside(root, *target))
                return readFailedText();
            continue;
        }
        if (type != AE_IFREG)
            return readFailedText(); // links, devices, pipes and sockets
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) > kMaxEntryBytes)
            return readFailedText();
        const QString parent = QFileInfo(*target).path();
        if (!QDir().mkpath(parent) || !core::PathSafety::isStrictlyInside(root, *target))
            return readFailedText();
        const std::int64_t declared = archive_entry_size(entry);
        switch (extractFile(reader.get(), *target, declared, total)) {
        case Extracted::done:
            break;
        case Extracted::failed:
            return readFailedText();
        case Extracted::pastDeclaredSize:
            return unsafeText(QStringLiteral("%1 holds more than the %2 it declares")
                                  .arg(quoted(name), core::formatByteCount(declared)));
        }
    }
}

// project.json directly in `root`, else the first one met walking down (in name order).
std::optional<QString> locateManifest(const QString& root)
{
    const QString direct = QDir(root).filePath(kManifestName);
    if (QFileInfo(direct).isFile())
        return direct;
    QStringList found;
    QDirIterator it(root, {kManifestName}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    if (found.isEmpty())
        return std::nullopt;
    found.sort();
    return found.first();
}

core::Result<core::GenerationJob> readManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (16 << 20))
        return importFailed(damagedManifestText());
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object())
        return importFailed(damagedManifestText());
    const auto version = json.find("formatVersion");
    if (version == json.end() || !version->is_number_integer())
        return importFailed(damagedManifestText());
    if (version->get<std::int64_t>() > kFormatVersion)
        return importFailed(newerVersionText());
    const auto appVersion = json.find("appVersion");
    const auto record = json.find("job");
    if (appVersion == json.end() || !appVersion->is_string() || record == json.end())
        return importFailed(damagedManifestText());
    auto job = core::GenerationJob::fromJson(*record);
    if (!job)
        return importFailed(damagedManifestText());
    return *job;
}

// "“<name>” couldn't be copied into the workspace: <the system's reason>."
QString notCopied(const QString& from, int error)
{
    return QStringLiteral("\u201C%1\u201D couldn't be copied into the workspace: %2.")
        .arg(QFileInfo(from).fileName(), QString::fromLocal8Bit(std::strerror(error)));
}

// Copies a file, or a folder with everything in it, from the unpacked project into the job
// folder; links and special files are left out. Empty, or the sentence that says which item
// could not be copied and the system's reason ("No space left on device").
QString copyInto(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failed = [&](int error) { return notCopied(from, error); };
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return failed(errno);
    if (S_ISREG(info.st_mode)) {
        const int error = core::FileCopy::copyFile(source, target, info.st_mode);
        return error == 0 ? QString() : failed(error);
    }
    if (!S_ISDIR(info.st_mode))
        return {};
    if (::mkdir(target.constData(), 0755) != 0)
        return failed(errno);
    const QDir folder(from);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (QString problem = copyInto(folder.filePath(name), QDir(to).filePath(name)); !problem.isEmpty())
            return problem;
    }
    return {};
}

// Moves a file or a folder of the unpacked project into the job folder. On one drive it is
// renamed: nothing is written again, and the unpack folder has nothing left to remove.
// Across drives it is copied (copyInto). Whatever is at `to` is never replaced. Empty, or
// the sentence copyInto gives.
QString moveInto(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return {};
    // EXDEV: another drive; EINVAL: a file system that cannot rename without replacing.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return notCopied(from, errno);
    return copyInto(from, to);
}

} // namespace

QString missingFilesText() { return QStringLiteral("The project's files are missing from the workspace."); }
QString writeFailedText() { return QStringLiteral("The project file could not be written."); }
QString readFailedText() { return QStringLiteral("The project file could not be read."); }
QString noProjectDataText() { return QStringLiteral("This does not look like a Sculptory project. The project data is missing."); }
QString newerVersionText()
{
    return QStringLiteral("This Sculptory project was made by a newer version and cannot be opened. Update Sculptory and try again.");
}
QString damagedManifestText() { return QStringLiteral("This Sculptory project is damaged: its project data cannot be read."); }
QString noModelText() { return QStringLiteral("This project has no 3D model to open."); }
QString unsafeText(const QString& reason)
{
    return QStringLiteral("This project file is not safe to open: ") + reason + QLatin1Char('.');
}
QString notEnoughSpaceText(const QString& where, std::int64_t needed, std::int64_t available)
{
    return QStringLiteral("This project needs %1 in %2, which has %3 free.")
        .arg(core::formatByteCount(needed), where, core::formatByteCount(available));
}

bool isSkipped(const QString& name, bool importing)
{
    if (name == QLatin1String("events.jsonl") || name == QLatin1String("logs.txt") || name == QLatin1String(".DS_Store"))
        return true;
    if (name.startsWith(QLatin1String("._")) || name.startsWith(QLatin1String("preview_orbit"))
        || name.startsWith(QLatin1String("preview_turn")))
        return true;
    return importing && name == kManifestName;
}

core::Status exportProject(const core::GenerationJob& job, const QString& destination)
{
    const QDir folder(job.jobFolderPath);
    if (job.jobFolderPath.isEmpty() || !folder.exists())
        return exportFailed(missingFilesText());

    const QFileInfo target(destination);
    const QString temporary = ExportLeftovers::partialPathFor(destination);
    struct TemporaryFile {
        QString path;
        ~TemporaryFile() { if (!path.isEmpty()) QFile::remove(path); }
    } cleanup{temporary};

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(temporary).constData()) != ARCHIVE_OK)
        return writeFailed(archive_errno(writer.get()));

    const QByteArray manifest = manifestBytes(job);
    if (auto status = addEntry(writer.get(), kManifestName, &manifest, {}); !status)
        return status;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        // Top-level files only; the manifest is written by us, never taken from the folder.
        if (isSkipped(name, true) || QFileInfo(folder.filePath(name)).isSymLink())
            continue;
        if (auto status = addEntry(writer.get(), name, nullptr, folder.filePath(name)); !status)
            return status;
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return writeFailed(archive_errno(writer.get()));
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return writeFailed(errno);
    cleanup.path.clear();
    return core::Done{};
}

core::Result<core::GenerationJob> importProject(const QString& archivePath, const QString& jobsRoot, const QDateTime& now)
{
    const QString unpackRoot =
        QDir(QDir::tempPath()).filePath(QLatin1String(kUnpackFolderPrefix) + QString::number(::getpid()) + QLatin1Char('-')
                                        + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(unpackRoot))
        return importFailed(readFailedText());
    const std::optional<QString> unpackFolder = core::ExistingFolder::canonical(unpackRoot);
    if (!unpackFolder)
        return importFailed(readFailedText());
    FolderGuard unpacked{*unpackFolder};
    const Survey surveyed = survey(archivePath, unpacked.path);
    if (!surveyed.readable)
        return importFailed(readFailedText());
    if (!surveyed.refusal.isEmpty())
        return importFailed(unsafeText(surveyed.refusal));
    if (const QString problem = spaceProblem(surveyed.declared, unpacked.path, jobsRoot); !problem.isEmpty())
        return importFailed(problem);
    if (const QString problem = unpack(archivePath, unpacked.path); !problem.isEmpty())
        return importFailed(problem);

    const auto manifestPath = locateManifest(unpacked.path);
    if (!manifestPath)
        return importFailed(noProjectDataText());
    auto manifest = readManifest(*manifestPath);
    if (!manifest)
        return manifest.error();

    auto folderName = ModelImporter::createImportFolder(jobsRoot, now);
    if (!folderName)
        return folderName.error();
    const QDir projectFolder = QFileInfo(*manifestPath).absoluteDir();
    const QDir jobFolder(QDir(jobsRoot).filePath(folderName.value()));
    FolderGuard unfinished{jobFolder.absolutePath()};

    for (const QString& name : projectFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isSkipped(name, true) || name == QLatin1String(ModelImporter::kUnfinishedMarker))
            continue;
        if (const QString problem = moveInto(projectFolder.filePath(name), jobFolder.filePath(name)); !problem.isEmpty())
            return importFailed(problem);
    }

    core::GenerationJob job = manifest.value();
    job.id = folderName.value();
    job.jobFolderPath = jobFolder.absolutePath();
    job.createdAt = now;
    job.status = core::JobStatus::completed;
    job.errorMessage.reset();
    for (PathField field : kPathFields) {
        const std::optional<QString> stored = job.*field;
        job.*field = std::nullopt;
        // A stored name is one file name in the new folder, never a path.
        if (stored && core::PathSafety::isSingleComponent(*stored) && QFileInfo(jobFolder.filePath(*stored)).isFile())
            job.*field = jobFolder.filePath(*stored);
    }
    if (!job.glbPath && !job.usdzPath)
        return importFailed(noModelText());
    ModelImporter::markFinished(job.jobFolderPath);
    unfinished.path.clear();
    return job;
}

QString suggestedFileName(const core::GenerationJob& job)
{
    QString name = job.name.isEmpty() ? QStringLiteral("Project") : job.name;
    for (const QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('\n'), QLatin1Char('\r'), QLatin1Char('\t')})
        name.replace(c, QLatin1Char(' '));
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name[start] == QLatin1Char(' ') || name[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (name[end - 1] == QLatin1Char(' ') || name[end - 1] == QLatin1Char('\t')))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        name = QStringLiteral("Project");
    return name + QStringLiteral(".sculptory");
}

} // namespace sculptory::exporting::ProjectArchive
