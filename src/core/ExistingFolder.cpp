#include "core/ExistingFolder.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::core::ExistingFolder {

std::optional<QString> canonical(const QString& path)
{
    // A relative path would be read against the working folder as well.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt; // follows links: a dangling one is no folder
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt; // gone between the two looks
    return resolved;
}

std::optional<QString> canonical(const std::optional<QString>& path)
{
    return path ? canonical(*path) : std::nullopt;
}

} // namespace sculptory::core::ExistingFolder
