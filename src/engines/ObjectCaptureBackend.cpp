#include "engines/ObjectCaptureBackend.h"

#include "core/LongWorkPool.h"
#include "engines/detail/PhotoScanRun.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::engines {

ObjectCaptureBackend::ObjectCaptureBackend(PhotoScanTools tools) : m_tools(std::move(tools)) {}

QString ObjectCaptureBackend::unsupportedMessage()
{
    return QStringLiteral("This computer can't run COLMAP. Pick one of the AI models instead.");
}

QString ObjectCaptureBackend::unavailableMessage()
{
    return QStringLiteral("This computer can't run COLMAP. The AI models still work.");
}

QString ObjectCaptureBackend::readyMessage()
{
    return QStringLiteral("Uses COLMAP, installed on this computer. No download, no model weights");
}

QFuture<core::BackendHealth> ObjectCaptureBackend::healthCheck(const BackendContext&) const
{
    return QtConcurrent::run(core::longWorkPool(), [available = m_tools.available] {
        if (available && available())
            return core::BackendHealth{core::BackendHealth::State::ready, readyMessage()};
        return core::BackendHealth{core::BackendHealth::State::unavailable, unavailableMessage()};
    });
}

std::unique_ptr<GenerationEventStream> ObjectCaptureBackend::generate(const core::GenerationRequest& request,
                                                                      const BackendContext&)
{
    auto [stream, continuation] = GenerationEventStream::make();
    storage::CancelToken cancel;
    continuation.setOnTermination([cancel](GenerationEventStream::Termination how) {
        if (how == GenerationEventStream::Termination::cancelled)
            cancel.cancel();
    });
    // The run waits for its child processes, and a child's parent-death signal is tied to the
    // thread that started it: the run gets a thread of its own for its whole length.
    // `continuation` is captured by an initializer: clang before 16 refuses to capture a
    // structured binding by name.
    QThread* thread = QThread::create([request, tools = m_tools, continuation = continuation, cancel] {
        detail::PhotoScanRun(request, tools, continuation, cancel).run();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return std::move(stream);
}

} // namespace sculptory::engines
