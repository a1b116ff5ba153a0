#include "render/ProceduralSky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sculptory::render {

namespace {

constexpr double kPi = std::numbers::pi;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 normalized(Vec3 v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 1, 0};
}

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Perez's five-parameter distribution of one sky quantity over the view's zenith angle
// (through cos θ) and its angle γ from the sun.
struct Perez {
    double a, b, c, d, e;

    double operator()(double cosTheta, double gamma) const
    {
        const double cosGamma = std::cos(gamma);
        return (1.0 + a * std::exp(b / std::max(cosTheta, 0.01)))
            * (1.0 + c * std::exp(d * gamma) + e * cosGamma * cosGamma);
    }
};

// Linear sRGB from CIE xyY.
Vec3 rgbFromXyY(double x, double y, double luminance)
{
    if (y <= 0)
        return {};
    const double bigX = x / y * luminance;
    const double bigZ = (1.0 - x - y) / y * luminance;
    return {
        std::max(0.0, 3.2406 * bigX - 1.5372 * luminance - 0.4986 * bigZ),
        std::max(0.0, -0.9689 * bigX + 1.8758 * luminance + 0.0415 * bigZ),
        std::max(0.0, 0.0557 * bigX - 0.2040 * luminance + 1.0570 * bigZ),
    };
}

double luminanceOf(Vec3 rgb) { return 0.2126 * rgb.x + 0.7152 * rgb.y + 0.0722 * rgb.z; }

std::uint8_t srgbByte(double linear)
{
    const double clamped = std::clamp(linear, 0.0, 1.0);
    const double encoded = clamped <= 0.0031308 ? 12.92 * clamped
                                                : 1.055 * std::pow(clamped, 1.0 / 2.4) - 0.055;
    return std::uint8_t(std::lround(encoded * 255.0));
}

class Sky {
public:
    explicit Sky(const SkyParameters& p)
    {
        // Turbidity 0…1 spans the model's range of clear to hazy air, 2…10.
        const double t = 2.0 + 8.0 * std::clamp(p.turbidity, 0.0, 1.0);
        const double elevation = p.sunElevation * kPi / 2.0;
        // Below the horizon the daylight model does not hold; the sky is evaluated for a
        // sun just above it and then darkened by how deep the sun has sunk (twilight).
        const double modelElevation = std::max(elevation, 0.04);
        m_twilight = elevation >= 0.04 ? 1.0 : std::exp((elevation - 0.04) * 9.0);
        m_thetaSun = kPi / 2.0 - modelElevation;
        // The sun stands in the upper left behind the viewer of a front view, where the
        // default key light comes from.
        const double horizontal = std::cos(modelElevation);
        m_sun = normalized({-horizontal * std::sqrt(0.5), std::sin(modelElevation),
                            horizontal * std::sqrt(0.5)});

        // Upper-atmosphere scattering widens and strengthens the glow around the sun.
        const double glow = 0.5 + std::clamp(p.upperAtmosphereScattering, 0.0, 1.0);
        m_luminance = {0.1787 * t - 1.4630, -0.3554 * t + 0.4275, (-0.0227 * t + 5.3251) * glow,
                       (0.1206 * t - 2.5771) / glow, -0.0670 * t + 0.3703};
        m_x = {-0.0193 * t - 0.2592, -0.0665 * t + 0.0008, -0.0004 * t + 0.2125,
               -0.0641 * t - 0.8989, -0.0033 * t + 0.0452};
        m_y = {-0.0167 * t - 0.2608, -0.0950 * t + 0.0092, -0.0079 * t + 0.2102,
               -0.0441 * t - 1.6537, -0.0109 * t + 0.0529};

        const double ts = m_thetaSun;
        const double chi = (4.0 / 9.0 - t / 120.0) * (kPi - 2.0 * ts);
        m_zenithLuminance = std::max(0.05, (4.0453 * t - 4.9710) * std::tan(chi) - 0.2155 * t + 2.4192);
        const std::array<double, 4> thetas{ts * ts * ts, ts * ts, ts, 1.0};
        auto poly = [&](const std::array<double, 4>& c2, const std::array<double, 4>& c1,
                        const std::array<double, 4>& c0) {
            double value = 0;
            for (int i = 0; i < 4; ++i)
                value += (t * t * c2[i] + t * c1[i] + c0[i]) * thetas[i];
            return value;
        };
        m_zenithX = poly({0.00166, -0.00375, 0.00209, 0}, {-0.02903, 0.06377, -0.03202, 0.00394},
                         {0.11693, -0.21196, 0.06052, 0.25886});
        m_zenithY = poly({0.00275, -0.00610, 0.00317, 0}, {-0.04214, 0.08970, -0.04153, 0.00516},
                         {0.15346, -0.26756, 0.06670, 0.26688});

        m_groundAlbedo = std::max(0.0, p.groundAlbedo);
        m_ground = groundRadiance();
    }

    // Linear radiance of a direction, in the model's kilocandela units.
    Vec3 radiance(Vec3 direction) const
    {
        const Vec3 d = normalized(direction);
        constexpr double kHorizonBlend = 0.04;
        if (d.y >= kHorizonBlend)
            return skyRadiance(d);
        const Vec3 horizon = skyRadiance(normalized({d.x, kHorizonBlend, d.z}));
        if (d.y <= -kHorizonBlend)
            return m_ground;
        const double s = (d.y + kHorizonBlend) / (2.0 * kHorizonBlend);
        const double w = s * s * (3.0 - 2.0 * s);
        return {m_ground.x + (horizon.x - m_ground.x) * w, m_ground.y + (horizon.y - m_ground.y) * w,
                m_ground.z + (horizon.z - m_ground.z) * w};
    }

private:
    Vec3 skyRadiance(Vec3 d) const
    {
        Vec3 rgb = atmosphere(d);
        // The sun itself: a small disc with a soft edge, far brighter than the sky.
        constexpr double kSunRadius = 0.035;
        const double gamma = std::acos(std::clamp(dot(d, m_sun), -1.0, 1.0));
        if (gamma < 2.0 * kSunRadius) {
            const double edge = std::clamp((2.0 * kSunRadius - gamma) / kSunRadius, 0.0, 1.0);
            const double sun = 25.0 * m_zenithLuminance * edge * edge * m_twilight;
            rgb = {rgb.x + sun, rgb.y + sun * 0.96, rgb.z + sun * 0.88};
        }
        // A faint blue night glow keeps a sunless sky from going fully black.
        return {rgb.x + 0.010, rgb.y + 0.014, rgb.z + 0.030};
    }

    // The scattered daylight of a direction above the horizon, without the sun's disc.
    Vec3 atmosphere(Vec3 d) const
    {
        const double cosTheta = std::max(d.y, 0.0);
        const double gamma = std::acos(std::clamp(dot(d, m_sun), -1.0, 1.0));
        const double luminance = m_zenithLuminance * m_luminance(cosTheta, gamma) / m_luminance(1.0, m_thetaSun);
        const double x = m_zenithX * m_x(cosTheta, gamma) / m_x(1.0, m_thetaSun);
        const double y = m_zenithY * m_y(cosTheta, gamma) / m_y(1.0, m_thetaSun);
        const Vec3 rgb = rgbFromXyY(x, y, std::max(luminance, 0.0));
        return {rgb.x * m_twilight, rgb.y * m_twilight, rgb.z * m_twilight};
    }

    // The ground is lit by the sky above it and by the sun; it reflects by its albedo with
    // the colour of the light it receives.
    Vec3 groundRadiance() const
    {
        Vec3 irradiance;
        constexpr int kRings = 12;
        constexpr int kSegments = 24;
        for (int ring = 0; ring < kRings; ++ring) {
            const double theta = (ring + 0.5) / kRings * kPi / 2.0;
            const double weight = std::cos(theta) * std::sin(theta) * (kPi / 2.0 / kRings)
                * (2.0 * kPi / kSegments);
            for (int segment = 0; segment < kSegments; ++segment) {
                const double phi = (segment + 0.5) / kSegments * 2.0 * kPi;
                const Vec3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                const Vec3 sky = atmosphere(d);
                irradiance = {irradiance.x + sky.x * weight, irradiance.y + sky.y * weight,
                              irradiance.z + sky.z * weight};
            }
        }
        const double sunHeight = std::max(0.0, m_sun.y) * m_twilight;
        const double sun = 2.0 * m_zenithLuminance * sunHeight;
        // Reflected radiance of a matte ground: albedo × irradiance / π, with a further
        // factor that keeps an albedo of 1 a dim floor rather than a second sky.
        const double k = m_groundAlbedo / kPi * 0.35;
        Vec3 ground{(irradiance.x + sun) * k, (irradiance.y + sun * 0.96) * k, (irradiance.z + sun * 0.88) * k};
        // However bright the floor's albedo, it reflects at most 80 % of the sky's mean
        // radiance (cosine-weighted, as the floor receives it), so it never outshines the sky
        // overhead: a ground brighter than the sky lights a model from below and washes it out.
        constexpr double kBrightestFloor = 0.8;
        const double sky = kBrightestFloor * luminanceOf(irradiance) / kPi;
        const double luminance = luminanceOf(ground);
        if (luminance > sky && luminance > 0) {
            const double scale = sky / luminance;
            ground = {ground.x * scale, ground.y * scale, ground.z * scale};
        }
        return ground;
    }

    Perez m_luminance{}, m_x{}, m_y{};
    double m_thetaSun = 0;
    double m_twilight = 1;
    double m_zenithLuminance = 1, m_zenithX = 0.3, m_zenithY = 0.3;
    double m_groundAlbedo = 0;
    Vec3 m_sun;
    Vec3 m_ground;
};

// Compresses the sky's luminance into 0…1 with a fixed exposure; the chromaticity is kept.
Vec3 compressed(Vec3 radiance)
{
    constexpr double kExposure = 0.06;
    const double luminance = luminanceOf(radiance);
    if (luminance <= 0)
        return {};
    const double target = 1.0 - std::exp(-luminance * kExposure);
    const double scale = target / luminance;
    Vec3 rgb{radiance.x * scale, radiance.y * scale, radiance.z * scale};
    // A saturated colour may leave 0…1 in one channel; pull it towards its grey instead of
    // clipping the hue.
    const double peak = std::max({rgb.x, rgb.y, rgb.z});
    if (peak > 1.0) {
        const double mix = (peak - 1.0) / std::max(peak - target, 1e-9);
        rgb = {rgb.x + (target - rgb.x) * mix, rgb.y + (target - rgb.y) * mix, rgb.z + (target - rgb.z) * mix};
    }
    return rgb;
}

} // namespace

Direction cubeFaceDirection(int face, double column, double row, int faceSize)
{
    const double u = 2.0 * (column + 0.5) / faceSize - 1.0;
    const double v = 2.0 * (row + 0.5) / faceSize - 1.0;
    switch (face) {
    case 0: return {1.0, -v, -u};
    case 1: return {-1.0, -v, u};
    case 2: return {u, 1.0, v};
    case 3: return {u, -1.0, -v};
    case 4: return {u, -v, 1.0};
    default: return {-u, -v, -1.0};
    }
}

QImage paintProceduralSky(const SkyParameters& parameters, int faceSize)
{
    if (faceSize < 1)
        return {};
    QImage image(faceSize, faceSize * 6, QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    const Sky sky(parameters);
    for (int face = 0; face < 6; ++face) {
        for (int row = 0; row < faceSize; ++row) {
            auto* pixel = image.scanLine(face * faceSize + row);
            for (int column = 0; column < faceSize; ++column) {
                const Direction d = cubeFaceDirection(face, column, row, faceSize);
                const Vec3 rgb = compressed(sky.radiance({d.x, d.y, d.z}));
                *pixel++ = srgbByte(rgb.x);
                *pixel++ = srgbByte(rgb.y);
                *pixel++ = srgbByte(rgb.z);
                *pixel++ = 255;
            }
        }
    }
    return image;
}

} // namespace sculptory::render
