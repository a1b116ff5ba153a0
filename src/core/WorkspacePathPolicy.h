#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sculptory::core {

// Decides whether a folder the user picked may serve as a workspace or an engine root, and
// says why not. Drives are the mount points directly below the mount roots (/media/$USER,
// /run/media/$USER and /mnt): a drive's root is refused, a folder on it is allowed and
// flagged external when the drive says it is not internal.
class WorkspacePathPolicy {
public:
    struct Evaluation {
        bool isAllowed = false;
        // The folder lies on a drive that reports itself as not internal (also set when a
        // whole drive is refused).
        bool isExternalVolume = false;
        // Why the folder is refused; present exactly when it is not allowed.
        std::optional<QString> message;

        friend bool operator==(const Evaluation&, const Evaluation&) = default;
    };

    // What the policy reads of the machine; tests supply their own.
    struct Environment {
        QString homePath;
        QStringList mountRoots;
        // Whether the drive mounted at the given path is internal; none when that cannot be
        // told, which counts as internal. May block while it asks the system.
        std::function<std::optional<bool>(const QString& volumePath)> volumeIsInternal;

        // This user's home folder and mount roots; no drive probe (every drive counts as
        // internal until a caller supplies one).
        static Environment system();
    };

    // The places where removable drives are mounted for this user: /media/$USER,
    // /run/media/$USER and /mnt.
    static QStringList systemMountRoots();

    // Where `standardizedPath` lies below one of `mountRoots`: the mount root and the path
    // components that follow it (the first one names the drive). None when it lies below no
    // mount root.
    struct DriveLocation {
        QString mountRoot;
        QStringList components;
        QString volumePath() const { return mountRoot + QLatin1Char('/') + components.first(); }
    };
    static std::optional<DriveLocation> locateOnDrive(const QString& standardizedPath, const QStringList& mountRoots);

    WorkspacePathPolicy();
    explicit WorkspacePathPolicy(Environment environment);

    const Environment& environment() const { return m_environment; }

    // Never fails: a refusal is a verdict with its message. Changes nothing on disk.
    Evaluation evaluate(const QString& folder) const;

private:
    Environment m_environment;
};

} // namespace sculptory::core
