/*
 * Keeps one process-wide flag for reduced motion, fed by a single portal query and by the portal's
 * change signal. Both routes turn the setting's value into the flag through
 * reduceMotionFromEnableAnimations() and end in setReduceMotion(), which emits only when the flag
 * really changes.
 */
#include "ui/theme/MotionPreference.h"

#include "ui/theme/PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariant>

namespace sculptory::ui {

MotionPreference& MotionPreference::instance()
{
    static MotionPreference* preference = new MotionPreference; // lives as long as the process
    return *preference;
}

void MotionPreference::setReduceMotion(bool reduce)
{
    // Set before the equality check, so that a signal confirming the present value still outranks
    // a late answer to the query in start().
    m_changedSinceStart = true;
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

void MotionPreference::start(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        return;
    // Qt finds the slot's argument types by name; an unregistered QDBusVariant never matches.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection bus = connection;
    bus.connect(QString::fromLatin1(PortalAppearance::kService), QString::fromLatin1(PortalAppearance::kPath),
                QString::fromLatin1(PortalAppearance::kInterface), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Anything set before this point gives way to the portal's answer; anything set after it wins.
    m_changedSinceStart = false;
    readReduceMotion(connection, this, [this](bool reduce) {
        // A change signalled while the question was out is newer than this answer.
        if (!m_changedSinceStart)
            setReduceMotion(reduce);
    });
}

void MotionPreference::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    if (settingNamespace == QLatin1String(kNamespace) && key == QLatin1String(kKey))
        setReduceMotion(reduceMotionFromEnableAnimations(value.variant()));
}

bool reduceMotionFromEnableAnimations(const std::optional<QVariant>& enableAnimations)
{
    // Only a real Boolean counts: the text "false" or an integer 0 returns false here, so motion
    // stays on, while a Boolean false returns true.
    if (!enableAnimations || enableAnimations->typeId() != QMetaType::Bool)
        return false;
    return !enableAnimations->toBool();
}

void readReduceMotion(const QDBusConnection& connection, QObject* context, std::function<void(bool)> done)
{
    PortalAppearance::read(connection, QString::fromLatin1(MotionPreference::kNamespace),
                           QString::fromLatin1(MotionPreference::kKey), context,
                           [done](std::optional<QVariant> value) { done(reduceMotionFromEnableAnimations(value)); });
}

} // namespace sculptory::ui

#include "moc_MotionPreference.cpp"
