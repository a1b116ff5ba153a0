#pragma once

// Whether one generator of the catalogue can run on this computer now and, when it cannot,
// what stands in the way. Every engine list, picker and automatic choice asks this one rule;
// nothing stores its answer.

#include "core/LicenseTerritory.h"
#include "storage/ModelInstallState.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::app {

class AppModel;

class ModelAvailability {
public:
    enum class Kind {
        ready,
        downloading,        // fraction 0…1 and an optional time-left text
        failed,             // the download's message
        settingUpEngine,
        needsEngine,
        notDownloaded,
        comingSoon,
        insufficientMemory, // a sentence
        unsupported,        // a sentence
        restrictedHere,     // a sentence
        notOnLinux,         // no runner script: the engine cannot run on this system at all
        notOffered,         // a sentence: something it needs has no source with checksums
        engineCheckFailed,  // the self-test's reason: its pack is installed but cannot run
    };

    // Nothing known yet reads as not downloaded.
    ModelAvailability() : ModelAvailability(Kind::notDownloaded) {}

    static ModelAvailability ready() { return ModelAvailability(Kind::ready); }
    static ModelAvailability downloading(double fraction, std::optional<QString> timeLeft = std::nullopt);
    static ModelAvailability failed(QString message);
    static ModelAvailability settingUpEngine() { return ModelAvailability(Kind::settingUpEngine); }
    static ModelAvailability needsEngine() { return ModelAvailability(Kind::needsEngine); }
    static ModelAvailability notDownloaded() { return ModelAvailability(Kind::notDownloaded); }
    static ModelAvailability comingSoon() { return ModelAvailability(Kind::comingSoon); }
    static ModelAvailability insufficientMemory(QString text) { return ModelAvailability(Kind::insufficientMemory, std::move(text)); }
    static ModelAvailability unsupported(QString text) { return ModelAvailability(Kind::unsupported, std::move(text)); }
    static ModelAvailability restrictedHere(QString text) { return ModelAvailability(Kind::restrictedHere, std::move(text)); }
    static ModelAvailability notOnLinux() { return ModelAvailability(Kind::notOnLinux); }
    static ModelAvailability notOffered(QString text) { return ModelAvailability(Kind::notOffered, std::move(text)); }
    static ModelAvailability engineCheckFailed(QString detail)
    {
        return ModelAvailability(Kind::engineCheckFailed, std::move(detail));
    }

    Kind kind() const { return m_kind; }
    bool isReady() const { return m_kind == Kind::ready; }
    // For `downloading`.
    double fraction() const { return m_fraction; }
    const std::optional<QString>& timeLeft() const { return m_timeLeft; }
    // The message of `failed`, the sentence of `insufficientMemory`, `unsupported`,
    // `restrictedHere` and `notOffered`, the self-test's reason of `engineCheckFailed`; empty
    // for the other kinds.
    const QString& text() const { return m_text; }

    // One line for every kind but `ready`: "Downloading 42%, 3 min left", "Not downloaded", …
    std::optional<QString> statusText() const;

    friend bool operator==(const ModelAvailability&, const ModelAvailability&) = default;

private:
    explicit ModelAvailability(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    double m_fraction = 0;
    std::optional<QString> m_timeLeft;
    QString m_text;
};

// Everything the rule reads about one generator, gathered at the moment of the question.
struct AvailabilityFacts {
    bool developerOnly = false;
    bool comingSoon = false;
    bool debugMode = false;
    bool developerSetup = false; // of the generator itself
    std::optional<core::LicenseTerritory::Family> licenseFamily;
    bool familyConfirmed = false; // the user confirmed being outside the family's territories
    bool isPhotoScan = false;
    bool photoScanSupported = false;
    int physicalGB = 0;
    int minimumGB = 0;
    bool fullyInstalled = false;

    // The generator first, then its required dependencies in order.
    struct Item {
        storage::ModelInstallState state = storage::ModelInstallState::unknown();
        std::optional<QString> timeLeft;
        bool developerSetup = false;
        bool isPhotoScan = false;
    };
    QList<Item> items;

    bool hasInstaller = false; // Photo Scan and Hunyuan3D have no engine pack
    bool packInstalling = false;
    bool packInstalled = false;
    bool releaseKnown = false;
    bool packChecking = false;                // the installed pack's self-test runs
    std::optional<QString> packCheckFailure; // it failed, with this reason

    bool runnerPresent = true; // the engine's runner script is installed
    bool lacksNeededGpu = false; // it runs on CUDA only and this computer has no NVIDIA GPU
    // Why what it lacks cannot be fetched (weights without a source, no pack to be had).
    std::optional<QString> unofferedReason;
};

// The first rule that applies: hidden, not on Linux, no NVIDIA GPU for a CUDA-only engine,
// withheld by territory, Photo Scan,
// memory, installed, downloads, engine being installed or checked, a pack that failed its
// check, missing weights (not offered when something has no source), engine pack.
ModelAvailability decideAvailability(const AvailabilityFacts& facts);

// The facts of `generator` as the model and its services have them now.
AvailabilityFacts availabilityFacts(const AppModel& model, const storage::ModelManifest& generator);

ModelAvailability availability(const AppModel& model, const storage::ModelManifest& generator);

} // namespace sculptory::app
