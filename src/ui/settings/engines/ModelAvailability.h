#pragma once

// Whether one generator can run on this computer and how far it is installed: the first rule
// that applies, from "not offered" through "withheld by its licence territory", "not enough
// memory" and "ready" to the install progress of its weights and its engine pack.

#include "core/LicenseTerritory.h"
#include "storage/ModelInstallState.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}
namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui::settings {

struct ModelAvailability {
    enum class Kind {
        downloading,        // `fraction`, `remaining`
        failed,             // `text`: the failure message
        insufficientMemory, // `text`: the sentence
        unsupported,        // `text`: the reason
        restrictedHere,     // `text`: the sentence
        ready,
        settingUpEngine,
        needsEngine,
        notDownloaded,
        comingSoon,
    };
    Kind kind = Kind::notDownloaded;
    double fraction = 0;
    std::optional<QString> remaining;
    QString text;

    static ModelAvailability plain(Kind kind) { return {kind, 0, std::nullopt, {}}; }
    static ModelAvailability with(Kind kind, QString text) { return {kind, 0, std::nullopt, std::move(text)}; }
    friend bool operator==(const ModelAvailability&, const ModelAvailability&) = default;
};

// Everything the rule reads about one generator.
struct AvailabilityFacts {
    bool developerOnly = false;
    bool comingSoon = false;
    bool debugMode = false;
    bool developerSetup = false;
    std::optional<core::LicenseTerritory::Family> licenseFamily;
    bool familyConfirmed = false;
    bool isPhotoScan = false;
    bool photoScanSupported = false;
    int physicalGB = 0;
    int minimumGB = 0;
    bool fullyInstalled = false;
    // The engine's own state first, then its required dependencies', with the remaining-time
    // text of each.
    QList<storage::ModelInstallState> states;
    QList<std::optional<QString>> remaining;
    bool hasInstaller = false;
    bool packInstalling = false;
    bool packInstalled = false;
    bool releaseKnown = false;
};

ModelAvailability decideAvailability(const AvailabilityFacts& facts);

// The facts of `row` as the model and its services have them now.
AvailabilityFacts availabilityFacts(const app::AppModel& model, const storage::ModelManifest& row);
ModelAvailability availability(const app::AppModel& model, const storage::ModelManifest& row);

} // namespace sculptory::ui::settings
