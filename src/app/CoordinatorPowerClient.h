#pragma once

#include "app/system/PowerInterfaces.h"

#include <QObject>

namespace sculptory::generation {
class GenerationCoordinator;
}

namespace sculptory::app {

// The power manager's view of the generation coordinator: its phase, its battery hold and
// the battery question it asks when it prepares a run.
class CoordinatorPowerClient final : public QObject, public GenerationPowerClient {
    Q_OBJECT

public:
    explicit CoordinatorPowerClient(generation::GenerationCoordinator& coordinator, QObject* parent = nullptr);

    bool isGenerating() const override;
    void setBatteryHold(bool on) override;
    void setBatteryQuery(std::function<bool()> isOnBattery) override;
    void observePhase(std::function<void()> changed) override;

private:
    generation::GenerationCoordinator& m_coordinator;
};

} // namespace sculptory::app
