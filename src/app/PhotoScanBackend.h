#pragma once

#include "engines/ObjectCaptureBackend.h"

#include <functional>

namespace sculptory::app {

// Photo Scan as the application builds it: COLMAP and Python 3 from the search path, the
// built-in cutout engine for the retry on isolated objects, and the scene writers for the
// finished model. `available` answers whether COLMAP works here; it blocks and is asked off
// the GUI thread.
class PhotoScanBackend final : public engines::ObjectCaptureBackend {
public:
    explicit PhotoScanBackend(std::function<bool()> available);

    // The tools of `PhotoScanBackend`, for a caller that builds its own backend.
    static engines::PhotoScanTools applicationTools(std::function<bool()> available);

    // Reads the surface PLY a run fitted (positions, normals, vertex colours) and writes it
    // as GLB and USDZ with a plain matte material, so the vertex colours show as they are.
    static core::Status writeModel(const QString& surfacePly, const QString& glbPath, const QString& usdzPath);
};

} // namespace sculptory::app
