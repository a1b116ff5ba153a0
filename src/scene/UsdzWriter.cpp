#include "scene/UsdzWriter.h"

#include "core/AtomicFile.h"

namespace sculptory::scene::UsdzWriter {

QByteArray package(const Scene&)
{
    return {};
}

core::Status write(const Scene& scene, const QString& path)
{
    QString why;
    if (!core::AtomicFile::write(path, package(scene), &why))
        return core::AppError(QStringLiteral("Export failed"), why, QString());
    return core::Done{};
}

} // namespace sculptory::scene::UsdzWriter
