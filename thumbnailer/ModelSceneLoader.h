#pragma once

#include "scene/Scene.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace sculptory::thumbnails {

Q_DECLARE_LOGGING_CATEGORY(thumbnailLoad)

// Reads one model file into a scene for a thumbnail. glTF and GLB files (the extension
// compared in lower case) go to the glTF reader with the document's default scene, every
// other format to the scene reader of its extension. Never throws: a file that cannot be
// read logs why ("GLB load failed: …" for glTF files, "scene load failed: …" otherwise)
// and gives nothing. Reads no file but `path` (and, for a text glTF, the buffers and
// images beside it, which the glTF reader keeps inside the model's folder).
std::optional<scene::Scene> loadScene(const QString& path);

} // namespace sculptory::thumbnails
