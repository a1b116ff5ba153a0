#pragma once

#include <QString>

namespace sculptory::viewer {

// Names of the nodes the viewport adds to a loaded scene, each a direct child of the root.
// Measurements of the model leave them (and everything below them) out.
namespace ViewportNodes {

inline const QString kKeyLight = QStringLiteral("sculptory.keylight");
inline const QString kFillLight = QStringLiteral("sculptory.filllight");
inline const QString kFloor = QStringLiteral("sculptory.floor");
inline const QString kGrid = QStringLiteral("sculptory.grid");
inline const QString kCamera = QStringLiteral("sculptory.camera");
inline const QString kCropOverlay = QStringLiteral("cropOverlay");
inline const QString kCropRemoved = QStringLiteral("cropRemoved");

// True for the names above and any other name that begins "sculptory.".
inline bool isViewportNode(const QString& name)
{
    return name.startsWith(QLatin1StringView("sculptory.")) || name == kCropOverlay || name == kCropRemoved;
}

} // namespace ViewportNodes

} // namespace sculptory::viewer
