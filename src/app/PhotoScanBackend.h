#pragma once

#include "engines/GenerationBackend.h"

#include <functional>

namespace sculptory::app {

// The Photo Scan backend as the backend list shows it: id "object-capture", ready when the
// COLMAP tools answer on this computer. Runs of several photos into a scan are not offered
// yet, so a run ends at once with a sentence that says so.
class PhotoScanBackend final : public engines::GenerationBackend {
public:
    // `available` answers whether COLMAP works here; it blocks and is asked off the GUI thread.
    explicit PhotoScanBackend(std::function<bool()> available);

    QString id() const override { return QStringLiteral("object-capture"); }
    QString displayName() const override { return QStringLiteral("Photo Scan (COLMAP)"); }
    QString badge() const { return QStringLiteral("SCAN"); }
    bool supportsPause() const override { return false; }

    QFuture<core::BackendHealth> healthCheck(const engines::BackendContext& context) const override;
    std::unique_ptr<engines::GenerationEventStream> generate(const core::GenerationRequest& request,
                                                             const engines::BackendContext& context) override;
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}

private:
    std::function<bool()> m_available;
};

} // namespace sculptory::app
