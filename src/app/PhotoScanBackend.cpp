#include "app/PhotoScanBackend.h"

#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::app {

PhotoScanBackend::PhotoScanBackend(std::function<bool()> available) : m_available(std::move(available)) {}

QFuture<core::BackendHealth> PhotoScanBackend::healthCheck(const engines::BackendContext&) const
{
    return QtConcurrent::run([available = m_available] {
        if (available && available())
            return core::BackendHealth{core::BackendHealth::State::ready, QStringLiteral("Photo Scan ready")};
        return core::BackendHealth{core::BackendHealth::State::unavailable,
                                   QStringLiteral("Photo Scan needs COLMAP, which is not installed on this computer.")};
    });
}

std::unique_ptr<engines::GenerationEventStream> PhotoScanBackend::generate(const core::GenerationRequest&,
                                                                          const engines::BackendContext&)
{
    auto [stream, continuation] = engines::GenerationEventStream::make();
    continuation.finish(QStringLiteral("Photo Scan cannot build a model from photos in this version of Sculptory."));
    return std::move(stream);
}

} // namespace sculptory::app
