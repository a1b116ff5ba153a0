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

std::optional<QString> subfolder(const QString& parent, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return std::nullopt;
    const std::optional<QString> base = canonical(parent);
    if (!base)
        return std::nullopt;
    // mkdir, never mkpath: should the parent go after the look above, the call fails instead
    // of making it again. It also fails when the folder is there already, which is fine.
    const QDir dir(*base);
    dir.mkdir(name);
    return canonical(dir.filePath(name));
}

} // namespace sculptory::core::ExistingFolder
