#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Reads 3D Manufacturing Format packages (.3mf) into a scene: the model part the package's
// relationships name (or "3D/3dmodel.model"), and the parts its components point into.
// Every build item becomes a node under the root with the item's placement; an object made
// of components becomes a node with a child per component, and a mesh object's geometry is
// shared by every node that places it. Colours from base materials and colour groups are
// kept: one colour for a whole mesh becomes its material's diffuse colour, several become
// vertex colours (in linear light; a vertex whose triangles differ in colour is split).
// Textures, slices and beam lattices are not read. The format is Z up; the scene is Y up,
// so every build item is turned; units are the file's own.
//
// Nothing in the package is trusted: the ZIP checks of ZipReader, the XML checks of
// XmlScanner, a triangle naming a vertex that does not exist (or one whose position is not
// a finite number) dropped, components that refer to each other in a loop or that would
// place more than a bounded number of parts refused with a plain reason.
namespace sculptory::scene::ThreeMfReader {

core::Result<Scene> read(const QString& path);

// The same from the package's bytes; `path` names the file in errors.
core::Result<Scene> parse(const QByteArray& bytes, const QString& path);

} // namespace sculptory::scene::ThreeMfReader
