#include "core/PathSafety.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::core::PathSafety {

namespace {

bool isWithin(const QString& root, const QString& path)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

bool isSingleComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> joinInside(const QString& root, const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0)))
        return std::nullopt;
    const auto parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return std::nullopt;
    }
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + relativePath);
    if (joined == cleanRoot || !isWithin(cleanRoot, joined))
        return std::nullopt;
    return joined;
}

bool isStrictlyInside(const QString& root, const QString& path)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(QDir(root).absoluteFilePath(path)));
    const QString name = info.fileName();
    if (!isSingleComponent(name))
        return false;
    const QString canonicalParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (canonicalParent.isEmpty())
        return false;
    return isWithin(canonicalRoot, canonicalParent);
}

} // namespace sculptory::core::PathSafety
