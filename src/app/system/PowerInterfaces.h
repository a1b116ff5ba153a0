#pragma once

#include <QString>

#include <functional>

namespace sculptory::app {

// Where the computer draws its power from.
class PowerSourceProviding {
public:
    virtual ~PowerSourceProviding() = default;
    // The computer runs on battery now; false when that cannot be told.
    virtual bool isOnBattery() const = 0;
    // Called on the GUI thread whenever the power source changes.
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

// Keeps the computer from idle sleep while held.
class SleepPreventing {
public:
    virtual ~SleepPreventing() = default;
    // Starts holding, with a reason the system may show; nothing while already holding.
    virtual void begin(const QString& reason) = 0;
    // Stops holding; nothing while not holding.
    virtual void end() = 0;
};

// What the power manager needs of the generation coordinator.
class GenerationPowerClient {
public:
    virtual ~GenerationPowerClient() = default;
    // A run is in progress (the coordinator's phase is generating).
    virtual bool isGenerating() const = 0;
    // While set, no queued request starts; a running job goes on. Releasing it starts the
    // next queued request.
    virtual void setBatteryHold(bool on) = 0;
    // The question the coordinator asks when it prepares a run's power-saver flag.
    virtual void setBatteryQuery(std::function<bool()> isOnBattery) = 0;
    // Calls `changed` after every change of the phase.
    virtual void observePhase(std::function<void()> changed) = 0;
};

} // namespace sculptory::app
