/*
 * Holds the GLSL text for drawing a scene, in stages that feed one another. The cube helpers with
 * the prefilter, irradiance and table shaders work out what the mesh shader samples as environment
 * light, and the shadow pair fills the depth map it compares against, so both have to be drawn
 * before it. Mesh colours come out linear and premultiplied by alpha; the encode shader then
 * resolves the samples and converts to sRGB as the last step. The full-screen vertex shader
 * supplies the triangle and the coordinates the background reads.
 */
#include "render/detail/Shaders.h"

namespace sculptory::render::detail::shaders {

// Moves a vertex to world space once and uses the result for both the lighting and the clip
// position, so the two agree. Normals go through uNormalMatrix, but tangents through the model
// matrix's 3 × 3 part, because they run along the surface and stretch with it. Neither is
// normalized here, as interpolation would shorten them again; shadingNormal() does it per
// fragment. The sign of the tangent's w picks the bitangent's side there. Both stages need the
// same defines: if the fragment shader reads vNormal and this one does not write it, the program
// fails to link.
const char* const kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTexcoord0;
layout(location = 4) in vec2 aTexcoord1;
layout(location = 5) in vec4 aTangent;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;

// Only what the fragment shader reads is passed on (the same defines as there).
out vec3 vWorldPosition;
#if defined(HAS_NORMALS)
out vec3 vNormal;
#endif
#if defined(VERTEX_COLOR)
out vec4 vColor;
#endif
#if defined(USES_UV0)
out vec2 vTexcoord0;
#endif
#if defined(USES_UV1)
out vec2 vTexcoord1;
#endif
#if defined(HAS_TANGENTS)
out vec4 vTangent;
#endif

void main()
{
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPosition = world.xyz;
#if defined(HAS_NORMALS)
    vNormal = uNormalMatrix * aNormal;
#endif
#if defined(HAS_TANGENTS)
    vTangent = vec4(mat3(uModel) * aTangent.xyz, aTangent.w);
#endif
#if defined(VERTEX_COLOR)
    vColor = aColor;
#endif
#if defined(USES_UV0)
    vTexcoord0 = aTexcoord0;
#endif
#if defined(USES_UV1)
    vTexcoord1 = aTexcoord1;
#endif
    gl_Position = uViewProjection * world;
}
)";

// What a draw needs is fixed by defines rather than tested per fragment, so that a software
// rasterizer (which runs both sides of a branch) pays only for what the material uses:
//   SLOT_MAPS        bit per slot that has a texture; UV1_SLOTS: slots reading texcoord 1;
//                    MOVED_SLOTS: textured slots whose coordinates are transformed;
//                    SCALED_SLOTS: textured slots whose value is scaled by an intensity
//   USES_UV0, USES_UV1  whether any textured slot reads texcoord 0 or 1
//   HAS_NORMALS, VERTEX_COLOR
//   HAS_TANGENTS     the mesh has tangents and the material a normal map
//   ALPHA_MODE       0 blends by alpha, 1 ignores it (opaque), 2 cuts out below uAlphaCutoff
//   MULTIPLY_IS_ONE, NO_EMISSION  the multiply slot is plain white, the emission plain black
//   NO_AMBIENT       the scene has no ambient light
//   CULLS_BACK_FACES only front faces reach the shader, so no normal needs turning round
//   OVERRIDE_COLOR   the wireframe overlay's fixed colour
//   HAS_SHADOW, HAS_ENVIRONMENT
//   ADD_LIGHTS       statements adding each light by its kind: lit += light(i, kind);
const char* const kMeshFragment = R"(#version 330 core
in vec3 vWorldPosition;
#if defined(HAS_NORMALS)
in vec3 vNormal;
#endif
#if defined(VERTEX_COLOR)
in vec4 vColor;
#endif
#if defined(USES_UV0)
in vec2 vTexcoord0;
#endif
#if defined(USES_UV1)
in vec2 vTexcoord1;
#endif
#if defined(HAS_TANGENTS)
in vec4 vTangent;
#endif

out vec4 fragColor;

const float PI = 3.14159265359;

#ifndef SLOT_MAPS
#define SLOT_MAPS 0
#endif
#ifndef UV1_SLOTS
#define UV1_SLOTS 0
#endif
#ifndef MOVED_SLOTS
#define MOVED_SLOTS 0
#endif
#ifndef SCALED_SLOTS
#define SCALED_SLOTS 0
#endif
#ifndef ALPHA_MODE
#define ALPHA_MODE 0
#endif
#ifndef ADD_LIGHTS
#define ADD_LIGHTS
#endif

// Material slots. A slot without a texture reads its value from uSlotValue: a linear colour
// (or a number in x) already scaled by the slot's intensity, and for metalness and roughness
// already clamped, so that a fragment does none of that arithmetic on constants.
const int DIFFUSE = 0;
const int MULTIPLY = 1;
const int METALNESS = 2;
const int ROUGHNESS = 3;
const int NORMAL = 4;
const int EMISSION = 5;
const int OCCLUSION = 6;
uniform vec4 uSlotValue[7];
uniform mat3 uSlotTransform[7];
uniform vec4 uSlotComponent[7];
uniform float uSlotIntensity[7];
uniform sampler2D uDiffuseMap;
uniform sampler2D uMultiplyMap;
uniform sampler2D uMetalnessMap;
uniform sampler2D uRoughnessMap;
uniform sampler2D uNormalMap;
uniform sampler2D uEmissionMap;
uniform sampler2D uOcclusionMap;

bool hasMap(int slot) { return ((SLOT_MAPS >> slot) & 1) != 0; }

uniform float uAlpha;           // transparency × node opacity
uniform float uAlphaCutoff;
uniform vec4 uOverrideColor;    // wireframe overlay: premultiplied by its w

uniform vec3 uCameraPosition;
uniform mat4 uView;
uniform float uExposure;        // linear factor on lit colour

const int MAX_LIGHTS = 8;
uniform vec4 uLightRadiance[MAX_LIGHTS];  // rgb
uniform vec4 uLightVector[MAX_LIGHTS];    // directional: unit vector towards the light; else position
uniform vec4 uLightSpotAxis[MAX_LIGHTS];  // spot: the unit direction it shines
uniform vec4 uLightShape[MAX_LIGHTS];     // cos inner, cos outer, fall-off start, end
uniform vec3 uAmbient;

uniform samplerCube uIrradiance;
uniform samplerCube uPrefiltered;
uniform sampler2D uBrdfLut;
uniform sampler1D uBrdfRow;    // the table's row for a roughness without a texture
uniform float uPrefilteredMaxLod;
uniform vec3 uRoughnessTerms;  // a², k and level of a roughness without a texture (see Surface)
uniform float uEnvironmentIntensity;

// The directional shadow: a depth map seen from the light, compared in 16 taps spread over
// `uShadowRadius` texels, and the colour (linear, premultiplied by nothing) that a fully
// shadowed point is mixed towards with strength `uShadowColor.a`.
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;
uniform vec4 uShadowColor;
uniform float uShadowRadius;
uniform float uShadowTexel;

const vec2 kShadowTaps[16] = vec2[](
    vec2(-0.942, -0.399), vec2(0.946, -0.769), vec2(-0.094, -0.929), vec2(0.345, 0.294),
    vec2(-0.916, 0.458), vec2(-0.815, -0.879), vec2(-0.383, 0.277), vec2(0.975, 0.756),
    vec2(0.443, -0.975), vec2(0.537, -0.474), vec2(-0.265, -0.419), vec2(0.792, 0.191),
    vec2(-0.242, 0.997), vec2(-0.814, 0.914), vec2(0.200, 0.786), vec2(0.144, -0.141));

// 0 where the light reaches the point, 1 where it is fully blocked.
float shadowAmount()
{
#if defined(HAS_SHADOW)
    vec4 p = uShadowMatrix * vec4(vWorldPosition, 1.0);
    vec3 coord = p.xyz / p.w;
    // Outside the map's square nothing was drawn; beyond its far plane lies only what the
    // casters may shade, so such points compare as lying at the far plane.
    if (any(lessThan(coord.xy, vec2(0.0))) || any(greaterThan(coord.xy, vec2(1.0))) || coord.z < 0.0)
        return 0.0;
    coord.z = min(coord.z, 1.0);
    float lit = 0.0;
    for (int i = 0; i < 16; ++i)
        lit += texture(uShadowMap, vec3(coord.xy + kShadowTaps[i] * uShadowRadius * uShadowTexel, coord.z - 0.0015));
    return 1.0 - lit / 16.0;
#else
    return 0.0;
#endif
}

vec2 slotUv(int slot)
{
    vec2 uv = vec2(0.0);
#if defined(USES_UV1)
    if (((UV1_SLOTS >> slot) & 1) != 0)
        uv = vTexcoord1;
#endif
#if defined(USES_UV0)
    if (((UV1_SLOTS >> slot) & 1) == 0)
        uv = vTexcoord0;
#endif
    if (((MOVED_SLOTS >> slot) & 1) != 0)
        uv = (uSlotTransform[slot] * vec3(uv, 1.0)).xy;
    return uv;
}

// The slot's map at this fragment.
#if defined(SOFTWARE_ANISOTROPY)
// Mesa's software rasterizers filter a map anisotropically by walking the pixel's whole
// footprint at the mipmap level they pick, which llvmpipe takes from the footprint's short
// side: a stretched footprint costs the square of its stretch in texel reads, and one that
// spans the map many times over (a surface seen edge on, and the helper pixels beside it,
// whose coordinates run off towards infinity) minutes for a 1080p frame. So their filter is
// left off (see GpuTextures) and the shader filters as a 4× anisotropic filter on a graphics
// card does: four trilinear probes along the footprint's long axis, each as wide as the
// short side or a quarter of the long one, whichever is more, their centres spread over
// what the footprint's length leaves beyond one probe (nothing for a round footprint). A
// frame then costs a fixed four reads a map and pixel. A footprint wider than four maps
// reads the coarsest level, the map's average, at a fixed point.
//
// The coordinates' screen derivatives are taken once per fragment and coordinate set (see
// main); a map then costs a few multiplications, a logarithm and a square root.
vec4 gUvSteps[2]; // texcoord 0 and 1: d/dx in xy, d/dy in zw

vec4 slotTexel(int slot, sampler2D map)
{
    vec2 uv = slotUv(slot);
    vec4 steps = gUvSteps[(UV1_SLOTS >> slot) & 1];
    if (((MOVED_SLOTS >> slot) & 1) != 0) {
        mat2 linear = mat2(uSlotTransform[slot]);
        steps = vec4(linear * steps.xy, linear * steps.zw);
    }
    vec2 size = vec2(textureSize(map, 0));
    vec4 texels = steps * size.xyxy;
    float across2 = dot(texels.xy, texels.xy);
    float down2 = dot(texels.zw, texels.zw);
    float long2 = max(across2, down2);
    float widest = max(size.x, size.y);
    bool wholeMap = isnan(across2 + down2) || long2 > 16.0 * widest * widest;
    float width2 = max(min(across2, down2), long2 / 16.0);
    float level = wholeMap ? 64.0 : 0.5 * log2(max(width2, 1e-8));
    vec2 centre = wholeMap ? vec2(0.5) : uv;
    vec2 spread = wholeMap ? vec2(0.0)
                           : (across2 >= down2 ? steps.xy : steps.zw) * (1.0 - sqrt(width2 / max(long2, 1e-30)));
    return 0.25
        * (textureLod(map, centre - 0.5 * spread, level) + textureLod(map, centre - spread / 6.0, level)
           + textureLod(map, centre + spread / 6.0, level) + textureLod(map, centre + 0.5 * spread, level));
}

void takeUvSteps()
{
#if defined(USES_UV0)
    gUvSteps[0] = vec4(dFdx(vTexcoord0), dFdy(vTexcoord0));
#endif
#if defined(USES_UV1)
    gUvSteps[1] = vec4(dFdx(vTexcoord1), dFdy(vTexcoord1));
#endif
}
#else
vec4 slotTexel(int slot, sampler2D map)
{
    return texture(map, slotUv(slot));
}

void takeUvSteps() {}
#endif

vec4 colorSlot(int slot, sampler2D map)
{
    if (!hasMap(slot))
        return uSlotValue[slot];
    vec4 value = slotTexel(slot, map);
    if (((SCALED_SLOTS >> slot) & 1) != 0)
        value.rgb *= uSlotIntensity[slot];
    return value;
}

// The number in a slot, clamped to [low, 1].
float clampedSlot(int slot, sampler2D map, float low)
{
    if (!hasMap(slot))
        return uSlotValue[slot].x;
    return clamp(dot(slotTexel(slot, map), uSlotComponent[slot]) * uSlotIntensity[slot], low, 1.0);
}

vec3 shadingNormal()
{
    vec3 n;
#if defined(HAS_NORMALS)
    n = normalize(vNormal);
#if !defined(CULLS_BACK_FACES)
    if (!gl_FrontFacing)
        n = -n;
#endif
#else
    // Faceted normal from the screen-space derivatives; it always faces the viewer.
    n = normalize(cross(dFdx(vWorldPosition), dFdy(vWorldPosition)));
#endif
    if (hasMap(NORMAL)) {
        vec3 t;
        vec3 b;
#if defined(HAS_TANGENTS)
        t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
        b = cross(n, t) * (vTangent.w < 0.0 ? -1.0 : 1.0);
#else
        // Cotangent frame from derivatives of position and texture coordinates.
        vec2 uv = slotUv(NORMAL);
        vec3 dp1 = dFdx(vWorldPosition);
        vec3 dp2 = dFdy(vWorldPosition);
        vec2 duv1 = dFdx(uv);
        vec2 duv2 = dFdy(uv);
        vec3 dp2perp = cross(dp2, n);
        vec3 dp1perp = cross(n, dp1);
        // The map's +Y points up the image, while texture v runs down it: the
        // bitangent is the direction of falling v.
        t = dp2perp * duv1.x + dp1perp * duv2.x;
        b = -(dp2perp * duv1.y + dp1perp * duv2.y);
        float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
        t *= scale;
        b *= scale;
#endif
        vec3 m = slotTexel(NORMAL, uNormalMap).xyz * 2.0 - 1.0;
        m.xy *= uSlotIntensity[NORMAL];
        vec3 mapped = normalize(mat3(t, b, n) * m);
        if (!any(isnan(mapped)))
            n = mapped;
    }
    return n;
}

// x⁵ by multiplication: a general pow() costs a logarithm and an exponential per lane.
float pow5(float x)
{
    float x2 = x * x;
    return x2 * x2 * x;
}

// Cook-Torrance GGX with Smith-Schlick visibility and Schlick Fresnel. Light units fold the
// Lambert 1/π in (a white matte surface facing a unit light shows 1), so the specular term
// carries π.
//
// With D = a²/(π d²) and G = n·v n·l / ((n·v (1-k) + k)(n·l (1-k) + k)), the specular
// D G F / max(4 n·v n·l, 1e-4) times π is worked out over a single division.
vec3 directLight(vec3 n, vec3 v, vec3 l, vec3 diffuseColor, float a2, float k, vec3 f0)
{
    float nDotL = max(dot(n, l), 0.0);
    // Also keeps out a light straight behind the surface as seen, whose half vector is 0.
    if (nDotL <= 0.0)
        return vec3(0.0);
    vec3 h = normalize(v + l);
    float nDotV = max(dot(n, v), 1e-4);
    float nDotH = max(dot(n, h), 0.0);
    float vDotH = max(dot(v, h), 0.0);
    float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
    float g = nDotV * nDotL;
    float specular = a2 * g
        / (d * d * (nDotV * (1.0 - k) + k) * (nDotL * (1.0 - k) + k) * max(4.0 * g, 1e-4));
    vec3 fresnel = f0 + (1.0 - f0) * pow5(1.0 - vDotH);
    vec3 diffuse = (1.0 - fresnel) * diffuseColor;
    return (diffuse + specular * fresnel) * nDotL;
}

// The surface's response to light `i` of kind `kind` (0 directional, 1 omni, 2 spot).
struct Surface {
    vec3 n;
    vec3 v;
    vec3 albedo;
    vec3 diffuseColor; // the albedo less what the metalness turns into reflection
    float metalness;
    float roughness;
    // Of the roughness: a² = roughness⁴ (the distribution's), k = (roughness + 1)² / 8 (the
    // visibility's) and the prefiltered sky's level.
    float a2;
    float k;
    float level;
    vec3 f0;
};

vec3 light(Surface s, int i, int kind)
{
    vec3 l;
    float strength = 1.0;
    if (kind == 0) {
        l = uLightVector[i].xyz;
    } else {
        vec3 toLight = uLightVector[i].xyz - vWorldPosition;
        float distance = length(toLight);
        l = toLight / max(distance, 1e-6);
        vec4 shape = uLightShape[i];
        if (shape.w > shape.z)
            strength *= 1.0 - smoothstep(shape.z, shape.w, distance);
        if (kind == 2) {
            float cosAngle = dot(-l, uLightSpotAxis[i].xyz);
            strength *= smoothstep(shape.y, max(shape.x, shape.y + 1e-4), cosAngle);
        }
    }
    return directLight(s.n, s.v, l, s.diffuseColor, s.a2, s.k, s.f0) * uLightRadiance[i].rgb * strength;
}

// The linear value whose sRGB encoding is `c` (the frame is encoded to sRGB at the end).
vec3 srgbToLinear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

float linearToSrgb(float c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

// Linear up to 0.8, then a soft shoulder towards 1: colours of ordinary brightness stay
// exact and highlights roll off instead of clipping. The shoulder is 1 - e^-t, with e^t
// taken from its series to the fourth power: never more than a third of an 8-bit step from
// the exponential once encoded, and a fraction of its cost on a software rasterizer.
vec3 toneMap(vec3 c)
{
    const float knee = 0.8;
    vec3 t = max(c - knee, 0.0) / (1.0 - knee);
    vec3 growth = 1.0 + t * (1.0 + t * (1.0 / 2.0 + t * (1.0 / 6.0 + t * (1.0 / 24.0))));
    return min(c, vec3(knee)) + (1.0 - knee) * (1.0 - 1.0 / growth);
}

void main()
{
    takeUvSteps();
    vec4 base = colorSlot(DIFFUSE, uDiffuseMap);
#if !defined(MULTIPLY_IS_ONE)
    base *= colorSlot(MULTIPLY, uMultiplyMap);
#endif
#if defined(VERTEX_COLOR)
    base *= vColor;
#endif
#if ALPHA_MODE == 1
    float alpha = 1.0;
#elif ALPHA_MODE == 2
    if (base.a < uAlphaCutoff)
        discard;
    float alpha = clamp(uAlpha, 0.0, 1.0);
#else
    float alpha = clamp(base.a * uAlpha, 0.0, 1.0);
#endif
#if defined(OVERRIDE_COLOR)
    fragColor = uOverrideColor;
    return;
#else
    vec3 n = shadingNormal();
    vec3 color;
#if defined(NORMALS_AS_COLOR)
    // The common encoding of a normal map, byte for byte in the picture: a normal facing the
    // camera comes out (128, 128, 255).
    color = srgbToLinear(normalize(mat3(uView) * n) * 0.5 + 0.5);
#elif defined(CONSTANT_LIGHTING)
    color = base.rgb;
#if !defined(NO_EMISSION)
    color += colorSlot(EMISSION, uEmissionMap).rgb;
#endif
#else
    Surface s;
    s.n = n;
    s.albedo = base.rgb;
    s.metalness = clampedSlot(METALNESS, uMetalnessMap, 0.0);
    s.roughness = clampedSlot(ROUGHNESS, uRoughnessMap, 0.03);
#if ((SLOT_MAPS >> 3) & 1) != 0
    float a = s.roughness * s.roughness;
    s.a2 = a * a;
    s.k = (s.roughness + 1.0) * (s.roughness + 1.0) / 8.0;
    s.level = s.roughness * uPrefilteredMaxLod;
#else
    s.a2 = uRoughnessTerms.x;
    s.k = uRoughnessTerms.y;
    s.level = uRoughnessTerms.z;
#endif
    float occlusion = hasMap(OCCLUSION)
        ? mix(1.0, slotTexel(OCCLUSION, uOcclusionMap).r, clamp(uSlotIntensity[OCCLUSION], 0.0, 1.0))
        : 1.0;
    s.v = normalize(uCameraPosition - vWorldPosition);
    s.f0 = mix(vec3(0.04), s.albedo, s.metalness);
    s.diffuseColor = s.albedo * (1.0 - s.metalness);
    vec3 lit = vec3(0.0);
    ADD_LIGHTS
#if !defined(NO_AMBIENT)
    lit += s.diffuseColor * uAmbient * occlusion;
#endif
#if defined(HAS_ENVIRONMENT)
    float nDotV = max(dot(n, s.v), 1e-4);
    vec3 r = reflect(-s.v, n);
    vec3 fresnel = s.f0 + (max(vec3(1.0 - s.roughness), s.f0) - s.f0) * pow5(1.0 - nDotV);
    vec3 irradiance = texture(uIrradiance, n).rgb;
    vec3 prefiltered = textureLod(uPrefiltered, r, s.level).rgb;
#if ((SLOT_MAPS >> 3) & 1) != 0
    vec2 scaleBias = texture(uBrdfLut, vec2(nDotV, s.roughness)).rg;
#else
    vec2 scaleBias = texture(uBrdfRow, nDotV).rg;
#endif
    lit += ((1.0 - fresnel) * s.diffuseColor * irradiance + prefiltered * (s.f0 * scaleBias.x + scaleBias.y))
        * uEnvironmentIntensity * occlusion;
#endif
#if !defined(NO_EMISSION)
    lit += colorSlot(EMISSION, uEmissionMap).rgb;
#endif
    color = toneMap(lit * uExposure);
#endif
#if defined(TOON_STEPS)
    // Four bands of lightness, each keeping the surface's hue: the luminance is rounded to a
    // quarter step of its sRGB value and the colour scaled to it (never past full strength
    // in any channel, which would shift the hue).
    float luminance = dot(color, vec3(0.2126, 0.7152, 0.0722));
    if (luminance > 1e-6) {
        float band = floor(linearToSrgb(luminance) * 4.0 + 0.5) / 4.0;
        float scale = srgbToLinear(vec3(band)).r / luminance;
        color *= min(scale, 1.0 / max(max(color.r, max(color.g, color.b)), 1e-6));
    }
#endif
#if defined(HAS_SHADOW)
    // Shadows darken every surface that receives them, lit or not, as a deferred shadow
    // does: a floor coloured like the background shows only the shadow it catches.
    color = mix(color, uShadowColor.rgb, uShadowColor.a * shadowAmount());
#endif
    fragColor = vec4(max(color, 0.0) * alpha, alpha);
#endif
}
)";

// Draws depth as the light sees it, with the mesh shader's attribute locations, so the same vertex
// arrays serve both. Positions land in clip space, -1 to 1, while shadowAmount() tests coordinates
// from 0 to 1; its uShadowMatrix therefore has to hold this projection followed by a halving and a
// shift of 0.5. A uUvSet of 1 picks the second texture coordinate, and other values the first.
// uUvTransform is applied in either case, so an untransformed map needs the identity: a matrix
// left at zero would read a single texel. For a cut-out, alpha 0.8 × 0.5 = 0.4 under a cutoff of
// 0.5 leaves no depth.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec2 aTexcoord0;
layout(location = 4) in vec2 aTexcoord1;
uniform mat4 uModel;
uniform mat4 uLightViewProjection;
uniform int uUvSet;
uniform mat3 uUvTransform;
out vec2 vUv;
void main()
{
    vUv = (uUvTransform * vec3(uUvSet == 1 ? aTexcoord1 : aTexcoord0, 1.0)).xy;
    gl_Position = uLightViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

// A cut-out (alpha mask) material casts a shadow only where it is drawn.
const char* const kShadowFragment = R"(#version 330 core
in vec2 vUv;
uniform int uCutout;
uniform int uHasBaseMap;
uniform sampler2D uBaseMap;
uniform float uBaseAlpha;
uniform float uAlphaCutoff;
void main()
{
    if (uCutout != 0) {
        float alpha = uBaseAlpha * (uHasBaseMap != 0 ? texture(uBaseMap, vUv).a : 1.0);
        if (alpha < uAlphaCutoff)
            discard;
    }
}
)";

// Makes one triangle that covers the screen from the vertex number alone, so a draw of three
// vertices needs no buffers, though a core profile still wants a vertex array bound. Numbers 0, 1
// and 2 give corners (0, 0), (2, 0) and (0, 2), hence positions (-1, -1), (3, -1) and (-1, 3).
// Clipping leaves exactly the screen, over which vUv runs from 0 to 1, with no diagonal seam as
// between two triangles. Depth lies on the far plane, so with depth testing on, the comparison has
// to accept equal values to pass against a buffer cleared to 1.
const char* const kFullScreenVertex = R"(#version 330 core
out vec2 vUv;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Finds the direction a pixel looks in by taking its points on the near and far planes back to
// world space and subtracting them. Each point has to be divided by its own w first, or the
// difference means nothing under perspective. Because the direction comes from two points and not
// from the camera position, it also holds for a parallel projection, where every pixel gets the
// same one. The far plane has to be finite, since at infinity its w would be 0. The direction is
// left unnormalized, as a cube map lookup ignores length. The sky's colour goes out without
// exposure or tone mapping.
const char* const kBackgroundFragment = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform mat4 uInverseViewProjection;
uniform samplerCube uSky;
void main()
{
    vec2 ndc = vUv * 2.0 - 1.0;
    vec4 near = uInverseViewProjection * vec4(ndc, -1.0, 1.0);
    vec4 far = uInverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec3 direction = far.xyz / far.w - near.xyz / near.w;
    fragColor = vec4(texture(uSky, direction).rgb, 1.0);
}
)";

// Turns the linear, premultiplied picture into sRGB, still premultiplied. SAMPLES has to be
// defined after the #version line, and it must match the texture's sample count for a true mean.
// Alpha is divided out before encoding because the curve is not linear: a colour of 0.5 at alpha
// 0.5 is stored as 0.25, goes back to 0.5, encodes to 0.735 and leaves as 0.368, whereas encoding
// 0.25 directly would give 0.537. The floor of 1e-6 keeps empty pixels from dividing by zero.
// Pixels are fetched one to one, so the target has to be the picture's size; flipping 4 rows sends
// row 0 to row 3.
const char* const kEncodeFragment = R"(#version 330 core
out vec4 fragColor;
#if SAMPLES > 1
uniform sampler2DMS uDrawn;
int drawnHeight() { return textureSize(uDrawn).y; }
#else
uniform sampler2D uDrawn;
int drawnHeight() { return textureSize(uDrawn, 0).y; }
#endif
uniform int uFlipRows;
float encode(float c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}
void main()
{
    // A picture read back into memory wants its top row first: the rows are flipped here,
    // for free, rather than copied round afterwards.
    ivec2 p = ivec2(gl_FragCoord.xy);
    if (uFlipRows != 0)
        p.y = drawnHeight() - 1 - p.y;
#if SAMPLES > 1
    // The resolve: the mean of the pixel's samples, in linear light.
    vec4 c = vec4(0.0);
    for (int i = 0; i < SAMPLES; ++i)
        c += texelFetch(uDrawn, p, i);
    c /= float(SAMPLES);
#else
    vec4 c = texelFetch(uDrawn, p, 0);
#endif
    // Additive layers may push alpha past 1; what is covered fully keeps its summed colour.
    float alpha = clamp(c.a, 0.0, 1.0);
    vec3 color = c.a >= 1.0 ? c.rgb : c.rgb / max(c.a, 1e-6);
    color = clamp(color, 0.0, 1.0);
    fragColor = vec4(vec3(encode(color.r), encode(color.g), encode(color.b)) * alpha, alpha);
}
)";

const char* const kCubeHelpers = R"(
uniform int uFace;
uniform float uSize;
vec3 cubeDirection()
{
    vec2 uv = gl_FragCoord.xy / uSize * 2.0 - 1.0;
    float u = uv.x;
    float v = uv.y;
    if (uFace == 0) return normalize(vec3(1.0, -v, -u));
    if (uFace == 1) return normalize(vec3(-1.0, -v, u));
    if (uFace == 2) return normalize(vec3(u, 1.0, v));
    if (uFace == 3) return normalize(vec3(u, -1.0, -v));
    if (uFace == 4) return normalize(vec3(u, -v, 1.0));
    return normalize(vec3(-u, -v, -1.0));
}
const float PI = 3.14159265359;
vec2 hammersley(uint i, uint count)
{
    uint bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return vec2(float(i) / float(count), float(bits) * 2.3283064365386963e-10);
}
vec3 sampleGgx(vec2 xi, vec3 n, float roughness)
{
    float a = roughness * roughness;
    float phi = 2.0 * PI * xi.x;
    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
    vec3 h = vec3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);
    vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, n));
    vec3 bitangent = cross(n, tangent);
    return normalize(tangent * h.x + bitangent * h.y + n * h.z);
}
)";

// Blurs the sky for one roughness, taking the view direction to equal the normal, so the result
// depends on one direction only and fits a cube map. The mesh shader reads it at roughness ×
// uPrefilteredMaxLod: with a maximum of 4, level 2 has to hold roughness 0.5. Roughness 0 is
// copied, as the density below would come to 0 / 0. uSource needs its mipmaps: for a 128-texel
// face at roughness 1, a sample covers about 0.196 steradians against 0.000128 for a texel, which
// picks level 6.3. Dividing by the summed cosines keeps a uniform sky at its own brightness.
const char* const kPrefilterFragment = R"(#version 330 core
out vec4 fragColor;
uniform samplerCube uSource;
uniform float uSourceSize;
uniform float uRoughness;
void main()
{
    vec3 n = cubeDirection();
    if (uRoughness <= 0.0) {
        fragColor = vec4(textureLod(uSource, n, 0.0).rgb, 1.0);
        return;
    }
    const uint kSamples = 64u;
    float a = uRoughness * uRoughness;
    float texelSolidAngle = 4.0 * PI / (6.0 * uSourceSize * uSourceSize);
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (uint i = 0u; i < kSamples; ++i) {
        vec3 h = sampleGgx(hammersley(i, kSamples), n, uRoughness);
        vec3 l = normalize(2.0 * dot(n, h) * h - n);
        float nDotL = dot(n, l);
        if (nDotL > 0.0) {
            // Filtered importance sampling: read a blurrier mip where a sample stands for a
            // larger solid angle, so few samples give no speckles.
            float nDotH = max(dot(n, h), 0.0);
            float d = nDotH * nDotH * (a * a - 1.0) + 1.0;
            float pdf = a * a / (PI * d * d) / 4.0 + 1e-4;
            float sampleSolidAngle = 1.0 / (float(kSamples) * pdf);
            float lod = 0.5 * log2(sampleSolidAngle / texelSolidAngle) + 1.0;
            sum += textureLod(uSource, l, max(lod, 0.0)).rgb * nDotL;
            weight += nDotL;
        }
    }
    fragColor = vec4(sum / max(weight, 1e-4), 1.0);
}
)";

// Sums the sky over the hemisphere around the normal on a fixed grid of 16 rings by 32 segments,
// sampled at cell centres. The cosine is the light's slant on the surface, and the sine makes up
// for rings shrinking towards the pole. A uniform sky of 1 sums to about 512 / π, so the result is
// about 1, which is why the mesh shader multiplies by the diffuse colour without dividing by π.
// With only 512 directions, uSourceLod should name a level blurred enough that small bright spots
// do not fall between them. The up vector changes near the y axis to keep the cross product from
// vanishing.
const char* const kIrradianceFragment = R"(#version 330 core
out vec4 fragColor;
uniform samplerCube uSource;
uniform float uSourceLod;
void main()
{
    vec3 n = cubeDirection();
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 right = normalize(cross(up, n));
    up = cross(n, right);
    const int kRings = 16;
    const int kSegments = 32;
    vec3 sum = vec3(0.0);
    for (int ring = 0; ring < kRings; ++ring) {
        float theta = (float(ring) + 0.5) / float(kRings) * 0.5 * PI;
        for (int segment = 0; segment < kSegments; ++segment) {
            float phi = (float(segment) + 0.5) / float(kSegments) * 2.0 * PI;
            vec3 local = vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta));
            vec3 direction = local.x * right + local.y * up + local.z * n;
            sum += textureLod(uSource, direction, uSourceLod).rgb * cos(theta) * sin(theta);
        }
    }
    // Σ L cosθ sinθ × (π/2 · 2π / count) is the irradiance E; stored as E / π.
    fragColor = vec4(PI * sum / float(kRings * kSegments), 1.0);
}
)";

// Tabulates the specular share of environment light that does not depend on the sky, with n·v
// across and roughness upwards, the order in which the mesh shader looks it up. Splitting Fresnel
// into f0 × (1 - p) + p, with p = (1 - v·h)^5, takes f0 out of the sum: red holds its factor and
// green the rest, so 0.9 and 0.05 at f0 0.04 give 0.086. Here k is roughness² / 2, unlike
// directLight()'s (roughness + 1)² / 8: at roughness 0.5, 0.125 against 0.281. Samples below the
// horizon add nothing but still count in the division. The target has to be uSize on both sides.
const char* const kBrdfLutFragment = R"(#version 330 core
out vec4 fragColor;
void main()
{
    float nDotV = max(gl_FragCoord.x / uSize, 1e-3);
    float roughness = gl_FragCoord.y / uSize;
    vec3 v = vec3(sqrt(1.0 - nDotV * nDotV), 0.0, nDotV);
    vec3 n = vec3(0.0, 0.0, 1.0);
    float scale = 0.0;
    float bias = 0.0;
    const uint kSamples = 256u;
    float k = roughness * roughness / 2.0;
    for (uint i = 0u; i < kSamples; ++i) {
        vec3 h = sampleGgx(hammersley(i, kSamples), n, roughness);
        vec3 l = normalize(2.0 * dot(v, h) * h - v);
        float nDotL = max(l.z, 0.0);
        float nDotH = max(h.z, 0.0);
        float vDotH = max(dot(v, h), 0.0);
        if (nDotL > 0.0) {
            float g = (nDotV / (nDotV * (1.0 - k) + k)) * (nDotL / (nDotL * (1.0 - k) + k));
            float visibility = g * vDotH / max(nDotH * nDotV, 1e-4);
            float fresnel = pow(1.0 - vDotH, 5.0);
            scale += (1.0 - fresnel) * visibility;
            bias += fresnel * visibility;
        }
    }
    fragColor = vec4(scale / float(kSamples), bias / float(kSamples), 0.0, 1.0);
}
)";

} // namespace sculptory::render::detail::shaders
