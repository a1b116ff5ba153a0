#pragma once

#include "storage/ModelManifest.h"
#include "ui/generate/EngineCatalogue.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::ui {

class EnginePickerPopover;

// The setup page's card that shows and changes how the next run goes: the engine (or Auto),
// the quality preset, the texture, and behind "Advanced" the mesh, the engine's own options,
// the seed and the background; with the expected time and memory and the warnings that
// apply. It writes the choices straight into the settings and the generator view model and
// keeps no copy of them; it is redrawn whenever one of them changes, whoever changes it.
// It starts no run.
class GenerateCard : public QWidget {
    Q_OBJECT

public:
    // What the host gives the card.
    struct Inputs {
        // GB of memory the host measured as free for this run.
        std::function<int()> availableGB;
        // The number of photos the run would use (0 is possible).
        std::function<int()> photoCount;
        // The user picked an engine by hand in the picker.
        std::function<void(const storage::ModelManifest&)> onChooseEngine;
        // An engine option, the texture switch or a reset changed the option values.
        std::function<void()> onOptionChanged;
        // The host's view shown in the Output group (the high-detail texture row); none when empty.
        std::function<QWidget*(QWidget* parent)> highDetail;
        // Forces the Advanced disclosure open (screenshots).
        bool advancedForSnapshot = false;
        // Opens the Settings window.
        std::function<void()> openSettings;
        // Where "generate.advancedOpen" is kept; the standard preferences when null.
        core::UserDefaults* defaults = nullptr;
    };

    // The inputs read from the model: free memory from /proc and the photo count from the
    // composer. What picking an engine does is the host's (none here).
    static Inputs defaultInputs(app::AppModel& model);

    GenerateCard(app::AppModel& model, EngineCatalogue catalogue, Inputs inputs, QWidget* parent = nullptr);
    ~GenerateCard() override;

    // "Fast", "Balanced", "High".
    static QString shortName(core::GenerationPreset preset);

    // The selected engine; none when the stored id names no generator.
    std::optional<storage::ModelManifest> engine() const;
    // The phrases saying how the settings differ from the engine's defaults.
    QStringList changes() const;
    bool autoActive() const;
    // Restores the engine's option defaults, the full mesh and a random seed.
    void resetAdvanced();
    // Opens the engine picker (the "Change…" button).
    void showEngines();
    EnginePickerPopover* enginePicker() const;
    bool advancedOpen() const;
    void setAdvancedOpen(bool open);

    // Redraws from the shared state now (normally deferred to the next turn of the event loop).
    void rebuildNow();
    // The host measured free memory again: the card redraws when its memory notice changes.
    void memoryMeasured();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    QWidget* buildHeader();
    QWidget* buildQualityPicker(const storage::ModelManifest& engine);
    QWidget* buildTextureSwitch(const storage::ModelManifest& engine, const storage::ModelOption& option);
    QWidget* buildSummary(const QString& text);
    QWidget* buildAdvanced();
    QWidget* buildAdvancedContent(const std::optional<storage::ModelManifest>& engine);
    QString description(const storage::ModelManifest& engine) const;
    // "12 GB free; this run needs about 18 GB…" while the run needs more than is free.
    std::optional<QString> memoryNotice(const storage::ModelManifest& engine) const;
    void chooseEngine(const storage::ModelManifest& row);
    void chooseAuto();
    void manageEngines();
    void optionChanged();

    app::AppModel& m_model;
    EngineCatalogue m_catalogue;
    Inputs m_inputs;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QPointer<EnginePickerPopover> m_picker;
    bool m_rebuildPending = false;
    std::optional<QString> m_shownMemoryNotice;
};

} // namespace sculptory::ui
