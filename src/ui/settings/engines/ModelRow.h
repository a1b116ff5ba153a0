#pragma once

// One selectable generator in an engine list: its icon, short name with badges, tagline, what
// stands in its way here (with a progress bar while it downloads), whether it paints textures,
// and a checkmark or the caller's own view at the end; below it, when asked, the engine's
// showcase turntable (or a card saying samples are coming). It asks the availability rule
// again on every change of the downloads, the engine packs and the territory answers.

#include "app/ModelAvailability.h"
#include "core/GenerationEnums.h"
#include "storage/ModelManifest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QProgressBar;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

enum class TextureState { textured, geometryOnly };

TextureState textureState(core::EngineKind kind);

// "Not downloaded · about 8 GB on disk" for a not-downloaded generator of a known size.
QString sizeSuffixed(const QString& status, const app::ModelAvailability& availability, double approxSizeGB);
// Name, tagline, status and "selected", joined by ", ".
QString rowAccessibilityText(const storage::ModelManifest& manifest, const app::ModelAvailability& availability,
                             bool selected);

// The bare icon of the row: a palette for textured models, a cube for geometry only.
class TextureCapabilityIcon : public QLabel {
    Q_OBJECT

public:
    explicit TextureCapabilityIcon(TextureState state, QWidget* parent = nullptr);
};

// The captioned capsule ("Textured", "Geometry only").
class TextureBadge : public QWidget {
    Q_OBJECT

public:
    explicit TextureBadge(TextureState state, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextureState m_state;
};

class ModelRow : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool selected = false;
        bool showsDefaultBadge = false;
        bool showsExample = false; // the engine's showcase turntable, or a placeholder card
        QWidget* trailing = nullptr; // replaces the checkmark; the row takes it over
    };

    ModelRow(app::AppModel& model, storage::ModelManifest manifest, Options options, QWidget* parent = nullptr);

    const storage::ModelManifest& manifest() const { return m_manifest; }
    app::ModelAvailability availability() const;
    // The status line now shown; empty when there is none.
    QString statusText() const;

signals:
    // The row was clicked, whatever the generator's availability.
    void tapped();

private:
    void refresh();
    QWidget* makeExamplePlaceholder(QWidget* parent) const;

    app::AppModel& m_model;
    storage::ModelManifest m_manifest;
    Options m_options;
    QAbstractButton* m_button;
    QLabel* m_icon;
    QLabel* m_status;
    QLabel* m_statusIcon;
    QWidget* m_statusLine;
    QProgressBar* m_progress;
};

} // namespace sculptory::ui::settings
