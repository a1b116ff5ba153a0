/*
 * Turns the model's change signals into single reactions: each handler reads the state afresh,
 * compares it with the value kept in a member and acts only on a difference. The constructor fills
 * these members before it connects, so they hold the state to compare the first signal with.
 * Generation reacts to both its start and its end, downloads and retopology only to a start.
 */
#include "ui/shell/WindowReactions.h"

#include "app/AppModel.h"
#include "app/system/ResourceMonitor.h"
#include "app/system/SystemLoadMonitor.h"
#include "generation/GenerationCoordinator.h"
#include "mesh/RetopoActivity.h"
#include "storage/ModelDownloadManager.h"

namespace sculptory::ui {

namespace {

std::optional<int> memoryPercentOf(const app::AppModel& model)
{
    const auto& load = model.systemLoad().load();
    return load ? std::optional(load->memoryPercent) : std::nullopt;
}

// Whether `running` turns true now; `was` follows it.
bool starts(bool& was, bool running)
{
    // `was` has to follow on every call, also when nothing starts, so that the end of one run
    // prepares for the next: false, true, true, false, true reports a start at the second and
    // fifth call.
    const bool started = running && !was;
    was = running;
    return started;
}

} // namespace

WindowReactions::WindowReactions(app::AppModel& model, std::function<void()> openActivity, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_openActivity(std::move(openActivity))
    , m_generating(model.coordinator().phase().isGenerating())
    , m_downloading(model.modelDownloads().isDownloadingAnything())
    , m_retopologising(model.retopoActivity().state().has_value())
    , m_memoryPercent(memoryPercentOf(model))
{
    connect(&model.coordinator(), &generation::GenerationCoordinator::phaseChanged, this, &WindowReactions::phaseMoved);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this,
            &WindowReactions::downloadsMoved);
    connect(&model.retopoActivity(), &mesh::RetopoActivity::stateChanged, this, &WindowReactions::retopologyMoved);
    connect(&model.systemLoad(), &app::SystemLoadMonitor::loadChanged, this, &WindowReactions::memoryMoved);
}

void WindowReactions::phaseMoved()
{
    const bool generating = m_model.coordinator().phase().isGenerating();
    // A move between two phases that both count as generating ends here, so sampling is not
    // started twice.
    if (generating == m_generating)
        return;
    m_generating = generating;
    if (generating) {
        if (m_openActivity)
            m_openActivity();
        // The desktop asks nobody for permission to notify, so there is nothing to request.
        m_model.resources().start();
    } else {
        m_model.resources().stop();
    }
}

void WindowReactions::downloadsMoved()
{
    // starts() comes first in the condition because it also updates m_downloading; behind the
    // callback test it would be skipped whenever no callback is set.
    if (starts(m_downloading, m_model.modelDownloads().isDownloadingAnything()) && m_openActivity)
        m_openActivity();
}

void WindowReactions::retopologyMoved()
{
    if (starts(m_retopologising, m_model.retopoActivity().state().has_value()) && m_openActivity)
        m_openActivity();
}

void WindowReactions::memoryMoved()
{
    const std::optional<int> percent = memoryPercentOf(m_model);
    // Two empty readings compare equal, while gaining or losing a reading counts as a change.
    if (percent == m_memoryPercent)
        return;
    m_memoryPercent = percent;
    m_model.adoptPendingGeneratorIfReady();
}

} // namespace sculptory::ui

#include "moc_WindowReactions.cpp"
