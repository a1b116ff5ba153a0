/*
 * Keeps the waiting requests on disk as a JSON list with PNG files beside it, and rebuilds them
 * from there. write stores the images first, then replaces the list, and only then deletes files
 * the new list does not name. read goes the other way and drops entries whose essentials are gone,
 * while optional parts fall back to defaults. The two share key names and file names, so a change
 * in one must be matched in the other.
 */
#include "generation/QueueSpool.h"

#include "core/AtomicFile.h"
#include "core/ImageIOUtils.h"
#include "core/PathSafety.h"
#include "generation/detail/JsonListFile.h"
#include "storage/ModelManifest.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace sculptory::generation::QueueSpool {

namespace {

using nlohmann::json;

std::string utf8(const QString& text) { return text.toStdString(); }
// Throws when the value is not a string, so callers check is_string first.
QString qstr(const json& value) { return QString::fromStdString(value.get<std::string>()); }

// This text begins each image's file name. Changing its form would make writeOnce store every
// picture again under a new name.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Writes the image unless a file of that name is already there (images never change under
// a request id, so an existing file is the same picture).
void writeOnce(const QDir& dir, const QString& name, const SharedImage& image)
{
    const QString path = dir.filePath(name);
    if (image && !QFileInfo::exists(path))
        core::ImageIOUtils::writePNG(*image, path);
}

std::optional<QString> stringMember(const json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return qstr(*it);
}

// Only plain file names inside the spool folder are read.
SharedImage loadSpooled(const QDir& dir, const std::optional<QString>& name)
{
    // A null result covers a missing name, a refused name and a file that does not decode; read
    // decides which images it can do without.
    if (!name || !core::PathSafety::isSingleComponent(*name))
        return nullptr;
    auto image = core::ImageIOUtils::loadImage(dir.filePath(*name));
    return image ? makeSharedImage(std::move(*image)) : nullptr;
}

// The spool folder is the workspace's; a path that names none (empty, or relative and so
// read against the working folder) is never written to, read or cleared.
bool isUsableFolder(const QString& spoolFolder)
{
    return !spoolFolder.isEmpty() && !QDir::isRelativePath(spoolFolder);
}

} // namespace

QString folder(const QString& workspacePath) { return QDir(workspacePath).filePath(QLatin1String(kFolderName)); }

void write(const QString& spoolFolder, const QList<QueuedRequest>& queue)
{
    if (!isUsableFolder(spoolFolder))
        return;
    QDir().mkpath(spoolFolder);
    const QDir dir(spoolFolder);
    // The list's own name goes in first, or the clean-up at the end would delete the queue file.
    QSet<QString> keep{QLatin1String(kQueueFile)};
    // Starts as an array so that an empty queue is written as "[]". A default json value would be
    // written as null, which read treats as a damaged file.
    json entries = json::array();
    for (const QueuedRequest& request : queue) {
        const QString id = idText(request.id);
        json entry = {{"id", utf8(id)}, {"name", utf8(request.name)}, {"sourcePath", utf8(request.sourceImagePath)},
                      {"preset", utf8(core::toRaw(request.preset))},
                      {"outputMode", utf8(core::toRaw(request.outputMode))}};
        const QString sourceFile = id + QStringLiteral(".source.png");
        writeOnce(dir, sourceFile, request.sourceImage);
        entry["sourceFile"] = utf8(sourceFile);
        keep << sourceFile;
        // The key is left out when there is no prepared image, and read then leaves the pointer
        // null.
        if (request.preparedImage) {
            const QString preparedFile = id + QStringLiteral(".prepared.png");
            writeOnce(dir, preparedFile, request.preparedImage);
            entry["preparedFile"] = utf8(preparedFile);
            keep << preparedFile;
        }
        if (!request.extraViews.isEmpty()) {
            json views = json::array();
            for (int i = 0; i < request.extraViews.size(); ++i) {
                // Views are numbered from 0 in list order, and the array in the entry carries that
                // order back to read.
                const QString viewFile = id + QStringLiteral(".view_%1.png").arg(i);
                writeOnce(dir, viewFile, request.extraViews[i]);
                views.push_back(utf8(viewFile));
                keep << viewFile;
            }
            entry["viewFiles"] = std::move(views);
        }
        // Only a fixed seed is stored; without the key, read leaves the request's default seed
        // mode.
        if (const auto seed = request.seedMode.fixedSeed())
            entry["fixedSeed"] = *seed;
        // The engine kind is not stored, as read looks it up again from the generator ID.
        if (request.engine) {
            entry["generatorID"] = utf8(request.engine->generatorID);
            json options = json::object();
            for (auto it = request.engine->options.cbegin(); it != request.engine->options.cend(); ++it)
                options[utf8(it.key())] = utf8(it.value());
            entry["options"] = std::move(options);
        }
        entries.push_back(std::move(entry));
    }
    const std::string text = entries.dump();
    // The images are handled before the list that names them. On failure the function leaves
    // before the clean-up, because the old list still needs its files.
    if (!core::AtomicFile::write(dir.filePath(QLatin1String(kQueueFile)), QByteArray(text.data(), qsizetype(text.size()))))
        return; // the previous queue and its images stay as they were
    // Removes every file the new list does not name, hidden ones included, so nothing else may be
    // kept in this folder.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!keep.contains(name))
            QFile::remove(dir.filePath(name));
    }
}

QList<QueuedRequest> read(const QString& spoolFolder)
{
    if (!isUsableFolder(spoolFolder))
        return {};
    const QDir dir(spoolFolder);
    QFile file(dir.filePath(QLatin1String(kQueueFile)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Closed before the file may be moved aside by name, since an open handle can block a move on
    // Windows.
    file.close();
    const json entries = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Covers both a failed parse, which gives a discarded value, and valid JSON of another shape.
    // A file that cannot be opened simply means an empty queue.
    if (!entries.is_array()) {
        detail::JsonListFile::moveAside(file.fileName());
        return {};
    }
    QList<QueuedRequest> requests;
    for (const json& entry : entries) {
        if (!entry.is_object())
            continue;
        const auto name = stringMember(entry, "name");
        const auto sourcePath = stringMember(entry, "sourcePath");
        if (!name || !sourcePath)
            continue;
        QueuedRequest request;
        // The source image is the one picture a request cannot do without; if it does not load,
        // the entry is dropped and the rest of the queue goes on.
        request.sourceImage = loadSpooled(dir, stringMember(entry, "sourceFile"));
        if (!request.sourceImage)
            continue;
        request.name = *name;
        request.sourceImagePath = *sourcePath;
        request.preparedImage = loadSpooled(dir, stringMember(entry, "preparedFile"));
        if (const auto views = entry.find("viewFiles"); views != entry.end() && views->is_array()) {
            for (const json& view : *views) {
                if (view.is_string()) {
                    // A view that does not load is left out and later ones move up: with the
                    // second of three lost, the request has two.
                    if (SharedImage image = loadSpooled(dir, qstr(view)))
                        request.extraViews << image;
                }
            }
        }
        // Raw values the enums do not know fall back to balanced here and to full output below, so
        // the request itself survives.
        request.preset = core::generationPresetFromRaw(stringMember(entry, "preset").value_or(QString()))
                             .value_or(core::GenerationPreset::balanced);
        request.outputMode = core::outputModeFromRaw(stringMember(entry, "outputMode").value_or(QString()))
                                 .value_or(core::OutputMode::full);
        // The range is checked before narrowing to 32 bits: 4294967295 is accepted, while
        // 4294967296 is ignored instead of turning into 0. Negative and fractional numbers are
        // ignored as well.
        if (const auto seed = entry.find("fixedSeed");
            seed != entry.end() && seed->is_number_unsigned() && seed->get<std::uint64_t>() <= 0xFFFFFFFFu)
            request.seedMode = core::SeedMode::fixed(seed->get<std::uint32_t>());
        if (const auto generatorID = stringMember(entry, "generatorID")) {
            // A generator the manifest does not list leaves the engine unset and its options
            // unread, but the request is kept.
            if (const auto generator = storage::ModelManifest::generator(*generatorID)) {
                EngineChoice engine{*generatorID, generator->engineKind, {}};
                if (const auto options = entry.find("options"); options != entry.end() && options->is_object()) {
                    for (auto it = options->begin(); it != options->end(); ++it) {
                        // Options are text only, matching what write stores; other values are
                        // skipped, since qstr would throw on them.
                        if (it.value().is_string())
                            engine.options.insert(QString::fromStdString(it.key()), qstr(it.value()));
                    }
                }
                request.engine = std::move(engine);
            }
        }
        requests << std::move(request);
    }
    return requests;
}

} // namespace sculptory::generation::QueueSpool
