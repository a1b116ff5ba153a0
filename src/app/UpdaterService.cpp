/*
 * Puts an UpdateChecker behind observable properties and decides when it runs and when a ready
 * update may relaunch the application. The checker's signals drive the state: an outcome change is
 * passed on and recomputes whether a check can start, and a finished check stores its time in the
 * user defaults. The setters emit only on a real change. An install offered while the application
 * is busy waits in a single slot until installPendingUpdateIfReady finds it idle.
 */
#include "app/UpdaterService.h"

#include "app/UpdateChecker.h"

#include "core/IsoDateTime.h"
#include "core/UserDefaults.h"

#include <QTimer>
#include <QUrl>

namespace sculptory::app {

UpdaterService::UpdaterService(QObject* parent) : UpdaterService(Options{}, parent) {}

UpdaterService::UpdaterService(Options options, QObject* parent)
    : QObject(parent), m_defaults(options.defaults ? options.defaults : &core::UserDefaults::standard())
{
    UpdateChecker::Options checkerOptions;
    checkerOptions.feedUrl = QUrl(m_defaults->stringValue(QString::fromLatin1(kFeedURLKey)).value_or(QString()));
    checkerOptions.publicKey = options.publicKey;
    checkerOptions.currentVersion = options.currentVersion;
    m_checker = new UpdateChecker(checkerOptions, this);
    connect(m_checker, &UpdateChecker::outcomeChanged, this, &UpdaterService::outcomeChanged);
    connect(m_checker, &UpdateChecker::outcomeChanged, this, &UpdaterService::updateCanCheck);
    connect(m_checker, &UpdateChecker::checkFinished, this, &UpdaterService::checkFinished);

    // Assigned directly: the setter would write the fallback true into the defaults and turn an
    // absent key into a stored choice.
    m_automaticallyChecksForUpdates =
        m_defaults->boolValue(QString::fromLatin1(kAutomaticChecksKey)).value_or(true);
    if (const std::optional<QString> last = m_defaults->stringValue(QString::fromLatin1(kLastCheckTimeKey)))
        m_lastCheckedAt = core::parseIsoDateTime(*last);
    // canCheckForUpdates starts out false and the connections above fire only on later changes, so
    // the first value has to be worked out here.
    updateCanCheck();

    if (options.startChecking)
        startScheduledChecks();
}

void UpdaterService::startScheduledChecks()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Tested at each timeout, so switching automatic checks off or on takes effect without
        // touching the timer.
        if (m_automaticallyChecksForUpdates)
            m_checker->check();
    });
    m_timer->start();
    // A zero delay runs the check from the event loop, after the constructor has returned and its
    // caller has had a chance to connect to the signals.
    if (m_automaticallyChecksForUpdates)
        QTimer::singleShot(0, this, [this] { m_checker->check(); });
}

UpdaterService::~UpdaterService() = default;

void UpdaterService::checkForUpdates()
{
    m_checker->setFeedUrl(QUrl(m_defaults->stringValue(QString::fromLatin1(kFeedURLKey)).value_or(QString())));
    m_checker->check();
}

std::optional<QString> UpdaterService::availableVersion() const
{
    const UpdateChecker::Outcome& outcome = m_checker->outcome();
    if (outcome.kind != UpdateChecker::Outcome::Kind::updateAvailable)
        return std::nullopt;
    return outcome.release.displayVersion;
}

QString UpdaterService::statusText() const
{
    const UpdateChecker::Outcome& outcome = m_checker->outcome();
    switch (outcome.kind) {
    case UpdateChecker::Outcome::Kind::idle:
        return {};
    case UpdateChecker::Outcome::Kind::checking:
        return QStringLiteral("Checking for updates\u2026");
    case UpdateChecker::Outcome::Kind::upToDate:
        return QStringLiteral("Sculptory is up to date.");
    case UpdateChecker::Outcome::Kind::updateAvailable:
        return QStringLiteral("Sculptory %1 is available.").arg(outcome.release.displayVersion);
    case UpdateChecker::Outcome::Kind::refused:
    case UpdateChecker::Outcome::Kind::failed:
        return outcome.message;
    }
    return {};
}

void UpdaterService::checkFinished()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_defaults->setValue(QString::fromLatin1(kLastCheckTimeKey), core::formatIsoDateTime(now));
    // The time goes through text and back so that memory holds exactly what the next start will
    // read from the defaults.
    setLastCheckedAt(core::parseIsoDateTime(core::formatIsoDateTime(now)));
}

void UpdaterService::updateCanCheck()
{
    setCanCheckForUpdates(!m_checker->isChecking());
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool on)
{
    // Stored before the comparison: with the key absent and the flag true, passing true still
    // records the choice but emits nothing.
    m_defaults->setValue(QString::fromLatin1(kAutomaticChecksKey), on);
    if (m_automaticallyChecksForUpdates == on)
        return;
    m_automaticallyChecksForUpdates = on;
    emit automaticallyChecksForUpdatesChanged();
}

void UpdaterService::setCanCheckForUpdates(bool can)
{
    if (m_canCheckForUpdates == can)
        return;
    m_canCheckForUpdates = can;
    emit canCheckForUpdatesChanged();
}

void UpdaterService::setLastCheckedAt(const std::optional<QDateTime>& when)
{
    if (m_lastCheckedAt == when)
        return;
    m_lastCheckedAt = when;
    emit lastCheckedAtChanged();
}

void UpdaterService::setPendingInstallVersion(const std::optional<QString>& version)
{
    if (m_pendingInstallVersion == version)
        return;
    m_pendingInstallVersion = version;
    emit pendingInstallVersionChanged();
}

bool UpdaterService::offerInstall(const QString& displayVersion, std::function<void()> installAndRelaunch)
{
    if (!isBusy()) {
        m_pendingInstall = nullptr;
        setPendingInstallVersion(std::nullopt);
        installAndRelaunch();
        return true;
    }
    // Replaces the waiting install even when the version is unchanged; only a different version
    // emits the signal.
    m_pendingInstall = std::move(installAndRelaunch);
    setPendingInstallVersion(displayVersion);
    return false;
}

void UpdaterService::installPendingUpdateIfReady()
{
    if (!m_pendingInstall || isBusy())
        return;
    // Moved out and cleared before the call, so that an install which re-enters this method finds
    // nothing waiting and cannot run twice.
    std::function<void()> install = std::move(m_pendingInstall);
    m_pendingInstall = nullptr;
    setPendingInstallVersion(std::nullopt);
    install();
}

} // namespace sculptory::app

#include "moc_UpdaterService.cpp"
