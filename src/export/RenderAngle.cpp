/*
 * Turns camera angles and backgrounds into their text forms and back through one table per enum,
 * and gives each angle a unit vector that says where the camera stands.
 */
#include "export/RenderAngle.h"

#include "core/RawValue.h"

namespace sculptory::exporting {

namespace {

// Both conversions read this one table, so the text written for an angle is the text accepted for
// it. A further angle needs a row here, a higher row count and a case in direction().
constexpr core::RawValueTable<RenderAngle, 7> kAngleRaw{{
    {RenderAngle::front, "front"},
    {RenderAngle::threeQuarter, "threeQuarter"},
    {RenderAngle::side, "side"},
    {RenderAngle::back, "back"},
    {RenderAngle::isometric, "isometric"},
    {RenderAngle::top, "top"},
    {RenderAngle::closeUp, "closeUp"},
}};

constexpr core::RawValueTable<RenderBackground, 3> kBackgroundRaw{{
    {RenderBackground::transparent, "transparent"},
    {RenderBackground::dark, "dark"},
    {RenderBackground::light, "light"},
}};

} // namespace

QString toRaw(RenderAngle angle) { return core::rawValueOf(kAngleRaw, angle); }
std::optional<RenderAngle> renderAngleFromRaw(QStringView raw) { return core::caseForRawValue(kAngleRaw, raw); }

QVector3D direction(RenderAngle angle)
{
    QVector3D raw;
    switch (angle) {
    case RenderAngle::front: raw = {0.0f, 0.08f, 1.0f}; break;
    // (sin 0.46, 0.35, cos 0.46): the direction of a turntable's first frame.
    case RenderAngle::threeQuarter: raw = {0.44394812f, 0.35f, 0.89605248f}; break;
    case RenderAngle::side: raw = {1.0f, 0.08f, 0.0f}; break;
    case RenderAngle::back: raw = {0.0f, 0.08f, -1.0f}; break;
    case RenderAngle::isometric: raw = {1.0f, 0.85f, 1.0f}; break;
    case RenderAngle::top: raw = {0.0f, 1.0f, 0.25f}; break;
    // (sin 0.3, 0.22, cos 0.3)
    case RenderAngle::closeUp: raw = {0.29552022f, 0.22f, 0.95533651f}; break;
    }
    // The vectors above have differing lengths, so only their proportions count until this
    // division. Isometric (1, 0.85, 1) has length 1.65 and becomes about (0.606, 0.515, 0.606).
    return raw / raw.length();
}

QString toRaw(RenderBackground background) { return core::rawValueOf(kBackgroundRaw, background); }
std::optional<RenderBackground> renderBackgroundFromRaw(QStringView raw)
{
    return core::caseForRawValue(kBackgroundRaw, raw);
}

} // namespace sculptory::exporting
