#pragma once

// GLSL 3.30 core sources of the renderer's programs.
namespace sculptory::render::detail::shaders {

// Meshes. Looks by define: CONSTANT_LIGHTING (unlit), NORMALS_AS_COLOR, TOON_STEPS; both
// shaders are further specialised by defines for what one draw uses (listed above the
// fragment source), which go after the version line of each.
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;

// Depth from a directional light, for the shadow map.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;

// A triangle that covers the screen; every full-screen pass uses it.
extern const char* const kFullScreenVertex;
// The sky behind the model, sampled from a cube by the view ray.
extern const char* const kBackgroundFragment;
// Drawn linear premultiplied colour → sRGB premultiplied 8-bit colour, averaging the
// SAMPLES (a define) samples of each pixel on the way.
extern const char* const kEncodeFragment;

// Image-based lighting, computed once per environment picture. Each of these programs is
// built with kCubeHelpers as its prelude: the direction through a texel of the cube face
// being drawn (in the sky pictures' face convention), low-discrepancy samples and GGX
// importance sampling.
extern const char* const kCubeHelpers;
extern const char* const kPrefilterFragment;  // GGX-prefiltered specular, one roughness per mip
extern const char* const kIrradianceFragment; // cosine-weighted diffuse irradiance / π
extern const char* const kBrdfLutFragment;    // split-sum scale and bias of the specular term

} // namespace sculptory::render::detail::shaders
