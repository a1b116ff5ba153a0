#pragma once

#include "core/Result.h"

#include <QString>

namespace sculptory::scene {
class Scene;
}

// Wavefront OBJ files with their MTL material library and one texture file per textured
// material (a JPEG texture as the JPEG it came as, any other as PNG). The whole scene becomes one world-space triangle list wound outward, with
// smooth normals of its own, faces grouped by material, numbers with six decimals. Texture
// coordinates follow the OBJ convention (v grows upwards). Vertex colours, when the model
// has them, follow each position as three sRGB numbers ("v x y z r g b"). A textured
// material's Kd is the factor its texture is multiplied by (1 1 1 untinted).
//
// For a destination "<folder>/<base>.obj" the side files are "<side>.mtl" and
// "<side>_<i>.png" (or ".jpg") for the i-th distinct texture, where <side> is <base> with
// every blank turned into "_": material-library references end at a blank in most readers.
namespace sculptory::exporting::ObjWriter {

// Reads the model at `modelPath` (any format the scene readers know) and writes it, holding
// the scene access lock throughout. Fails with "Export failed": the model could not be
// loaded, it has no mesh, or the MTL or OBJ file could not be written. The files are put in
// place together once all are complete: a failure leaves the folder as it was. A texture that
// cannot be written is left out silently.
core::Status convert(const QString& modelPath, const QString& objPath);

// The same for a scene already loaded; the caller holds the scene access lock.
core::Status write(const scene::Scene& scene, const QString& objPath);

// "<side>" for a destination, as described above.
QString sideFileBase(const QString& objPath);

} // namespace sculptory::exporting::ObjWriter
