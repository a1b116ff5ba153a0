/*
 * Turns a failed read into a warning in the log and an empty optional, so callers need only test
 * the result. The format told from the path chooses the warning's wording alone; the read is the
 * same call for all.
 */
#include "ModelSceneLoader.h"

#include "scene/SceneReader.h"

namespace sculptory::thumbnails {

Q_LOGGING_CATEGORY(thumbnailLoad, "sculptory.thumbnails.load")

std::optional<scene::Scene> loadScene(const QString& path)
{
    const bool isGltf = scene::SceneReader::formatForPath(path) == scene::SceneReader::Format::gltf;
    auto result = scene::SceneReader::read(path);
    if (!result) {
        const QString reason = result.error().message();
        if (isGltf)
            qCWarning(thumbnailLoad, "GLB load failed: %s", qUtf8Printable(reason));
        else
            qCWarning(thumbnailLoad, "scene load failed: %s", qUtf8Printable(reason));
        return std::nullopt;
    }
    return std::move(result).value();
}

} // namespace sculptory::thumbnails
