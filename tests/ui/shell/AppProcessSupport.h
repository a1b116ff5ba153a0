#pragma once

// Helpers of the tests that start the real application program: a private home whose XDG
// folders, preferences and runtime folder belong to the test alone, and a look at the
// process table.

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace sculptory::testing {

struct PrivateHome {
    explicit PrivateHome(TempDir& temp)
        : home(temp.makeDir(QStringLiteral("home")))
        , runtime(temp.makeDir(QStringLiteral("runtime")))
    {
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(configFolder());
        QDir().mkpath(dataFolder());
    }

    QString configFolder() const { return home + QStringLiteral("/.config/Sculptory"); }
    QString dataFolder() const { return home + QStringLiteral("/.local/share/Sculptory"); }
    QString socket() const { return runtime + QStringLiteral("/Sculptory.socket"); }
    QString lockFile() const { return runtime + QStringLiteral("/Sculptory.lock"); }

    // The preferences file, as the application stores it.
    bool writeDefaults(const QByteArray& json) const
    {
        QFile file(configFolder() + QStringLiteral("/defaults.json"));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
    }

    // The environment of a program started on this home. `platform` is the Qt platform
    // plugin ("offscreen", or "xcb" on the test's X server).
    QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // No desktop services of the developer's session.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    QString home;
    QString runtime;
};

// The process group of `pid`, or none when the process is gone.
std::optional<pid_t> processGroupOf(pid_t pid);
// The live processes (zombies do not count) of process group `group`.
QList<pid_t> livingMembersOf(pid_t group);

} // namespace sculptory::testing
