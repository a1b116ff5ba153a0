#pragma once

#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}
namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui {

// What an engine can do on this computer right now. Only `ready` counts as installed and usable.
class ModelAvailability {
public:
    enum class Kind {
        ready,
        downloading,        // fraction 0…1 and an optional detail
        failed,             // the install's message
        insufficientMemory, // why
        unsupported,        // why
        restrictedHere,     // why
        settingUpEngine,
        needsEngine,
        notDownloaded,
        comingSoon,
    };

    static ModelAvailability ready() { return ModelAvailability(Kind::ready); }
    static ModelAvailability downloading(double fraction, std::optional<QString> detail = std::nullopt);
    static ModelAvailability failed(QString message);
    static ModelAvailability insufficientMemory(QString text);
    static ModelAvailability unsupported(QString text);
    static ModelAvailability restrictedHere(QString text);
    static ModelAvailability settingUpEngine() { return ModelAvailability(Kind::settingUpEngine); }
    static ModelAvailability needsEngine() { return ModelAvailability(Kind::needsEngine); }
    static ModelAvailability notDownloaded() { return ModelAvailability(Kind::notDownloaded); }
    static ModelAvailability comingSoon() { return ModelAvailability(Kind::comingSoon); }

    Kind kind() const { return m_kind; }
    bool isReady() const { return m_kind == Kind::ready; }
    double fraction() const { return m_fraction; }

    // "Downloading 42%, 1 min left", "Not downloaded", …; none when ready.
    std::optional<QString> statusText() const;

    // Worked out afresh from the model's install, download and settings state.
    static ModelAvailability of(const app::AppModel& model, const storage::ModelManifest& row);

    friend bool operator==(const ModelAvailability&, const ModelAvailability&) = default;

private:
    explicit ModelAvailability(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    double m_fraction = 0;
    std::optional<QString> m_text;
};

} // namespace sculptory::ui
