/*
 * Converts a model with side files into the bytes of one GLB by reading the scene, writing it to a
 * temporary folder and reading the result back.
 */
#include "PreviewSource.h"

#include "scene/GlbWriter.h"
#include "scene/SceneReader.h"

#include <QFile>
#include <QTemporaryDir>

namespace sculptory::preview {

bool needsProgramReader(const QString& extension)
{
    return extension == QLatin1String("obj") || extension == QLatin1String("gltf");
}

std::optional<QByteArray> asGlb(const QString& path)
{
    const core::Result<scene::Scene> scene = scene::SceneReader::read(path);
    if (!scene)
        return std::nullopt;
    const QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString glb = folder.filePath(QStringLiteral("preview.glb"));
    if (!scene::GlbWriter::write(*scene, glb).ok())
        return std::nullopt;
    QFile file(glb);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The bytes are in memory before the temporary folder deletes itself on return.
    return file.readAll();
}

} // namespace sculptory::preview
