/*
 * Routes a model file to a reader by its name alone: formatForPath() maps the extension to a
 * Format and read() passes the path on to that format's reader, without looking at the file's
 * content, so a misnamed file goes wherever its extension points.
 */
#include "scene/SceneReader.h"

#include "scene/AssimpReader.h"
#include "scene/GltfReader.h"
#include "scene/ObjReader.h"
#include "scene/PlyReader.h"
#include "scene/StlReader.h"
#include "scene/ThreeMfReader.h"
#include "scene/UsdzReader.h"
#include "scene/detail/ReadErrors.h"

#include <QFileInfo>

namespace sculptory::scene::SceneReader {

Format formatForPath(const QString& path)
{
    // suffix() takes what follows the last dot, so "part.v2.STL" gives "stl"; a name without a dot
    // gives an empty string and ends as Format::other.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("glb") || extension == QLatin1String("gltf"))
        return Format::gltf;
    if (extension == QLatin1String("stl"))
        return Format::stl;
    if (extension == QLatin1String("ply"))
        return Format::ply;
    if (extension == QLatin1String("obj"))
        return Format::obj;
    if (extension == QLatin1String("3mf"))
        return Format::threeMf;
    if (extension == QLatin1String("usdz") || extension == QLatin1String("usda") || extension == QLatin1String("usd")
        || extension == QLatin1String("usdc"))
        return Format::usd;
    return Format::other;
}

core::Result<Scene> read(const QString& path)
{
    switch (formatForPath(path)) {
    case Format::gltf: return GltfReader::read(path);
    case Format::usd: return UsdzReader::read(path);
    case Format::stl: return StlReader::read(path);
    case Format::ply: return PlyReader::read(path);
    case Format::obj: return ObjReader::read(path);
    case Format::threeMf: return ThreeMfReader::read(path);
    // Leaves the switch for the call below it, where a Format without a case of its own would land
    // too.
    case Format::other: break;
    }
    return AssimpReader::read(path);
}

QString reasonOf(const core::AppError& error)
{
    return detail::reasonOfUnreadableModel(error);
}

} // namespace sculptory::scene::SceneReader
