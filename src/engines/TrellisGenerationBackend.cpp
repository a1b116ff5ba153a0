/*
 * Turns a generation request into a running engine and the stream of events its caller reads.
 * generate() plans the launch first, then either ends the stream with the plan's failure or hands
 * the launch, the writing end of the stream and the controller to an EngineRun. The backend keeps
 * no handle to that run: pausing and resuming go through the controller they share.
 */
#include "engines/TrellisGenerationBackend.h"

#include "core/LongWorkPool.h"
#include "engines/EngineProcessController.h"
#include "engines/detail/EngineRun.h"

#include <QtConcurrent/QtConcurrentRun>

#include <csignal>

namespace sculptory::engines {

using core::GenerationProgressEvent;

std::optional<TrellisGenerationBackend> TrellisGenerationBackend::fromRaw(QStringView raw)
{
    const std::optional<Engine> engine = trellisEngineFromRaw(raw);
    if (!engine)
        return std::nullopt;
    return TrellisGenerationBackend(*engine);
}

// The controller is borrowed: one passed in must outlive this backend, its copies and the runs
// they start.
TrellisGenerationBackend::TrellisGenerationBackend(Engine engine, RunnerHost host, EngineProcessController* controller)
    : m_engine(engine),
      m_host(std::move(host)),
      m_controller(controller != nullptr ? controller : &EngineProcessController::shared())
{
}

QString TrellisGenerationBackend::id() const
{
    return m_engine == Engine::mlx ? QStringLiteral("trellis2-mlx") : QStringLiteral("trellis2");
}

QString TrellisGenerationBackend::displayName() const
{
    // Both stored variants run the same way here; the name says where the engine computes.
    return QStringLiteral("TRELLIS.2 (%1)").arg(engines::displayName(m_host.device));
}

QFuture<core::BackendHealth> TrellisGenerationBackend::healthCheck(const BackendContext& context) const
{
    // A copy of the backend, so the check never reads an object the caller may destroy.
    return QtConcurrent::run(core::longWorkPool(), [backend = *this, context] { return backend.checkHealth(context); });
}

std::unique_ptr<GenerationEventStream> TrellisGenerationBackend::generate(const core::GenerationRequest& request,
                                                                        const BackendContext& context)
{
    auto [stream, continuation] = GenerationEventStream::make();
    EngineLaunchPlan plan = planEngineLaunch(request, context, m_engine, m_host);
    if (!plan.launch) {
        continuation.yield(GenerationProgressEvent::Error{plan.failure, false});
        continuation.finish();
        // A structured binding is not moved implicitly on return, so the move is spelled out.
        return std::move(stream);
    }
    const QStringList inputImages = QStringList{request.preparedImage} + request.viewImages;
    // Nothing here owns the run; it deletes itself when it is done. The prepared image comes first
    // in its list, followed by the further views.
    auto* run = new detail::EngineRun(std::move(*plan.launch), inputImages, continuation, *m_controller);
    run->start();
    return std::move(stream);
}

// SIGSTOP cannot be caught or ignored, so pausing needs no cooperation from the engine.
void TrellisGenerationBackend::pauseActiveRun() { m_controller->signalTree(SIGSTOP); }

void TrellisGenerationBackend::resumeActiveRun() { m_controller->signalTree(SIGCONT); }

} // namespace sculptory::engines
