/*
 * Derives two holds, one on the queue and one against sleep, from the settings, the power source
 * and the coordinator's phase. The triggers carry no values: they lead to apply(), which reads the
 * current state again, so several triggers in a row end in the same result as one.
 */
#include "app/system/PowerManager.h"

#include "core/AppSettings.h"

#include <QMetaObject>
#include <QPointer>

namespace sculptory::app {

PowerManager::PowerManager(core::AppSettings& settings, GenerationPowerClient& coordinator,
                           PowerSourceProviding& source, SleepPreventing& preventer, QObject* parent)
    : QObject(parent), m_settings(settings), m_coordinator(coordinator), m_source(source), m_preventer(preventer)
{
    // Read before the callbacks are registered, so the battery query and the first apply() start
    // from the real power source.
    setIsOnBattery(m_source.isOnBattery());

    // The callbacks are held by other objects and may be called after this one is gone; the
    // guarded pointer then reads as null, and the battery query answers false.
    QPointer<PowerManager> self(this);
    m_source.setOnChange([self] {
        if (!self)
            return;
        self->setIsOnBattery(self->m_source.isOnBattery());
        self->apply();
    });
    m_coordinator.setBatteryQuery([self] { return self && self->m_isOnBattery; });
    m_coordinator.observePhase([self] {
        if (self)
            self->applyLater();
    });
    connect(&m_settings, &core::AppSettings::keepAwakeWhileGeneratingChanged, this, &PowerManager::applyLater);
    connect(&m_settings, &core::AppSettings::pauseQueueOnBatteryChanged, this, &PowerManager::applyLater);

    apply();
}

void PowerManager::applyLater()
{
    QMetaObject::invokeMethod(this, &PowerManager::apply, Qt::QueuedConnection);
}

void PowerManager::apply()
{
    // Sent on every call, even when unchanged, whereas the early return below makes begin() and
    // end() strictly alternate.
    m_coordinator.setBatteryHold(m_settings.pauseQueueOnBattery() && m_isOnBattery);

    const bool awake = m_settings.keepAwakeWhileGenerating() && m_coordinator.isGenerating();
    if (awake == m_isKeepingAwake)
        return;
    m_isKeepingAwake = awake;
    if (awake)
        m_preventer.begin(kKeepAwakeReason);
    else
        m_preventer.end();
    emit isKeepingAwakeChanged();
}

void PowerManager::setIsOnBattery(bool value)
{
    if (m_isOnBattery == value)
        return;
    m_isOnBattery = value;
    emit isOnBatteryChanged();
}

} // namespace sculptory::app

#include "moc_PowerManager.cpp"
