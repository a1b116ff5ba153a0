/*
 * Works out which stored preferences a reset drops, has the store keep only the others, and starts
 * the program again as a detached process that outlives this one. keysToRemove() decides what
 * goes, and removeResettableKeys() follows it.
 */
#include "core/SettingsReset.h"

#include "core/UserDefaults.h"

#include <QProcess>

namespace sculptory::core::SettingsReset {

const QSet<QString>& keptKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("onboardingComplete"),  QStringLiteral("lastSeenVersion"),
        QStringLiteral("crashScanCutoff"),     QStringLiteral("modelFolderPath"),
        QStringLiteral("agreedModelLicenses"), QStringLiteral("territoriesConfirmedOutside"),
        QStringLiteral("workspaceIsExternal"),
    };
    return keys;
}

QStringList keysToRemove(const UserDefaults& defaults)
{
    QStringList keys = defaults.keys();
    keys.removeIf([](const QString& key) {
        // "SU" keys belong to the software updater, which keeps its own schedule.
        return keptKeys().contains(key) || key.startsWith(u"workspace") || key.startsWith(u"SU");
    });
    keys.sort();
    return keys;
}

bool removeResettableKeys(UserDefaults& defaults)
{
    QStringList keep = defaults.keys();
    const QStringList removed = keysToRemove(defaults);
    // The store takes the keys to keep, so the removal list is turned round: from "theme" and
    // "workspacePath", only "workspacePath" stays in `keep`.
    keep.removeIf([&removed](const QString& key) { return removed.contains(key); });
    return defaults.removeAllExcept(keep);
}

bool relaunch(const QString& executable)
{
    return QProcess::startDetached(executable, {QString::fromLatin1(kRelaunchArgument)});
}

} // namespace sculptory::core::SettingsReset
