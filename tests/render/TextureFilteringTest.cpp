// Texture maps on a floor that runs off towards the horizon: far away a pixel's footprint on
// the map is long and narrow, and the picture must neither shimmer (a footprint that spans
// several of the map's bands read at one point) nor blur what the narrow side still resolves.

#include "RenderTestScenes.h"

#include "render/Transforms.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace sculptory::testing {
namespace {

using scene::GeometryElement;
using scene::GeometrySource;

constexpr int kMapSize = 64;

// A floor on y = 0 from the camera's feet to 400 units away, one copy of the map per unit.
scene::Scene floorWithMap(const std::function<bool(int x, int y)>& white)
{
    QImage map(kMapSize, kMapSize, QImage::Format_RGBA8888);
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x)
            map.setPixelColor(x, y, white(x, y) ? Qt::white : Qt::black);
    const float halfWidth = 200, nearZ = 1, farZ = -400;
    const std::vector<float> positions{-halfWidth, 0, nearZ, halfWidth, 0, nearZ, halfWidth, 0, farZ, -halfWidth, 0, farZ};
    const std::vector<float> normals{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    const std::vector<float> texcoords{-halfWidth, -nearZ, halfWidth, -nearZ, halfWidth, -farZ, -halfWidth, -farZ};
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, texcoords, 2));
    geometry->elements.push_back(GeometryElement::triangles({0, 1, 2, 0, 2, 3}));
    auto material = std::make_shared<scene::Material>();
    material->lightingModel = scene::Material::LightingModel::constant; // the map as it is
    material->diffuse.contents = scene::MaterialImage::fromImage(map, QStringLiteral("bands.png"));
    material->diffuse.wrapS = scene::MaterialProperty::WrapMode::repeat;
    material->diffuse.wrapT = scene::MaterialProperty::WrapMode::repeat;
    geometry->materials.push_back(material);
    return sceneWith(geometry);
}

// Standing one unit above the floor, looking at a point of it eight units ahead.
QImage floorPicture(const scene::Scene& scene)
{
    auto frame = frontFrame(256, 256, 0);
    frame.camera.worldTransform = render::lookAtTransform({0, 1, 0}, {0, 0, -8}, {0, 1, 0});
    return renderOnThread(scene, frame).convertToFormat(QImage::Format_RGBA8888);
}

// The rows of the picture where the floor lies between `near` and `far` units ahead of the
// camera's feet, found by the floor's own perspective (a row's ray meets y = 0).
std::pair<int, int> rowsBetween(double near, double far)
{
    const double pitch = std::atan2(1.0, 8.0); // below the horizon
    const double halfHeight = std::tan(20.0 * std::numbers::pi / 180.0);
    const auto row = [&](double distance) {
        const double below = std::atan2(1.0, distance) - pitch; // angle below the view's axis
        return int(std::lround(128.0 + 128.0 * std::tan(below) / halfHeight));
    };
    return {row(far), row(near)};
}

// The sRGB grey levels of the middle half of each row in [first, last].
std::vector<int> greysOf(const QImage& picture, int first, int last)
{
    std::vector<int> greys;
    for (int y = first; y <= last; ++y)
        for (int x = 64; x < 192; ++x)
            greys.push_back(qRed(picture.pixel(x, y)));
    return greys;
}

TEST(TextureFiltering, FarBandsAcrossTheViewAverageToGreyInsteadOfShimmering)
{
    // Bands of 8 black and 8 white texels running across the view: from 12 units ahead a
    // pixel's footprint spans more than two of them along the floor.
    const QImage picture = floorPicture(floorWithMap([](int, int y) { return (y / 8) % 2 == 0; }));
    const auto [first, last] = rowsBetween(12, 60);
    ASSERT_LT(first, last);
    const std::vector<int> greys = greysOf(picture, first, last);
    const auto [darkest, lightest] = std::minmax_element(greys.begin(), greys.end());
    // Half white in linear light is 188 in sRGB.
    EXPECT_GT(*darkest, 150) << "rows " << first << "–" << last;
    EXPECT_LT(*lightest, 220) << "rows " << first << "–" << last;
    saveTestOutput(picture, QStringLiteral("texture-filtering-bands-across"));
}

TEST(TextureFiltering, StripesAlongTheViewStaySharpWhereTheFootprintIsNarrow)
{
    // Stripes one texel wide running away from the camera: at three to four units a pixel
    // spans under one texel across them but about three along them. A filter that takes
    // the long side for both blurs them to grey; an anisotropic one keeps them.
    const QImage picture = floorPicture(floorWithMap([](int x, int) { return x % 2 == 0; }));
    const auto [first, last] = rowsBetween(3, 4);
    ASSERT_LE(first, last);
    const std::vector<int> greys = greysOf(picture, first, last);
    const auto [darkest, lightest] = std::minmax_element(greys.begin(), greys.end());
    EXPECT_GT(*lightest - *darkest, 100) << "rows " << first << "–" << last;
    saveTestOutput(picture, QStringLiteral("texture-filtering-stripes-along"));
}

} // namespace
} // namespace sculptory::testing
