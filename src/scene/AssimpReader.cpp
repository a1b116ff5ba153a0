#include "scene/AssimpReader.h"

#include "scene/detail/ReadErrors.h"

namespace sculptory::scene::AssimpReader {

core::Result<Scene> read(const QString& path)
{
    return detail::unreadableModel(path, QStringLiteral("this reader is not ready yet"));
}

} // namespace sculptory::scene::AssimpReader
