/*
 * Finds the model inside a zip project archive and copies it out, in two passes over the file. The
 * first pass reads headers and the manifest and settles on a name; the second opens the archive
 * afresh, looks for that name and streams its data to disk. Both passes filter entries through the
 * same name check, so a name chosen in the first is matched on equal terms in the second. Failures
 * travel as a sentence in a string, which stays empty while nothing has gone wrong.
 */
#include "ProjectArchiveModel.h"

#include "core/Formatting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace sculptory::thumbnails {

namespace {

const QString kManifestName = QStringLiteral("project.json");
// A manifest is a job record of a few kilobytes; anything far larger is not one.
constexpr std::int64_t kMaximumManifestBytes = std::int64_t(1) << 20;

// Frees the libarchive handle on every way out, the many early refusals included.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

QString quoted(const QString& path)
{
    return QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
}

// The error text belongs to the reader, so this must run before the reader is freed. Both values
// go into one arg call, so a file name that itself contains “%2” is not substituted again.
QString unreadable(const QString& archivePath, archive* reader)
{
    return QStringLiteral("%1 can't be read as a project archive: %2.")
        .arg(quoted(archivePath), QString::fromLocal8Bit(archive_error_string(reader)));
}

Reader openArchive(const QString& path, QString& refusal)
{
    Reader reader(archive_read_new());
    // Only zip is enabled; libarchive does not recognise other containers and reports an error for
    // them.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        refusal = unreadable(path, reader.get());
        return nullptr;
    }
    return reader;
}

// The entry's name when it is a regular file at the archive's top level, else nothing.
std::optional<QString> topLevelFileName(archive_entry* entry)
{
    if (archive_entry_filetype(entry) != AE_IFREG)
        return std::nullopt;
    // The UTF-8 name is null when the stored one cannot be converted; the raw bytes are then
    // decoded as a local file name.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const QString name = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
    // The name is later joined to the target folder, so whatever could lead out of it is dropped:
    // “models/a.glb” and “..” both give nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

bool hasSuffix(const QString& name, const char* suffix)
{
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The model file name the manifest's job record gives: its GLB, else its USDZ (stored as
// plain file names by the project export).
std::optional<QString> manifestModelName(const QByteArray& manifest)
{
    // Broken JSON or a missing “job” becomes an empty object here, so a bad manifest ends as no
    // name rather than as an error.
    const QJsonObject job = QJsonDocument::fromJson(manifest).object().value(QStringLiteral("job")).toObject();
    for (const char* key : {"glbPath", "usdzPath"}) {
        const QString name = job.value(QLatin1String(key)).toString();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

// First pass over the headers: the name of the model to take.
std::optional<QString> chooseModel(const QString& archivePath, QString& refusal)
{
    const Reader reader = openArchive(archivePath, refusal);
    if (!reader)
        return std::nullopt;
    std::optional<QString> fromManifest;
    // The manifest may come before or after the model it names, so the names seen are kept and
    // compared once the pass is over.
    QStringList names;
    std::optional<QString> firstGlb;
    std::optional<QString> firstUsdz;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const std::optional<QString> name = topLevelFileName(entry);
        // The size is tested before the buffer is allocated from it. A larger “project.json” is
        // treated as an ordinary entry.
        if (name && *name == kManifestName && archive_entry_size(entry) <= kMaximumManifestBytes) {
            QByteArray manifest(qsizetype(archive_entry_size(entry)), Qt::Uninitialized);
            if (archive_read_data(reader.get(), manifest.data(), size_t(manifest.size())) == manifest.size())
                fromManifest = manifestModelName(manifest);
            continue;
        }
        if (name)
            names.append(*name);
        if (name && !firstGlb && hasSuffix(*name, ".glb"))
            firstGlb = name;
        else if (name && !firstUsdz && hasSuffix(*name, ".usdz"))
            firstUsdz = name;
    }
    // End of archive is the one good way out of the loop; any other status, a libarchive warning
    // included, refuses the whole archive.
    if (status != ARCHIVE_EOF) {
        refusal = unreadable(archivePath, reader.get());
        return std::nullopt;
    }
    // The manifest counts only if its name was met as a top-level file. If it names “b.glb” and
    // the archive holds just “a.glb”, the choice falls to “a.glb”.
    if (fromManifest && names.contains(*fromManifest))
        return fromManifest;
    // A GLB wins even when a USDZ comes earlier in the archive.
    return firstGlb ? firstGlb : firstUsdz;
}

} // namespace

bool isProjectArchive(const QString& path)
{
    return path.endsWith(QLatin1String(".sculptory"), Qt::CaseInsensitive);
}

std::optional<QString> extractModel(const QString& archivePath, const QString& folder, std::int64_t maximumBytes,
                                    QString* refusal)
{
    QString why;
    const auto refuse = [&](const QString& sentence) -> std::optional<QString> {
        if (refusal)
            *refusal = sentence;
        return std::nullopt;
    };
    const QString noModel = quoted(archivePath) + QStringLiteral(" holds no model to draw.");
    const std::optional<QString> model = chooseModel(archivePath, why);
    // An empty `why` means the pass ran to its end, so a missing model is then a matter of
    // content, not of a failed read.
    if (!why.isEmpty())
        return refuse(why);
    // The suffix is tested again because a name from the manifest was taken without regard to it.
    if (!model || !(hasSuffix(*model, ".glb") || hasSuffix(*model, ".usdz")))
        return refuse(noModel);
    // The first reader has already moved past the entry and reads forward only, hence a new one.
    const Reader reader = openArchive(archivePath, why);
    if (!reader)
        return refuse(why);
    const QString cannotUnpack = QStringLiteral("The model in %1 can't be unpacked: %2.");
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        // `model` holds a name by now, so an entry the name check turned down, which gives
        // nothing, never equals it. With duplicate names the first entry is taken.
        if (topLevelFileName(entry) != model)
            continue;
        const QString tooLarge = QStringLiteral("The model in %1 is larger than the %2 a thumbnail reads.")
                                     .arg(quoted(archivePath), core::formatByteCount(maximumBytes));
        if (archive_entry_size(entry) > maximumBytes)
            return refuse(tooLarge);
        const QString target = QDir(folder).filePath(*model);
        QFile file(target);
        // NewOnly makes the open fail if the name already exists, so no existing file is
        // overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return refuse(cannotUnpack.arg(quoted(archivePath), file.errorString()));
        // The declared size is checked above; the data is counted too, so an entry that
        // holds more than it declares stops at the same limit.
        std::int64_t written = 0;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (read == 0)
                break;
            if (read < 0)
                return refuse(cannotUnpack.arg(quoted(archivePath), QString::fromLocal8Bit(archive_error_string(reader.get()))));
            written += read;
            // Counting before writing keeps the file within the limit: at 100000 bytes, a first
            // full block of 65536 is written and a second, making 131072, is refused. The part
            // already written stays in `folder` for the caller to remove.
            if (written > maximumBytes)
                return refuse(tooLarge);
            if (file.write(buffer, read) != read)
                return refuse(cannotUnpack.arg(quoted(archivePath), file.errorString()));
        }
        return target;
    }
    return refuse(noModel);
}

} // namespace sculptory::thumbnails
