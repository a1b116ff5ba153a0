#pragma once

// The fragment modifiers the looks put on materials. The renderer recognises these texts
// exactly and draws them with its own shader variants; any other modifier is ignored.
namespace sculptory::render::ShaderModifiers {

// The surface normal (in view space) mapped from −1…1 to 0…1 as colour (the picture's bytes,
// not light: a normal facing the camera is (128, 128, 255)).
inline constexpr const char* kNormalsAsColor = "_output.color.rgb = normalize(_surface.normal) * 0.5 + 0.5;";

// The colour's lightness rounded to the nearest quarter, its hue kept.
inline constexpr const char* kToonSteps = "_output.color.rgb = floor(_output.color.rgb * 4.0 + 0.5) / 4.0;";

// A geometry modifier: the surface's own colour stands alone, without the vertex colours.
inline constexpr const char* kIgnoreVertexColor = "_geometry.color = vec4(1.0);";

} // namespace sculptory::render::ShaderModifiers
