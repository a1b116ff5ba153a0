#pragma once

#include "engines/EnginePackRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace sculptory::engines {

// One engine pack: where it lives, which version is installed, and its observable state.
// Lives on the GUI thread. The static lookups only read the file system and the workspace
// configuration file and may be called from any thread.
//
// Pack folder layout: "{pack folder}/{version}/bin/python3.11" beside "pack.json"; names in
// the pack folder that begin with "." are bookkeeping (".staging", ".staging-{version}",
// ".update-{packVersion}") and never count as installed versions.
class EngineInstaller : public QObject {
    Q_OBJECT
public:
    using Release = EnginePackRelease;
    using State = EnginePackState;
    using PackStamp = EnginePackStamp;
    using PackUpdate = EnginePackUpdate;

    // The interpreter inside a pack root.
    static inline const QString kPythonRelativePath = QStringLiteral("bin/python3.11");

    // The release record of an engine's pack from the configured release source; none for
    // engines without a pack.
    static std::optional<Release> release(core::EngineKind kind);

    // The per-user data folder ("~/.local/share"); the application's own files live in its
    // "Sculptory" folder.
    static QString applicationSupport();
    // "{engine root}/Engines" of the configured workspace, or none when no workspace is
    // configured or its drive is not connected.
    static std::optional<QString> workspaceEnginesRoot();
    // The pack folder in use for a pack name: the workspace's when it holds a Python or when
    // the legacy folder holds none, else the legacy folder in the application's data folder.
    static QString enginesDirectory(const QString& packName);
    // The legacy pack folder, "{application data}/Sculptory/{packName}".
    static QString legacyEnginesDirectory(const QString& packName);
    // The Python of the newest version folder in a pack folder. Versions rank numerically
    // ("3.11" above "3.9"); hidden names are skipped.
    static std::optional<QString> newestPackPython(const QString& packFolder);

    EngineInstaller(QString packName, std::optional<Release> release, QObject* parent = nullptr);
    ~EngineInstaller() override;

    const QString& packName() const { return m_packName; }
    const std::optional<Release>& release() const { return m_release; }

    QString enginesDirectory() const { return enginesDirectory(m_packName); }
    QString stagingDirectory() const;
    std::optional<QString> installedPackPython() const { return newestPackPython(enginesDirectory()); }
    bool isInstalled() const { return installedPackPython().has_value(); }
    // The name of the version folder holding the installed Python.
    std::optional<QString> installedVersion() const;

    const State& state() const { return m_state; }
    // When checking and unpacking a downloaded archive began; none otherwise.
    const std::optional<QDateTime>& verifyStartedAt() const { return m_verifyStartedAt; }

signals:
    void stateChanged();
    void verifyStartedAtChanged();

protected:
    void setState(const State& state);
    void setVerifyStartedAt(const std::optional<QDateTime>& startedAt);
    // Derives the state from the disk again (ready with the installed version, or not
    // installed) and clears the verification time.
    void refreshState();

private:
    QString m_packName;
    std::optional<Release> m_release;
    State m_state = State::notInstalled();
    std::optional<QDateTime> m_verifyStartedAt;
};

} // namespace sculptory::engines
