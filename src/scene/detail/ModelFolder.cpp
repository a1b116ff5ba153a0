#include "scene/detail/ModelFolder.h"

#include "core/PathSafety.h"

#include <QFile>
#include <QFileInfo>

namespace sculptory::scene::detail {

ModelFolder::ModelFolder(const QString& folder) : m_root(QFileInfo(folder).canonicalFilePath()) {}

bool ModelFolder::contains(const QString& path) const
{
    if (m_root.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath(); // empty when the file does not exist
    return !resolved.isEmpty() && QFileInfo(resolved).isFile()
           && core::PathSafety::isStrictlyInside(m_root, resolved);
}

std::optional<QByteArray> ModelFolder::read(const QString& path) const
{
    if (!contains(path))
        return std::nullopt;
    QFile file(QFileInfo(path).canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace sculptory::scene::detail
