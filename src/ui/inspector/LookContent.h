#pragma once

#include "ui/inspector/InspectorContext.h"

#include "render/PreviewMode.h"
#include "render/ViewerBackground.h"
#include "render/ViewerEnvironment.h"
#include "render/ViewerLighting.h"

#include <QAbstractButton>
#include <QHash>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::ui {

class InspectorPane;
class SegmentedControl;
class SliderRow;
class ToggleSwitch;

// The Look tab: render mode, environment, key light, shadow, background and camera of the
// preview, reset and "Use for New Models". It changes only the result screen's look, never
// the model's files. The five groups remember whether they are open in the preferences.
class LookContent : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kGroupKeys[] = {"look.finerOpen", "look.environmentOpen", "look.shadowOpen",
                                                 "look.backgroundOpen", "look.cameraOpen"};

    LookContent(InspectorContext context, QWidget* parent = nullptr);

    // The note under the material pills; empty when none applies.
    static QString textureNote(const core::GenerationJob& job);
    // A generated run that produced no texture (the engine itself is not geometry only).
    static bool runUntextured(const core::GenerationJob& job);

    // Parts for tests.
    QAbstractButton* materialPill(render::PreviewMode mode) const;
    QAbstractButton* environmentCard(render::ViewerEnvironment environment) const;
    QAbstractButton* backgroundSwatch(render::ViewerBackground background) const;
    QAbstractButton* groupHeader(const QString& title) const;
    SliderRow* slider(const QString& title) const;
    ToggleSwitch* toggle(const QString& title) const;
    ToggleSwitch* groundShadowSwitch() const { return m_groundShadow; }
    SegmentedControl* lensControl() const { return m_lens; }
    SegmentedControl* spinControl() const { return m_spin; }
    QPushButton* resetLookButton() const { return m_resetLook; }
    QPushButton* resetViewButton() const { return m_resetView; }
    QPushButton* saveButton() const { return m_save; }
    bool savedForNew() const { return m_savedForNew; }
    QLabel* noteLabel() const { return m_note; }

private:
    void build();
    QWidget* group(const QString& title, const char* key, const std::function<void(QWidget* body)>& fill);
    SliderRow* addSlider(QLayout* layout, const QString& title, double minimum, double maximum, const char* format,
                         double scale, double render::ViewerLighting::* field);
    ToggleSwitch* addToggle(QLayout* layout, const QString& title, bool render::ViewerLighting::* field);
    void refresh();
    void saveForNewModels();

    InspectorContext m_context;
    InspectorPane* m_pane = nullptr;
    bool m_savedForNew = false;
    QHash<int, QAbstractButton*> m_pills;
    QHash<int, QAbstractButton*> m_cards;
    QHash<int, QAbstractButton*> m_swatches;
    QHash<QString, QAbstractButton*> m_groupHeaders;
    QHash<QString, SliderRow*> m_sliders;
    QHash<QString, ToggleSwitch*> m_toggles;
    std::vector<std::function<void()>> m_refreshers;
    ToggleSwitch* m_groundShadow = nullptr;
    SegmentedControl* m_lens = nullptr;
    SegmentedControl* m_spin = nullptr;
    QPushButton* m_resetLook = nullptr;
    QPushButton* m_resetView = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_shadowHint = nullptr;
    SliderRow* m_brightness = nullptr;
};

} // namespace sculptory::ui
