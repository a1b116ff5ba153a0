#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Reads STL files, binary or text, into a scene of one mesh. STL is Z up by convention (the
// axes of a print bed): positions and normals are turned to the scene's Y up, (x, y, z) →
// (x, z, −y), and keep their units (millimetres, as slicers read them). Every triangle keeps
// its own three vertices, as the format stores them; nothing is welded. Triangles with a
// coordinate that is not a finite number are dropped.
namespace sculptory::scene::StlReader {

core::Result<Scene> read(const QString& path);

// The same from bytes already in memory; `path` names the file in errors.
core::Result<Scene> parse(const QByteArray& bytes, const QString& path);

} // namespace sculptory::scene::StlReader
