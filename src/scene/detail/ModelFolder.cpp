/*
 * Limits file reads to one folder by comparing canonical paths, in which links and ".." are
 * already resolved. Reading goes through the same containment check that callers can ask for on
 * their own.
 */
#include "scene/detail/ModelFolder.h"

#include "core/PathSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sculptory::scene::detail {

ModelFolder::ModelFolder(const QString& folder) : m_root(QFileInfo(folder).canonicalFilePath()) {}

// The canonical path of the file `path` names, or empty when it does not exist.
QString ModelFolder::resolved(const QString& path) const
{
    const QFileInfo info(path);
    // Relative paths start from the model's folder, not from the process's working directory.
    return (info.isRelative() ? QFileInfo(QDir(m_root), path) : info).canonicalFilePath();
}

bool ModelFolder::contains(const QString& path) const
{
    // The root is empty when the folder does not exist; nothing is contained then.
    if (m_root.isEmpty())
        return false;
    const QString file = resolved(path);
    return !file.isEmpty() && QFileInfo(file).isFile() && core::PathSafety::isStrictlyInside(m_root, file);
}

std::optional<QByteArray> ModelFolder::read(const QString& path) const
{
    if (!contains(path))
        return std::nullopt;
    QFile file(resolved(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace sculptory::scene::detail
