#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace sculptory::engines {

// What a Photo Scan run uses from outside: the COLMAP program and the Python that fits the
// surface, and two services of other modules the application hands in (the cutout engine
// for the retry on isolated objects, the model writers for the finished surface).
struct PhotoScanTools {
    QString colmapProgram;
    QString pythonProgram;
    // Processor threads for COLMAP's steps; 0 lets COLMAP use them all.
    int threads = 0;
    // The environment the tools run in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // Whether a working COLMAP is installed. Blocks; asked off the GUI thread.
    std::function<bool()> available;
    // The photo with everything but the object transparent, or why not. Blocks.
    std::function<core::Result<QImage>(const QImage& photo, const storage::CancelToken& cancel)> isolateSubject;
    // Reads the surface PLY (positions, normals, vertex colours) and writes it as the job's
    // GLB and USDZ. Blocks.
    std::function<core::Status(const QString& surfacePly, const QString& glbPath, const QString& usdzPath)> writeModel;

    // "colmap" from the search path and the system's "/usr/bin/python3" (else "python3" from
    // the search path), as found now; empty when missing.
    static PhotoScanTools fromSearchPath();
};

} // namespace sculptory::engines
