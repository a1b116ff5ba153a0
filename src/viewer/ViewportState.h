#pragma once

#include "mesh/CropBox.h"
#include "render/PreviewMode.h"
#include "render/ViewerLighting.h"

#include "scene/Color.h"

#include <QString>

#include <optional>

namespace sculptory::viewer {

// Everything a host decides about what a viewport shows. The viewport compares each new
// state with what it has applied and redoes only what changed: a new file or reload token
// reloads, a lighting change relights without reloading, and so on.
struct ViewportState {
    QString modelPath;
    render::PreviewMode mode = render::PreviewMode::textured;
    render::ViewerLighting lighting;
    // The shadow-catching floor, with the key light casting shadows.
    bool groundShadow = false;
    // Export previews: a background and floor colour of their own, a factor on the lights.
    std::optional<scene::Color> previewBackground;
    std::optional<double> previewLightingScale;
    // The crop box to preview; nothing previews nothing.
    std::optional<mesh::CropBox> cropBox;
    // A new token reloads the same file.
    int reloadToken = 0;
    // The appearance, for the automatic background colour.
    bool dark = false;

    bool operator==(const ViewportState&) const = default;
};

} // namespace sculptory::viewer
