#pragma once

#include "engines/GenerationBackend.h"
#include "engines/PhotoScanTools.h"

namespace sculptory::engines {

// The backend behind Photo Scan: measures a real object from many photos with COLMAP
// instead of imagining it. A run links the job's photos into an input folder, runs COLMAP's
// steps one child process after another (SIFT features on the processor, matching, mapping,
// the reconstruction in text form), fits a coloured surface through the placed points with
// a Python script of ours, and writes it as the job's GLB and USDZ. When the photos as shot
// do not reconstruct, it tries once more with every photo's background removed.
//
// COLMAP here has no GPU stereo, so the surface comes from the sparse points alone: the
// shape is right in the large and smooth in the small, coloured per vertex.
//
// Each step leads its own process group; dropping or cancelling the stream ends the step's
// whole tree (SIGTERM, then SIGKILL after a grace period) and the run reports
// `jobCancelled` once no process of it is left. Runs cannot be paused.
class ObjectCaptureBackend : public GenerationBackend {
public:
    explicit ObjectCaptureBackend(PhotoScanTools tools);

    QString id() const override { return QStringLiteral("object-capture"); }
    QString displayName() const override { return QStringLiteral("Photo Scan (COLMAP)"); }
    QString badge() const { return QStringLiteral("SCAN"); }
    bool supportsPause() const override { return false; }

    QFuture<core::BackendHealth> healthCheck(const BackendContext& context) const override;
    std::unique_ptr<GenerationEventStream> generate(const core::GenerationRequest& request,
                                                    const BackendContext& context) override;
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}

    const PhotoScanTools& tools() const { return m_tools; }

    static QString unsupportedMessage(); // for a run
    static QString unavailableMessage(); // for the health check
    static QString readyMessage();

private:
    PhotoScanTools m_tools;
};

} // namespace sculptory::engines
