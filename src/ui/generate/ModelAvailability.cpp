/*
 * Works out what keeps an engine from being used and words it for display. The checks run in a
 * fixed order and the first obstacle found is the answer, so a row that fails several tests shows
 * one reason. The result is a snapshot holding a kind plus the fraction or text that kind needs,
 * with no link back to the model, so it has to be worked out again after an install, a download or
 * a setting changes.
 */
#include "ui/generate/ModelAvailability.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/LicenseTerritory.h"
#include "engines/EngineInstaller.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "ui/generate/RunWording.h"

#include <cmath>

namespace sculptory::ui {

ModelAvailability ModelAvailability::downloading(double fraction, std::optional<QString> detail)
{
    ModelAvailability a(Kind::downloading);
    a.m_fraction = fraction;
    // One text member serves several kinds: the detail of a download, the message of a failure or
    // the reason an engine is ruled out. What it means depends on the kind.
    a.m_text = std::move(detail);
    return a;
}

ModelAvailability ModelAvailability::failed(QString message)
{
    ModelAvailability a(Kind::failed);
    a.m_text = std::move(message);
    return a;
}

ModelAvailability ModelAvailability::insufficientMemory(QString text)
{
    ModelAvailability a(Kind::insufficientMemory);
    a.m_text = std::move(text);
    return a;
}

ModelAvailability ModelAvailability::unsupported(QString text)
{
    ModelAvailability a(Kind::unsupported);
    a.m_text = std::move(text);
    return a;
}

ModelAvailability ModelAvailability::restrictedHere(QString text)
{
    ModelAvailability a(Kind::restrictedHere);
    a.m_text = std::move(text);
    return a;
}

std::optional<QString> ModelAvailability::statusText() const
{
    switch (m_kind) {
    case Kind::ready: return std::nullopt;
    case Kind::downloading: {
        // Truncated, so 0.999 shows as 99% and 100% appears only once the fraction reaches 1.
        QString text = QStringLiteral("Downloading %1%").arg(static_cast<long long>(std::trunc(m_fraction * 100)));
        if (m_text && !m_text->isEmpty())
            text += QStringLiteral(", ") + *m_text;
        return text;
    }
    case Kind::failed:
        return m_text && !m_text->isEmpty() ? *m_text : QStringLiteral("Download needs attention");
    case Kind::insufficientMemory:
    case Kind::unsupported:
    // A missing text gives an empty string here, since no value at all stands for ready.
    case Kind::restrictedHere: return m_text.value_or(QString());
    case Kind::settingUpEngine: return QStringLiteral("Setting up the engine\u2026");
    case Kind::needsEngine: return QStringLiteral("Downloaded. Its engine still needs installing.");
    case Kind::notDownloaded: return QStringLiteral("Not downloaded");
    case Kind::comingSoon: return QStringLiteral("Coming soon");
    }
    return std::nullopt;
}

ModelAvailability ModelAvailability::of(const app::AppModel& model, const storage::ModelManifest& row)
{
    using storage::ModelDownloadManager;
    const bool developerSetup = ModelDownloadManager::devEngineAvailable(row);
    // A developer setup lifts the coming-soon mark but not the developer-only one, which needs
    // debug mode.
    if ((row.developerOnly && !model.settings().debugMode()) || (row.comingSoon && !developerSetup))
        return comingSoon();
    // Object capture depends only on photo scanning being available, so these rows never reach the
    // memory, licence and download checks below.
    if (row.engineKind == core::EngineKind::objectCapture) {
        return model.photoScanAvailable()
            ? ready()
            : unsupported(QStringLiteral("Needs COLMAP, which is not installed on this computer"));
    }
    // Having exactly the required amount is enough: a row that needs 16 GB passes on 16.
    if (row.minUnifiedMemoryGB > ModelDownloadManager::physicalMemoryGB())
        return insufficientMemory(QStringLiteral("Needs %1 GB of memory").arg(row.minUnifiedMemoryGB));
    // Comes before the install check, so even a fully installed engine stays restricted until its
    // licence family is confirmed. Rows without a family skip this.
    if (row.licenseFamily
        && !model.settings().territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily)))
        return restrictedHere(QStringLiteral("Its licence does not cover every region; confirm in Settings"));
    if (model.generatorFullyInstalled(row))
        return ready();
    const storage::ModelInstallState state = model.modelDownloads().state(row);
    switch (state.kind()) {
    case storage::ModelInstallState::Kind::downloading:
        return downloading(state.percent(), state.detail().isEmpty() ? std::nullopt : std::optional(state.detail()));
    case storage::ModelInstallState::Kind::failed: return failed(state.failureText());
    // The download is complete but the full install check above failed, so the engine is what
    // remains. Without an installer object the row reports that its engine is needed.
    case storage::ModelInstallState::Kind::installed: {
        const engines::EngineInstaller* installer = model.engineInstaller(row.engineKind);
        if (installer && (installer->isBusy() || installer->state().isInstalling()))
            return settingUpEngine();
        return needsEngine();
    }
    case storage::ModelInstallState::Kind::unknown:
    case storage::ModelInstallState::Kind::notInstalled: break;
    }
    return notDownloaded();
}

} // namespace sculptory::ui
