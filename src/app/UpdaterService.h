#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::app {

class UpdateChecker;

// The observable face of software updates for the views: whether a check can start now,
// when the last one ran, whether checks run on their own, the newer signed release the feed
// offers, and an update whose relaunch waits because the application is busy. A relaunch is
// never carried out while `isBusy` answers true; it waits and happens at the first
// `installPendingUpdateIfReady()` that finds the application idle. Lives on the GUI thread.
//
// Settings (user defaults): "SUFeedURL" the feed's address, "SUEnableAutomaticChecks"
// (true when absent) and "SULastCheckTime" (ISO-8601), kept across a settings reset.
class UpdaterService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(std::optional<QDateTime> lastCheckedAt READ lastCheckedAt NOTIFY lastCheckedAtChanged)
    Q_PROPERTY(std::optional<QString> pendingInstallVersion READ pendingInstallVersion NOTIFY pendingInstallVersionChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(std::optional<QString> availableVersion READ availableVersion NOTIFY outcomeChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY outcomeChanged)

public:
    static constexpr const char* kFeedURLKey = "SUFeedURL";
    static constexpr const char* kAutomaticChecksKey = "SUEnableAutomaticChecks";
    static constexpr const char* kLastCheckTimeKey = "SULastCheckTime";
    // Automatic checks run this often while the application is open.
    static constexpr int kCheckIntervalMs = 24 * 60 * 60 * 1000;

    struct Options {
        core::UserDefaults* defaults = nullptr; // the standard defaults when null
        QByteArray publicKey;                   // the built-in key when empty
        QString currentVersion;                 // the application's version when empty
        // Check in the background now and then on the schedule; false in a test host, which
        // never reaches the network on its own, and in a host that starts the schedule later.
        bool startChecking = true;
    };

    explicit UpdaterService(QObject* parent = nullptr);
    explicit UpdaterService(Options options, QObject* parent = nullptr);
    ~UpdaterService() override;

    UpdateChecker& checker() const { return *m_checker; }
    // A check in the background now (when automatic checks are on) and then on the schedule;
    // a second call changes nothing.
    void startScheduledChecks();
    // A check on the user's request; ignored while one runs.
    void checkForUpdates();
    // The display version of the newer signed release the last check found.
    std::optional<QString> availableVersion() const;
    // One line about the last check for the views ("Sculptory is up to date.", …).
    QString statusText() const;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    const std::optional<QDateTime>& lastCheckedAt() const { return m_lastCheckedAt; }
    const std::optional<QString>& pendingInstallVersion() const { return m_pendingInstallVersion; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool on);

    // Set by the application model: true while anything runs that a relaunch would cut off.
    void setIsBusy(std::function<bool()> isBusy) { m_isBusy = std::move(isBusy); }
    bool isBusy() const { return m_isBusy ? m_isBusy() : false; }

    // Called when an update is ready to install and relaunch: carries it out at once when
    // the application is idle (true), else remembers it (replacing an earlier one) and
    // answers false.
    bool offerInstall(const QString& displayVersion, std::function<void()> installAndRelaunch);
    // Carries out a waiting install when the application is idle now.
    void installPendingUpdateIfReady();

signals:
    void canCheckForUpdatesChanged();
    void lastCheckedAtChanged();
    void pendingInstallVersionChanged();
    void automaticallyChecksForUpdatesChanged();
    void outcomeChanged();

protected:
    void setCanCheckForUpdates(bool can);
    void setLastCheckedAt(const std::optional<QDateTime>& when);

private:
    void checkFinished();
    void updateCanCheck();
    void setPendingInstallVersion(const std::optional<QString>& version);

    bool m_canCheckForUpdates = false;
    std::optional<QDateTime> m_lastCheckedAt;
    std::optional<QString> m_pendingInstallVersion;
    bool m_automaticallyChecksForUpdates = true;
    core::UserDefaults* m_defaults = nullptr;
    UpdateChecker* m_checker = nullptr;
    QTimer* m_timer = nullptr;
    std::function<bool()> m_isBusy;
    std::function<void()> m_pendingInstall;
};

} // namespace sculptory::app
