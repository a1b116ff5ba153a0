/*
 * Treats the version folders on disk as the only record of a job's derived models: each call reads
 * them afresh and nothing is cached in between. Listing looks for the model file in each folder,
 * adds what the optional record supplies, and fills in the url that deletion later works from.
 * Numbering scans the same area for names with a given prefix; creating a folder takes that scan
 * as a starting guess and lets the file system settle who gets the number.
 */
#include "mesh/ModelVersions.h"

#include "core/Formatting.h"
#include "core/GenerationJob.h"
#include "mesh/OptimizationMetadata.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sculptory::mesh {

namespace {

// The number after `prefix` in `name`: an optional sign and decimal digits, nothing else.
std::optional<std::int64_t> numberAfter(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(name).mid(prefix.size());
    const QStringView digits = rest.startsWith(u'+') || rest.startsWith(u'-') ? rest.mid(1) : rest;
    // A bare sign leaves no digits, and all_of accepts an empty range, hence the separate test.
    // Checking each character also keeps out the surrounding spaces that toLongLong would accept.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // Digits that overflow 64 bits pass the check above but fail here, so such a name counts as
    // having no number.
    const qlonglong number = rest.toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

// Starts at 0, so negative numbers never win and a missing or empty folder gives 0. With "edit_2",
// "edit_7" and "edit_x" the answer for "edit_" is 7; the gap is not reused.
std::int64_t largestNumber(const QString& versionsFolder, const QString& prefix)
{
    std::int64_t largest = 0;
    // Plain files and hidden entries count too, since anything that already bears a name blocks a
    // new folder of that name.
    const QStringList names = QDir(versionsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (const auto number = numberAfter(name, prefix))
            largest = std::max(largest, *number);
    return largest;
}

// "Web/App" for "web/app", "Balanced" for "balanced": each word's first letter upper case,
// the rest lower case.
QString capitalized(const QString& text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            // Any character that is neither letter nor digit starts a new word, so both parts of
            // "web/app" get a capital.
            wordStart = true;
        }
    }
    return out;
}

} // namespace

// 999 triangles read "999 tris" and 12345 read "12.3k tris". When nothing is known the result is
// an empty string.
QString ModelVersion::detail() const
{
    QStringList parts;
    if (triangles) {
        if (*triangles < 1000)
            parts.append(QString::number(*triangles) + QStringLiteral(" tris"));
        else
            parts.append(QString::asprintf("%.1fk tris", double(*triangles) / 1000.0));
    }
    if (bytes)
        parts.append(core::formatByteCount(*bytes));
    if (quality && !quality->isEmpty() && *quality != QLatin1String("custom") && *quality != QLatin1String("crop"))
        parts.append(capitalized(*quality));
    return parts.join(QStringLiteral(" \u00B7 "));
}

namespace ModelVersions {

QString versionsFolder(const QString& jobFolderPath) { return QDir(jobFolderPath).filePath(QStringLiteral("optimized")); }

// Numbered versions of one kind share a title, so only folderName tells "simplified_1" from
// "simplified_2".
QString title(const QString& folderName)
{
    if (folderName.startsWith(QLatin1String("retopo_")))
        return QStringLiteral("Retopology (quads)");
    if (folderName.startsWith(QLatin1String("edit_")))
        return QStringLiteral("Edit (cropped)");
    if (folderName.startsWith(QLatin1String("simplified_")))
        return QStringLiteral("Simplified");
    if (folderName == QLatin1String("web_app"))
        return QStringLiteral("Web/App");
    if (folderName == QLatin1String("ar_usdz"))
        return QStringLiteral("AR/USDZ");
    if (folderName == QLatin1String("high_quality"))
        return QStringLiteral("High Quality");
    return folderName;
}

std::vector<ModelVersion> list(const core::GenerationJob& job)
{
    const QDir area(versionsFolder(job.jobFolderPath));
    // An empty job path would make the area a relative "optimized" under the working directory, so
    // it is ruled out here.
    if (job.jobFolderPath.isEmpty() || !area.exists())
        return {};
    struct Dated {
        ModelVersion version;
        QDateTime modified;
    };
    std::vector<Dated> found;
    // Hidden entries are not asked for, which keeps dot-named temporary folders out. The name
    // order matters for the sort below.
    for (const QFileInfo& entry : area.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folderName = entry.fileName();
        const QFileInfo model(QDir(entry.filePath()).filePath(QLatin1String(kModelFileName)));
        if (!entry.isDir() || !model.isFile())
            continue;
        ModelVersion version;
        version.folderName = folderName;
        version.title = title(folderName);
        version.url = model.absoluteFilePath();
        version.bytes = model.size();
        // The record only adds details; a version without a readable one is still listed.
        if (const auto record = OptimizationMetadata::read(QDir(entry.filePath()).filePath(QLatin1String(kMetadataFileName)))) {
            version.triangles = record->optimized_polygon_count;
            version.quality = record->quality;
        }
        const QDateTime modified = entry.lastModified();
        // A folder with no valid time gets a date some 4000 years before 1970, so it sorts after
        // every folder with an ordinary one.
        found.push_back({std::move(version), modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(0).addYears(-4000)});
    }
    // Stability keeps the name order from the directory listing for equal times.
    std::stable_sort(found.begin(), found.end(), [](const Dated& a, const Dated& b) { return a.modified > b.modified; });
    std::vector<ModelVersion> versions;
    versions.reserve(found.size());
    for (Dated& dated : found)
        versions.push_back(std::move(dated.version));
    return versions;
}

// The folder is taken from url, not from folderName, so url must point at the model directly
// inside its own version folder, as list() sets it. A folder that is already gone counts as
// success, because remove_all reports no error for a missing path.
core::Status deleteVersion(const ModelVersion& version)
{
    const QString folder = QFileInfo(version.url).absolutePath();
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return core::AppError(QStringLiteral("Couldn\u2019t delete the version"),
                              QStringLiteral("\u201C%1\u201D couldn't be removed: %2.")
                                  .arg(version.title, QString::fromStdString(error.message())),
                              QStringLiteral("Make sure the workspace drive is connected and writable, then try again."),
                              {core::AppError::FollowUp::revealWorkspace});
    return core::Done{};
}

// Reserves nothing: another run may take the name before the caller uses it, which
// createNumberedFolder guards against.
QString nextNumberedName(const QString& jobFolderPath, const QString& prefix)
{
    return prefix + QString::number(largestNumber(versionsFolder(jobFolderPath), prefix) + 1);
}

std::optional<QString> createNumberedFolder(const QString& jobFolderPath, const QString& prefix, QString* errorText)
{
    const QString area = versionsFolder(jobFolderPath);
    std::error_code error;
    // Existing folders are no error here, so the first version and later ones take the same path.
    std::filesystem::create_directories(std::filesystem::path(area.toStdString()), error);
    if (error) {
        if (errorText)
            *errorText = QString::fromStdString(error.message());
        return std::nullopt;
    }
    // Creating a folder that exists fails, so whichever run makes the folder owns it; a run
    // that finds its number taken moves on to the next.
    std::int64_t number = largestNumber(area, prefix) + 1;
    // With 4 as the largest number the tries run 5, 6, 7 and so on. The limit of 1000 keeps the
    // loop finite.
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        const QString name = prefix + QString::number(number);
        const std::filesystem::path folder = std::filesystem::path(area.toStdString()) / name.toStdString();
        if (std::filesystem::create_directory(folder, error))
            return name;
        // create_directory returns false without an error when the folder exists, and may report
        // file_exists for another kind of entry; both move on to the next number. Other errors
        // would recur, so they end the search.
        if (error && error != std::errc::file_exists) {
            if (errorText)
                *errorText = QString::fromStdString(error.message());
            return std::nullopt;
        }
    }
    if (errorText)
        *errorText = QStringLiteral("no free version number was found");
    return std::nullopt;
}

std::int64_t recordedFileSize(const QString& path)
{
    const QFileInfo info(path);
    // A folder or missing path gives 0, the same as an empty file.
    return info.isFile() ? info.size() : 0;
}

core::AppError writeError(const QString& title, const QString& what, const QString& reason)
{
    // Both values go in through one arg call, so a "%2" inside `what` is not mistaken for a
    // placeholder.
    return core::AppError(title, QStringLiteral("%1: %2.").arg(what, reason),
                          QStringLiteral("Make sure the workspace drive is connected and writable, then try again."),
                          {core::AppError::FollowUp::revealWorkspace, core::AppError::FollowUp::openLogs});
}

} // namespace ModelVersions

} // namespace sculptory::mesh
