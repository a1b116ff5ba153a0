#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sculptory::preview {

// Some formats keep part of the model beside the file: an OBJ its materials and textures, a
// glTF its buffers and images. The page is handed one file only, so those are read the way
// the program reads them and handed over as one GLB. True for "obj" and "gltf".
bool needsProgramReader(const QString& extension);

// The model at `path` read by the program's readers and written as a GLB; none when they
// cannot read it. Blocking: call it off the GUI thread.
std::optional<QByteArray> asGlb(const QString& path);

} // namespace sculptory::preview
