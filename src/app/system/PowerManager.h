#pragma once

#include "app/system/PowerInterfaces.h"

#include <QObject>

namespace sculptory::core {
class AppSettings;
}

namespace sculptory::app {

// Ties generation work to the computer's power: keeps the computer awake while a run goes
// on ("keepAwakeWhileGenerating"), holds the queue while on battery ("pauseQueueOnBattery";
// a running job always finishes), and answers the coordinator's question whether the
// computer runs on battery. Lives on the GUI thread as long as the application model.
class PowerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnBattery READ isOnBattery NOTIFY isOnBatteryChanged)
    Q_PROPERTY(bool isKeepingAwake READ isKeepingAwake NOTIFY isKeepingAwakeChanged)

public:
    static inline const QString kKeepAwakeReason = QStringLiteral("Generating a 3D model");

    PowerManager(core::AppSettings& settings, GenerationPowerClient& coordinator, PowerSourceProviding& source,
                 SleepPreventing& preventer, QObject* parent = nullptr);

    bool isOnBattery() const { return m_isOnBattery; }
    bool isKeepingAwake() const { return m_isKeepingAwake; }

    // Brings the queue hold and the keep-awake hold in line with the settings, the power
    // source and the coordinator's phase. Runs at construction, on every power change, and
    // from the event loop after every change of the two settings or of the phase, so that
    // it sees the new values rather than reacting inside the change.
    void apply();

signals:
    void isOnBatteryChanged();
    void isKeepingAwakeChanged();

private:
    void applyLater();
    void setIsOnBattery(bool value);

    core::AppSettings& m_settings;
    GenerationPowerClient& m_coordinator;
    PowerSourceProviding& m_source;
    SleepPreventing& m_preventer;
    bool m_isOnBattery = false;
    bool m_isKeepingAwake = false;
};

} // namespace sculptory::app
