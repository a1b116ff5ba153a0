/*
 * Keeps the installer's observable state in step with the pack folder on disk. refreshState reads
 * the installed version, looks up the remembered self-test answer for it and hands both to setters
 * that emit a signal only when a value changes. The constructor runs it once, so the state is
 * already right when the first listener connects.
 */
#include "engines/EngineInstaller.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::engines {

EngineInstaller::EngineInstaller(QString packName, std::optional<Release> release, QObject* parent)
    : QObject(parent), m_packName(std::move(packName)), m_release(std::move(release)),
      m_hold(&EnginePackHold::shared())
{
    refreshState();
}

EngineInstaller::~EngineInstaller()
{
    // Workers post progress to this object; none may outlive it. Every step polls the
    // cancel flag, so the wait is short.
    m_cancel.cancel();
    m_work.waitForFinished();
    m_checkWork.waitForFinished();
    // Zero means no request is waiting.
    if (m_holdRequest != 0 && m_hold)
        m_hold->withdraw(m_holdRequest);
}

void EngineInstaller::setOffer(const EnginePackOffer& offer)
{
    // An offer without a release keeps the record already held, while the local build and the
    // reason are replaced each time.
    if (offer.release)
        m_release = offer.release;
    m_localBuild = offer.localBuild;
    m_unofferedReason = offer.reason;
}

QString EngineInstaller::stagingDirectory() const
{
    return QDir(enginesDirectory()).filePath(QStringLiteral(".staging"));
}

std::optional<QString> EngineInstaller::installedVersion() const
{
    // Walks up from the interpreter: ".../3.11/bin/python3.11" loses the file name, then "bin",
    // and the last name left is "3.11".
    const std::optional<QString> python = installedPackPython();
    if (!python)
        return std::nullopt;
    // ".../{version}/bin/python3.11"
    return QFileInfo(QFileInfo(QFileInfo(*python).path()).path()).fileName();
}

void EngineInstaller::setState(const State& state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that calls state() reads the new value.
    m_state = state;
    emit stateChanged();
}

void EngineInstaller::setVerifyStartedAt(const std::optional<QDateTime>& startedAt)
{
    if (m_verifyStartedAt == startedAt)
        return;
    m_verifyStartedAt = startedAt;
    emit verifyStartedAtChanged();
}

void EngineInstaller::setPackCheck(const EnginePackCheck& check)
{
    if (m_packCheck == check)
        return;
    m_packCheck = check;
    emit packCheckChanged();
}

void EngineInstaller::refreshState()
{
    setVerifyStartedAt(std::nullopt);
    const std::optional<QString> version = installedVersion();
    setState(version ? State::ready(*version) : State::notInstalled());
    // A check under way reports for itself when it ends.
    if (m_packCheck.kind == EnginePackCheck::Kind::checking)
        return;
    // Without an installed version no record is read, and the check falls back to unchecked.
    const std::optional<EnginePackCheck> remembered =
        version ? readCheckRecord(enginesDirectory(), *version) : std::nullopt;
    setPackCheck(remembered.value_or(EnginePackCheck::unchecked()));
}

} // namespace sculptory::engines

#include "moc_EngineInstaller.cpp"
