#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::render {

// The viewer's render modes: how every material of a model is drawn. The raw value is also
// the mode's identity and the title shown for it.
enum class PreviewMode { textured, wireframe, clay, glass, mirror, gold, normals, xray, toon };

inline constexpr std::array kAllPreviewModes{
    PreviewMode::textured, PreviewMode::wireframe, PreviewMode::clay,
    PreviewMode::glass,    PreviewMode::mirror,    PreviewMode::gold,
    PreviewMode::normals,  PreviewMode::xray,      PreviewMode::toon,
};

QString toRaw(PreviewMode mode); // e.g. "Wire", "X-Ray"
std::optional<PreviewMode> previewModeFromRaw(QStringView raw);

} // namespace sculptory::render
