#pragma once

// Draws the showcase's pictures of one gallery example with the offscreen renderer: the
// frames of one turn of its model on the showcase's dark viewport, and a "photograph" of it
// in a bright studio.

#include "scene/Scene.h"

#include <QImage>
#include <QString>

#include <optional>

namespace sculptory::ui::showcase {

// The colour behind the turning models (sRGB).
inline constexpr float kViewportRed = 0.11f;
inline constexpr float kViewportGreen = 0.115f;
inline constexpr float kViewportBlue = 0.13f;

// Keeps the last example's model between pictures, so the frames of one turn build it once.
// Rendering waits for the shared render thread: use it on a worker thread, never on the GUI
// thread. One instance serves one thread.
class ShowcaseRenderer {
public:
    ShowcaseRenderer();
    ~ShowcaseRenderer();

    // Frame `frame` of a turn of `frameCount` frames, `side` pixels square on the viewport
    // colour. Null for an unknown key or when nothing can be rendered.
    QImage frame(const QString& key, int frame, int frameCount, int side);
    // The example's source photograph, `side` pixels square.
    QImage source(const QString& key, int side);

private:
    bool load(const QString& key);
    QImage draw(float turnDegrees, float elevationDegrees, bool studio, int side);

    QString m_key;
    std::optional<scene::Scene> m_scene;
    scene::NodePtr m_turntable;
    float m_radius = 1;
    float m_centreHeight = 0;
};

} // namespace sculptory::ui::showcase
