/*
 * Passes the power manager's calls on to the generation coordinator, which is held by reference
 * and must outlive them.
 */
#include "app/CoordinatorPowerClient.h"

#include "generation/GenerationCoordinator.h"

namespace sculptory::app {

CoordinatorPowerClient::CoordinatorPowerClient(generation::GenerationCoordinator& coordinator, QObject* parent)
    : QObject(parent), m_coordinator(coordinator)
{
}

bool CoordinatorPowerClient::isGenerating() const
{
    return m_coordinator.phase().isGenerating();
}

void CoordinatorPowerClient::setBatteryHold(bool on)
{
    m_coordinator.setBatteryHold(on);
}

void CoordinatorPowerClient::setBatteryQuery(std::function<bool()> isOnBattery)
{
    m_coordinator.setIsOnBattery(std::move(isOnBattery));
}

void CoordinatorPowerClient::observePhase(std::function<void()> changed)
{
    // With `this` as context the connection ends with this client. Each call adds another
    // observer, and `changed` must not be empty, since calling an empty std::function throws.
    connect(&m_coordinator, &generation::GenerationCoordinator::phaseChanged, this,
            [changed = std::move(changed)] { changed(); });
}

} // namespace sculptory::app

#include "moc_CoordinatorPowerClient.cpp"
