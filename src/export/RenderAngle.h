#pragma once

#include <QString>
#include <QStringView>
#include <QVector3D>

#include <array>
#include <optional>

namespace sculptory::exporting {

// The fixed camera angles of a still picture.
enum class RenderAngle { front, threeQuarter, side, back, isometric, top, closeUp };

inline constexpr std::array kAllRenderAngles{
    RenderAngle::front,     RenderAngle::threeQuarter, RenderAngle::side,    RenderAngle::back,
    RenderAngle::isometric, RenderAngle::top,          RenderAngle::closeUp,
};

// The image export panel's default selection for batch export, in this order.
inline constexpr std::array kRenderAngleBatchSet{RenderAngle::front, RenderAngle::side, RenderAngle::back,
                                                 RenderAngle::threeQuarter};

QString toRaw(RenderAngle angle); // "front", "threeQuarter", ...
std::optional<RenderAngle> renderAngleFromRaw(QStringView raw);

// The unit direction from the model's centre towards the camera. Every angle looks from
// slightly above; `top` from highest.
QVector3D direction(RenderAngle angle);

// What stands behind a still.
enum class RenderBackground { transparent, dark, light };

inline constexpr std::array kAllRenderBackgrounds{RenderBackground::transparent, RenderBackground::dark,
                                                  RenderBackground::light};

QString toRaw(RenderBackground background);
std::optional<RenderBackground> renderBackgroundFromRaw(QStringView raw);

} // namespace sculptory::exporting
