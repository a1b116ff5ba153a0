/*
 * Builds small statues and objects in code as triangle meshes and hands out the one asked for by
 * key. A model function opens parts on a `ModelBuilder`, appends ellipsoids, limbs, turned
 * profiles and tubes to each part's `MeshBuilder`, and may then roughen and paint it; building
 * turns each part into one scene node with its own material. Order matters within a part: shapes
 * come first, then roughening, then painting, because the later steps work on the vertices as they
 * stand. The noise behind relief and colour depends on position and fixed seeds alone, so a key
 * yields the same model at every call. Models stand upright along y with their fronts towards +z.
 */
#include "ui/settings/showcase/ShowcaseModels.h"

#include <QHash>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

namespace sculptory::ui::showcase {

namespace {

using scene::Color;
using scene::MaterialPtr;

constexpr float kPi = std::numbers::pi_v<float>;

// Smooth 3D value noise in −1…1 from a hashed lattice, summed over three octaves.
float latticeValue(int x, int y, int z, int seed)
{
    // The casts to unsigned make negative lattice coordinates and the overflowing products wrap
    // round in a defined way, so cells left of the origin hash as well as those right of it.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(z) * 2147483647u
                      + std::uint32_t(seed) * 144665u;
    // Folds the high bits down into the low ones, as only the lowest 16 bits are used for the
    // result.
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Maps 0 to −1 and 65535 to exactly 1, since 65535 / 32767.5 is 2.
    return float(h & 0xffffu) / 32767.5f - 1.0f;
}

// Blends the hashed values at the eight corners of the lattice cell around `p`: along x, then y,
// then z. Neighbouring cells share their corner values, so the noise is continuous across cell
// borders.
float valueNoise(const QVector3D& p, int seed)
{
    // `floor` rather than a plain cast, which would round towards zero: −0.25 belongs to cell −1
    // with fraction 0.75, not to cell 0.
    const float fx = std::floor(p.x()), fy = std::floor(p.y()), fz = std::floor(p.z());
    const int x = int(fx), y = int(fy), z = int(fz);
    // Eases the fraction so that its slope is zero at both ends of a cell; otherwise creases would
    // show along the lattice planes. A fraction of 0.25 becomes 0.0625 × 2.5 = 0.156.
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    const float tx = smooth(p.x() - fx), ty = smooth(p.y() - fy), tz = smooth(p.z() - fz);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float planes[2];
    for (int k = 0; k < 2; ++k) {
        const float a = lerp(latticeValue(x, y, z + k, seed), latticeValue(x + 1, y, z + k, seed), tx);
        const float b = lerp(latticeValue(x, y + 1, z + k, seed), latticeValue(x + 1, y + 1, z + k, seed), tx);
        planes[k] = lerp(a, b, ty);
    }
    return lerp(planes[0], planes[1], tz);
}

float fractalNoise(const QVector3D& p, int seed)
{
    // The weights add up to 1, which keeps the sum within −1…1; callers rely on that range for
    // their amplitudes and colour thresholds. Each octave has its own seed, so the finer ones are
    // not shrunken copies of the first.
    return 0.57f * valueNoise(p, seed) + 0.29f * valueNoise(p * 2.03f, seed + 1) + 0.14f * valueNoise(p * 4.1f, seed + 2);
}

// Triangles in the making, with a colour per vertex (linear light).
class MeshBuilder {
public:
    // A superellipsoid (a sphere when both exponents are 1; smaller exponents square it off)
    // with half-sizes `radii`, turned by `rotation` and centred on `centre`.
    MeshBuilder& blob(const QVector3D& centre, const QVector3D& radii, float e1 = 1, float e2 = 1,
                      const QQuaternion& rotation = {}, int rings = 22, int segments = 32)
    {
        // `pow` of a negative base with a fractional exponent is not a number, so the power is
        // taken of the magnitude and the sign put back afterwards.
        auto signedPower = [](float value, float exponent) {
            return std::copysign(std::pow(std::abs(value), exponent), value);
        };
        // Index of this shape's first vertex; a mesh holds several shapes, and `grid` numbers its
        // triangles from here.
        const std::uint32_t first = std::uint32_t(m_positions.size());
        for (int i = 0; i <= rings; ++i) {
            const float theta = -kPi / 2 + kPi * float(i) / float(rings);
            // Runs to `segments` inclusive: the last column repeats the first one's place, as
            // `grid` expects columns + 1 vertices per row. The default 22 rings and 32 segments
            // give 23 × 33 = 759 vertices.
            for (int j = 0; j <= segments; ++j) {
                const float phi = -kPi + 2 * kPi * float(j) / float(segments);
                const float c = signedPower(std::cos(theta), e1);
                const QVector3D local(c * signedPower(std::cos(phi), e2) * radii.x(), signedPower(std::sin(theta), e1) * radii.y(),
                                      c * signedPower(std::sin(phi), e2) * radii.z());
                addVertex(centre + rotation.rotatedVector(local));
            }
        }
        grid(first, rings, segments);
        return *this;
    }

    // A limb: a rounded capsule from `a` to `b`.
    MeshBuilder& limb(const QVector3D& a, const QVector3D& b, float radius, float squareness = 1)
    {
        // Its direction turns the blob's y axis onto the limb, so `a` and `b` must be different
        // points.
        const QVector3D axis = b - a;
        const QQuaternion turn = QQuaternion::rotationTo(QVector3D(0, 1, 0), axis.normalized());
        // The shape reaches 0.6 of the radius past each end, so limbs sink into the shapes they
        // meet. From y 0.12 to 0.62 with radius 0.12 the half-length is 0.25 + 0.072 = 0.322, and
        // the limb covers y 0.048 to 0.692.
        return blob((a + b) / 2, QVector3D(radius, axis.length() / 2 + radius * 0.6f, radius), 0.6f, squareness, turn);
    }

    // A surface turned about the vertical axis through `base`: each profile point is (radius,
    // height), from the bottom up. A profile that starts and ends at radius 0 is closed.
    MeshBuilder& lathe(const QVector3D& base, const std::vector<QVector2D>& profile, int segments = 48)
    {
        // Rows follow the profile points and columns the angle, in the layout `grid` reads. The
        // direction of the profile does not decide the winding, as `grid` corrects that itself.
        const std::uint32_t first = std::uint32_t(m_positions.size());
        for (const QVector2D& point : profile)
            for (int j = 0; j <= segments; ++j) {
                // Angle 0 points to +z, the front of the models. The last column meets the first
                // after a full turn.
                const float phi = 2 * kPi * float(j) / float(segments);
                addVertex(base + QVector3D(point.x() * std::sin(phi), point.y(), point.x() * std::cos(phi)));
            }
        grid(first, int(profile.size()) - 1, segments);
        return *this;
    }

    // A tube of `sides` around a path, its radius going from `startRadius` to `endRadius`;
    // a closed path joins its last point to its first.
    MeshBuilder& tube(const std::vector<QVector3D>& path, float startRadius, float endRadius, bool closed, int sides = 16)
    {
        // A path of fewer than two points has no direction, so nothing is added to the mesh. An
        // open tube gets no caps; its ends have to be hidden in other shapes or be very thin.
        const int count = int(path.size());
        if (count < 2)
            return *this;
        const std::uint32_t first = std::uint32_t(m_positions.size());
        auto tangentAt = [&](int i) {
            // Takes the direction from the neighbours on both sides. A closed path wraps round
            // (adding `count` first keeps the index from going negative at point 0), while an open
            // one falls back to the end point itself.
            const QVector3D before = closed ? path[(i + count - 1) % count] : path[std::max(0, i - 1)];
            const QVector3D after = closed ? path[(i + 1) % count] : path[std::min(count - 1, i + 1)];
            return (after - before).normalized();
        };
        // Frames carried along the path so the tube does not twist.
        QVector3D normal = QVector3D::crossProduct(tangentAt(0), QVector3D(0.3f, 1, 0.2f)).normalized();
        // A closed path gets one more ring at its first point to join the ends: 240 points make
        // 241 rows, and `i % count` leads row 240 back to point 0.
        const int rows = closed ? count + 1 : count;
        for (int i = 0; i < rows; ++i) {
            const QVector3D tangent = tangentAt(i % count);
            // Removes the part of the previous normal that lies along the new tangent, so each
            // ring stays square to the path while turning as little as possible from the ring
            // before it.
            normal = (normal - tangent * QVector3D::dotProduct(normal, tangent)).normalized();
            const QVector3D binormal = QVector3D::crossProduct(tangent, normal);
            // Never divides by zero: with at least two points there are at least two rows.
            const float t = float(i) / float(rows - 1);
            const float radius = startRadius + (endRadius - startRadius) * t;
            for (int j = 0; j <= sides; ++j) {
                const float angle = 2 * kPi * float(j) / float(sides);
                addVertex(path[i % count] + radius * (std::cos(angle) * normal + std::sin(angle) * binormal));
            }
        }
        grid(first, rows - 1, sides);
        return *this;
    }

    // Roughens the surface: every vertex moves along its normal by noise of `amplitude`,
    // with features about 1 / `frequency` apart.
    MeshBuilder& roughen(float amplitude, float frequency, int seed = 7)
    {
        // All normals are taken before any vertex moves, so the result does not depend on the
        // order of the loop. Vertices at the same place share a normal and get the same noise, so
        // they move together and seams do not tear open. Since the noise lies in −1…1, no vertex
        // moves further than `amplitude`.
        const std::vector<QVector3D> normals = vertexNormals();
        for (std::size_t i = 0; i < m_positions.size(); ++i)
            m_positions[i] += normals[i] * amplitude * fractalNoise(m_positions[i] * frequency, seed);
        return *this;
    }

    // Colours the vertices made since `from` (every vertex by default) by position, in sRGB.
    MeshBuilder& paint(const std::function<Color(const QVector3D&)>& colourAt, std::size_t from = 0)
    {
        // Reads the positions as they are now, so roughening afterwards would shift the surface
        // under its colours. Painting again from a later index leaves the colours before that
        // index alone.
        for (std::size_t i = from; i < m_positions.size(); ++i) {
            const Color colour = colourAt(m_positions[i]);
            // Vertex colours are stored linear while `colourAt` answers in sRGB. The alpha it
            // returns is dropped.
            m_colours[i] = QVector3D(Color::srgbToLinear(colour.r), Color::srgbToLinear(colour.g), Color::srgbToLinear(colour.b));
        }
        m_painted = true;
        return *this;
    }

    // Taken before adding more shapes, it marks where they begin, to be passed to `paint` as
    // `from`.
    std::size_t vertexCount() const { return m_positions.size(); }

    // Works out the normals from the final positions, after any roughening, and leaves the builder
    // unchanged. Positions, normals and colours are written in the same vertex order, so that one
    // index list serves all three.
    scene::GeometryPtr build(MaterialPtr material) const
    {
        using Semantic = scene::GeometrySource::Semantic;
        auto geometry = std::make_shared<scene::Geometry>();
        std::vector<float> positions, normals, colours;
        const std::vector<QVector3D> vertexNormal = vertexNormals();
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            positions.insert(positions.end(), {m_positions[i].x(), m_positions[i].y(), m_positions[i].z()});
            normals.insert(normals.end(), {vertexNormal[i].x(), vertexNormal[i].y(), vertexNormal[i].z()});
            colours.insert(colours.end(), {m_colours[i].x(), m_colours[i].y(), m_colours[i].z()});
        }
        geometry->sources.push_back(scene::GeometrySource::fromFloats(Semantic::vertex, positions, 3));
        geometry->sources.push_back(scene::GeometrySource::fromFloats(Semantic::normal, normals, 3));
        // A mesh that was never painted carries no colours at all and shows its material alone.
        if (m_painted)
            geometry->sources.push_back(scene::GeometrySource::fromFloats(Semantic::color, colours, 3));
        geometry->elements.push_back(scene::GeometryElement::triangles(m_indices));
        geometry->materials.push_back(std::move(material));
        return geometry;
    }

private:
    // The one place where vertices are added. It keeps positions and colours the same length,
    // which `paint` and `build` rely on; a vertex stays white until it is painted.
    void addVertex(const QVector3D& position)
    {
        m_positions.push_back(position);
        m_colours.emplace_back(1, 1, 1);
    }

    // Two triangles per cell of a (rows + 1) × (columns + 1) grid of vertices starting at
    // `first`, wound so that they face away from the shape's middle.
    void grid(std::uint32_t first, int rows, int columns)
    {
        // Remembers where this shape's triangles begin, so that only they are turned round below
        // and earlier shapes keep their winding.
        const std::size_t start = m_indices.size();
        const std::uint32_t stride = std::uint32_t(columns + 1);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                // The cell's corners: `a` and `c` on this row, `b` and `d` on the next. With 32
                // columns and `first` 0 the stride is 33, and the first cell gives the triangles
                // 0, 33, 1 and 1, 33, 34.
                const std::uint32_t a = first + std::uint32_t(i) * stride + std::uint32_t(j);
                const std::uint32_t b = a + stride, c = a + 1, d = b + 1;
                m_indices.insert(m_indices.end(), {a, b, c, c, b, d});
            }
        // Which way a grid winds depends on how it was parametrised; turn the shape's
        // triangles round when they enclose a negative volume about its centre.
        QVector3D centre;
        // Averages everything from `first` to the end of the list, so `grid` has to be called
        // right after its own shape's vertices were added and before those of another.
        for (std::size_t i = first; i < m_positions.size(); ++i)
            centre += m_positions[i];
        centre /= float(m_positions.size() - first);
        // Adds up the triple products of the triangles, six times the signed volume they span with
        // the centre. Only the sign is used, so the factor does not matter, and open shapes such
        // as tubes can be judged in the same way.
        double volume = 0;
        for (std::size_t t = start; t + 2 < m_indices.size(); t += 3)
            volume += QVector3D::dotProduct(m_positions[m_indices[t]] - centre,
                                            QVector3D::crossProduct(m_positions[m_indices[t + 1]] - centre,
                                                                    m_positions[m_indices[t + 2]] - centre));
        // Swapping two corners of a triangle reverses its winding, and with it the face normal
        // that `vertexNormals` derives.
        if (volume < 0)
            for (std::size_t t = start; t + 2 < m_indices.size(); t += 3)
                std::swap(m_indices[t + 1], m_indices[t + 2]);
    }

    // Area-weighted normals, shared by vertices at the same place so seams and poles stay smooth.
    std::vector<QVector3D> vertexNormals() const
    {
        // Rounds to steps of 0.0001, so that vertices a rounding error apart, as on either side of
        // a seam, fall together: 0.12341 and 0.12344 both become 1234.
        auto keyOf = [](const QVector3D& p) {
            return std::tuple(std::lround(p.x() * 1e4f), std::lround(p.y() * 1e4f), std::lround(p.z() * 1e4f));
        };
        std::map<std::tuple<long, long, long>, QVector3D> welded;
        for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3) {
            const QVector3D& p0 = m_positions[m_indices[t]];
            // Left at its full length, which is twice the triangle's area: that gives the
            // weighting. Triangles collapsed to a line or a point add nothing.
            const QVector3D face = QVector3D::crossProduct(m_positions[m_indices[t + 1]] - p0, m_positions[m_indices[t + 2]] - p0);
            for (int k = 0; k < 3; ++k)
                welded[keyOf(m_positions[m_indices[t + k]])] += face;
        }
        std::vector<QVector3D> normals(m_positions.size());
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            const QVector3D sum = welded[keyOf(m_positions[i])];
            // A vertex that no triangle with an area touches has a zero sum and gets an upward
            // normal, as a zero vector has no direction.
            normals[i] = sum.lengthSquared() > 0 ? sum.normalized() : QVector3D(0, 1, 0);
        }
        return normals;
    }

    // Place of each vertex; index i means the same vertex here and in `m_colours`.
    std::vector<QVector3D> m_positions;
    // Linear red, green and blue of each vertex.
    std::vector<QVector3D> m_colours;
    // Three vertex indices per triangle, counted over the whole mesh and not per shape.
    std::vector<std::uint32_t> m_indices;
    // Set by the first `paint`; decides whether `build` writes the colours out.
    bool m_painted = false;
};

// Makes a new material at each call; parts share one only when they are given the same pointer. It
// is double-sided because some shapes, such as tubes and the neck of the bust, are open surfaces.
MaterialPtr material(Color colour, float metalness, float roughness)
{
    auto made = std::make_shared<scene::Material>();
    made->diffuse.contents = colour;
    made->metalness.contents = metalness;
    made->roughness.contents = roughness;
    made->doubleSided = true;
    return made;
}

// A model of several parts, each one mesh under one material.
class ModelBuilder {
public:
    // The reference points into `m_parts` and may dangle once another part is added, as the vector
    // can move its elements. Finish shaping, roughening and painting one part before opening the
    // next.
    MeshBuilder& part(MaterialPtr partMaterial)
    {
        m_parts.push_back({MeshBuilder(), std::move(partMaterial)});
        return m_parts.back().mesh;
    }

    // Adds one node per part under the root, in the order the parts were opened. The parts stay in
    // the builder.
    scene::Scene build() const
    {
        scene::Scene made;
        for (const Part& each : m_parts) {
            auto node = scene::Node::make();
            node->geometry = each.mesh.build(each.material);
            made.rootNode().addChild(std::move(node));
        }
        return made;
    }

private:
    // A mesh with the one material it is drawn in; areas that need another finish go into a part
    // of their own.
    struct Part {
        MeshBuilder mesh;
        MaterialPtr material;
    };
    std::vector<Part> m_parts;
};

// Angles are in degrees: pitch about x, yaw about y, roll about z. A positive pitch leans the top
// towards +z, so the heads with a negative one lean back; a positive roll leans the top towards
// −x.
QQuaternion tilt(float pitch, float yaw = 0, float roll = 0)
{
    return QQuaternion::fromEulerAngles(pitch, yaw, roll);
}

Color mix(const Color& a, const Color& b, float t)
{
    // The clamp lets callers pass an unbounded factor, such as noise with an offset and a gain,
    // and get plain `a` or `b` beyond the ends. The result is opaque.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Weathered stone: the base colour with darker hollows and patches of lichen.
std::function<Color(const QVector3D&)> stoneColour(Color base, Color lichen, int seed)
{
    // Captures by value, as the function returned outlives this call's parameters.
    return [=](const QVector3D& p) {
        const float patches = fractalNoise(p * 2.5f, seed);
        const float grain = fractalNoise(p * 14.0f, seed + 5);
        // The grain has its own noise, separate from the relief. At −0.5 or below the base colour
        // stays as it is, at 0.5 or above it is darkened to 70 percent.
        const Color shaded = mix(base, Color{base.r * 0.7f, base.g * 0.7f, base.b * 0.7f}, 0.5f + grain);
        // Lichen begins where the patch noise exceeds 0.15 and covers fully from about 0.6; a
        // value of 0.4 gives 0.25 × 2.2 = 0.55 of it.
        return mix(shaded, lichen, (patches - 0.15f) * 2.2f);
    };
}

// Keeps the points in the order given, the order in which `lathe` connects them.
std::vector<QVector2D> profile(std::initializer_list<std::pair<float, float>> points)
{
    std::vector<QVector2D> list;
    for (const auto& [radius, height] : points)
        list.emplace_back(radius, height);
    return list;
}

// Adds the shapes to the caller's mesh without finishing it, so both versions of the statue share
// them. The solids simply overlap; the surfaces inside stay in the mesh, hidden from view.
void moaiShape(MeshBuilder& stone)
{
    stone.blob({0, 0.42f, 0}, {0.56f, 0.42f, 0.38f}, 0.35f, 0.4f);                     // shoulders
    stone.blob({0, 1.42f, 0.02f}, {0.36f, 0.72f, 0.36f}, 0.4f, 0.45f, tilt(-6));       // head
    stone.blob({0, 1.78f, 0.3f}, {0.38f, 0.08f, 0.12f}, 0.35f, 0.5f, tilt(-6));        // brow
    stone.blob({0, 1.46f, 0.38f}, {0.1f, 0.3f, 0.12f}, 0.6f, 0.5f, tilt(-14));         // nose
    stone.blob({0, 1.06f, 0.34f}, {0.24f, 0.07f, 0.1f}, 0.5f, 0.6f);                   // lips
    stone.blob({0, 0.86f, 0.24f}, {0.3f, 0.12f, 0.18f}, 0.5f, 0.6f);                   // chin
    for (const float side : {-1.0f, 1.0f})
        stone.blob({side * 0.37f, 1.5f, -0.02f}, {0.06f, 0.32f, 0.1f}, 0.6f, 0.8f);    // ears
    stone.blob({0, 0.1f, 0}, {0.6f, 0.1f, 0.44f}, 0.25f, 0.25f);                       // base
}

// The printable version is smooth and in one plain colour; the other is weathered and painted.
scene::Scene moai(bool printable)
{
    ModelBuilder model;
    if (printable) {
        MeshBuilder& clay = model.part(material({0.78f, 0.77f, 0.75f}, 0, 0.55f));
        moaiShape(clay);
    } else {
        MeshBuilder& stone = model.part(material(Color::white(), 0, 0.95f));
        moaiShape(stone);
        // Moves the surface by up to 0.03, in features about 0.2 apart. One call after all shapes
        // treats the statue as a single block of stone.
        stone.roughen(0.03f, 5.0f).paint(stoneColour({0.42f, 0.38f, 0.34f}, {0.46f, 0.5f, 0.36f}, 3));
    }
    return model.build();
}

scene::Scene figurine()
{
    ModelBuilder model;
    const auto skin = material({0.94f, 0.76f, 0.62f}, 0, 0.6f);
    model.part(material({0.2f, 0.26f, 0.45f}, 0, 0.7f)) // trousers
        .limb({-0.14f, 0.12f, 0}, {-0.14f, 0.62f, 0}, 0.12f)
        .limb({0.14f, 0.12f, 0}, {0.14f, 0.62f, 0}, 0.12f);
    model.part(material({0.16f, 0.14f, 0.13f}, 0, 0.5f)) // shoes and eyes
        .blob({-0.14f, 0.07f, 0.05f}, {0.12f, 0.07f, 0.17f})
        .blob({0.14f, 0.07f, 0.05f}, {0.12f, 0.07f, 0.17f})
        .blob({-0.11f, 1.38f, 0.3f}, {0.045f, 0.06f, 0.03f})
        .blob({0.11f, 1.38f, 0.3f}, {0.045f, 0.06f, 0.03f});
    model.part(material({0.93f, 0.45f, 0.15f}, 0, 0.55f)) // jacket
        .blob({0, 0.86f, 0}, {0.3f, 0.32f, 0.22f}, 0.7f, 0.8f)
        .limb({-0.32f, 1.04f, 0}, {-0.44f, 0.68f, 0.06f}, 0.085f)
        .limb({0.32f, 1.04f, 0}, {0.46f, 0.72f, 0.1f}, 0.085f);
    model.part(skin)
        .blob({0, 1.36f, 0.02f}, {0.3f, 0.3f, 0.29f})
        .blob({-0.46f, 0.6f, 0.08f}, {0.07f, 0.07f, 0.07f})
        .blob({0.48f, 0.64f, 0.12f}, {0.07f, 0.07f, 0.07f});
    // Wider than the head but set further back, so its front ends near z 0.27 and leaves the face,
    // which reaches 0.31, uncovered.
    model.part(material({0.36f, 0.2f, 0.1f}, 0, 0.7f)) // hair
        .blob({0, 1.46f, -0.03f}, {0.32f, 0.24f, 0.3f}, 0.9f, 1.0f, tilt(-12));
    return model.build();
}

// All limbs go into one mesh with a single slightly metallic, smooth material, so no painting or
// roughening is needed.
scene::Scene balloonDog()
{
    ModelBuilder model;
    MeshBuilder& balloon = model.part(material({0.86f, 0.09f, 0.14f}, 0.35f, 0.14f));
    balloon.limb({0, 0.78f, -0.42f}, {0, 0.8f, 0.3f}, 0.17f); // body
    // One front and one hind leg per side; the factor 1.4 splays them, from x 0.15 at the body to
    // 0.21 at the foot.
    for (const float x : {-0.15f, 0.15f}) {
        balloon.limb({x, 0.7f, 0.3f}, {x * 1.4f, 0.06f, 0.38f}, 0.13f);  // front legs
        balloon.limb({x, 0.7f, -0.42f}, {x * 1.4f, 0.06f, -0.48f}, 0.13f); // hind legs
    }
    balloon.limb({0, 0.88f, 0.34f}, {0, 1.38f, 0.44f}, 0.14f);    // neck
    balloon.limb({0, 1.46f, 0.44f}, {0, 1.4f, 0.86f}, 0.12f);     // snout
    for (const float x : {-0.16f, 0.16f})
        balloon.limb({x * 0.5f, 1.52f, 0.42f}, {x * 1.4f, 1.2f, 0.28f}, 0.1f); // ears
    balloon.limb({0, 0.86f, -0.5f}, {0, 1.24f, -0.66f}, 0.09f);   // tail
    return model.build();
}

scene::Scene nefertiti()
{
    ModelBuilder model;
    const Color skin{0.7f, 0.48f, 0.33f};
    // The neck's profile never reaches radius 0, so it is open at both ends. They are hidden: the
    // lower one at y 0.5 inside the shoulders, which rise to 0.64, the upper one at 1.02 inside
    // the head.
    model.part(material(skin, 0, 0.5f))
        .lathe({0, 0.5f, 0.02f}, profile({{0.16f, 0}, {0.15f, 0.3f}, {0.13f, 0.52f}}), 36) // neck
        .blob({0, 1.12f, 0.08f}, {0.2f, 0.27f, 0.24f}, 1, 1, tilt(-12))
        .blob({0, 1.08f, 0.3f}, {0.035f, 0.1f, 0.05f}, 1, 1, tilt(-20)); // nose
    MeshBuilder& collar = model.part(material(Color::white(), 0, 0.45f));
    collar.blob({0, 0.34f, 0}, {0.52f, 0.3f, 0.3f}, 0.7f, 0.9f).paint([](const QVector3D& p) {
        // Rings around the neck. The factor on z makes them oval like the shoulders, which are
        // 0.52 wide but only 0.3 deep; the y term shifts the rings with height.
        const float band = std::sin(std::hypot(p.x(), p.z() * 1.6f) * 38.0f + p.y() * 10.0f);
        if (p.y() < 0.3f)
            return Color{0.7f, 0.48f, 0.33f};
        // Wave crests are green and troughs red, with gold on the slopes in between, so a gold
        // line always separates the two.
        return band > 0.4f ? Color{0.2f, 0.5f, 0.38f} : band < -0.4f ? Color{0.75f, 0.2f, 0.14f} : Color{0.86f, 0.66f, 0.24f};
    });
    model.part(material({0.16f, 0.28f, 0.52f}, 0.1f, 0.4f)) // crown
        .lathe({0, 1.14f, -0.08f},
               profile({{0, 0}, {0.2f, 0.02f}, {0.25f, 0.2f}, {0.32f, 0.46f}, {0.33f, 0.56f}, {0.28f, 0.6f}, {0, 0.6f}}), 40);
    // Sits 0.28 to 0.36 above the crown's base, where the crown's radius grows from about 0.27 to
    // 0.29. At up to 0.31 the band stands out from it by roughly 0.02.
    model.part(material({0.9f, 0.68f, 0.26f}, 1, 0.3f)) // band
        .lathe({0, 1.42f, -0.08f}, profile({{0.29f, 0}, {0.306f, 0.02f}, {0.31f, 0.06f}, {0.29f, 0.08f}}), 40);
    return model.build();
}

scene::Scene terracotta()
{
    ModelBuilder model;
    MeshBuilder& clay = model.part(material(Color::white(), 0, 0.9f));
    clay.lathe({0, 0, 0}, profile({{0, 0}, {0.4f, 0}, {0.42f, 0.08f}, {0.34f, 0.5f}, {0.3f, 0.78f}, {0, 0.8f}}), 40); // robe
    clay.blob({0, 0.98f, 0}, {0.28f, 0.3f, 0.2f}, 0.8f, 0.9f);                        // chest
    clay.limb({-0.27f, 1.14f, 0}, {-0.16f, 0.86f, 0.2f}, 0.08f);
    clay.limb({0.27f, 1.14f, 0}, {0.16f, 0.86f, 0.2f}, 0.08f);
    clay.blob({0, 0.84f, 0.2f}, {0.2f, 0.07f, 0.08f});                                  // folded hands
    clay.blob({0, 1.42f, 0.02f}, {0.16f, 0.2f, 0.18f});                                 // head
    clay.blob({0.05f, 1.62f, -0.05f}, {0.08f, 0.07f, 0.08f});                            // topknot
    // The second colour is a darker shade of the same clay and not a green, so the patches read as
    // stains.
    clay.roughen(0.012f, 9.0f).paint(stoneColour({0.74f, 0.42f, 0.26f}, {0.6f, 0.34f, 0.22f}, 11));
    return model.build();
}

// Painted but not roughened: the surface stays smooth and the veins are colour only.
scene::Scene marble()
{
    ModelBuilder model;
    MeshBuilder& stone = model.part(material(Color::white(), 0, 0.28f));
    stone.blob({0, 0.12f, 0}, {0.34f, 0.12f, 0.34f}, 0.2f, 0.2f);                         // plinth
    stone.limb({-0.1f, 0.28f, 0}, {-0.08f, 0.86f, 0}, 0.08f);                             // legs
    stone.limb({0.1f, 0.28f, 0.06f}, {0.1f, 0.86f, -0.02f}, 0.08f);
    stone.blob({0, 1.02f, 0}, {0.17f, 0.2f, 0.12f}, 0.8f, 1, tilt(0, 0, 6));               // hips
    stone.blob({0, 1.34f, 0}, {0.2f, 0.22f, 0.13f}, 0.8f, 1, tilt(0, 0, -5));              // chest
    stone.limb({-0.2f, 1.46f, 0}, {-0.3f, 1.06f, 0.04f}, 0.055f);                           // arms
    stone.limb({0.2f, 1.46f, 0}, {0.32f, 1.8f, 0.06f}, 0.055f);
    stone.limb({0, 1.52f, 0}, {0, 1.62f, 0.02f}, 0.06f);                                   // neck
    stone.blob({0, 1.74f, 0.02f}, {0.11f, 0.13f, 0.12f}, 1, 1, tilt(-6, 0, 8));            // head
    stone.paint([](const QVector3D& p) {
        // The noise shifts the phase of the sine by up to 6 radians, which bends what would be
        // level stripes into veins.
        const float vein = std::abs(std::sin(p.y() * 9.0f + fractalNoise(p * 3.0f, 21) * 6.0f));
        // Grey appears only where `vein` is below 0.08, as `mix` clamps the negative factors
        // elsewhere. At the middle of a vein the factor is 0.8, so the grey is never quite
        // reached.
        return mix(Color{0.93f, 0.92f, 0.89f}, Color{0.62f, 0.62f, 0.64f}, (0.08f - vein) * 10.0f);
    });
    return model.build();
}

scene::Scene standingStone()
{
    ModelBuilder model;
    MeshBuilder& stone = model.part(material(Color::white(), 0, 0.95f));
    // More rings and segments than the default, 33 × 41 = 1353 vertices, as the fine roughening
    // below needs vertices close enough together to show.
    stone.blob({0, 0.95f, 0}, {0.38f, 1.0f, 0.24f}, 0.7f, 0.55f, tilt(0, 15, 3), 32, 40);
    // Broad bumps first, about a third of a unit apart, then a fine grain. The second pass takes
    // its normals from the surface the first one left, so the grain follows the bumps.
    stone.roughen(0.06f, 3.0f, 5).roughen(0.012f, 14.0f, 9);
    stone.paint(stoneColour({0.5f, 0.5f, 0.48f}, {0.62f, 0.64f, 0.42f}, 13));
    model.part(material({0.32f, 0.42f, 0.22f}, 0, 1)) // turf
        .lathe({0, 0, 0}, profile({{0, 0}, {0.7f, 0}, {0.72f, 0.04f}, {0.6f, 0.08f}, {0, 0.09f}}), 48)
        .roughen(0.02f, 8.0f);
    return model.build();
}

scene::Scene stoneBust()
{
    ModelBuilder model;
    MeshBuilder& stone = model.part(material(Color::white(), 0, 0.9f));
    stone.blob({0, 0.1f, 0}, {0.32f, 0.1f, 0.26f}, 0.25f, 0.25f);                 // base
    stone.blob({0, 0.44f, 0}, {0.46f, 0.26f, 0.24f}, 0.75f, 0.8f);                // shoulders
    stone.limb({0, 0.6f, 0}, {0, 0.86f, 0.02f}, 0.11f);                           // neck
    stone.blob({0, 1.02f, 0.04f}, {0.17f, 0.22f, 0.19f});                         // head
    stone.blob({0, 0.9f, 0.12f}, {0.13f, 0.12f, 0.1f});                           // beard
    stone.blob({0, 1.14f, -0.02f}, {0.19f, 0.14f, 0.19f}, 0.9f);                  // hair
    // Runs once over the whole bust, so head, beard and hair get the same tooling and none of them
    // looks added on.
    stone.roughen(0.018f, 10.0f, 4);
    stone.paint(stoneColour({0.77f, 0.66f, 0.5f}, {0.66f, 0.55f, 0.4f}, 17));
    return model.build();
}

scene::Scene bronzeFigure()
{
    ModelBuilder model;
    model.part(material({0.22f, 0.2f, 0.19f}, 0, 0.6f)) // plinth
        .lathe({0, 0, 0}, profile({{0, 0}, {0.3f, 0}, {0.3f, 0.14f}, {0.27f, 0.16f}, {0, 0.16f}}), 40);
    // Fully metallic and unpainted, so the colour comes from the material alone; the plinth is a
    // separate part because it is not metal.
    MeshBuilder& bronze = model.part(material({0.74f, 0.5f, 0.28f}, 1, 0.32f));
    // The rounded end reaches 0.6 × 0.06 below y 0.18, to about 0.144, and so sinks into the
    // plinth, whose top is at 0.16.
    bronze.limb({-0.04f, 0.18f, 0}, {-0.08f, 0.86f, 0}, 0.06f);                    // standing leg
    bronze.limb({0.06f, 0.4f, -0.24f}, {0.08f, 0.86f, 0}, 0.06f);                  // lifted leg
    bronze.blob({0, 1.12f, 0}, {0.14f, 0.28f, 0.1f}, 0.8f);                       // body
    bronze.limb({-0.13f, 1.3f, 0}, {-0.5f, 1.5f, 0.02f}, 0.04f);                   // arms out
    bronze.limb({0.13f, 1.3f, 0}, {0.46f, 1.62f, -0.04f}, 0.04f);
    bronze.blob({0, 1.52f, 0.02f}, {0.09f, 0.11f, 0.1f});                         // head
    bronze.roughen(0.006f, 16.0f);
    return model.build();
}

scene::Scene egyptianStatue()
{
    ModelBuilder model;
    MeshBuilder& stone = model.part(material(Color::white(), 0, 0.85f));
    stone.blob({0, 0.36f, -0.08f}, {0.3f, 0.36f, 0.34f}, 0.15f, 0.15f);             // throne
    stone.blob({0, 0.86f, -0.06f}, {0.22f, 0.22f, 0.14f}, 0.7f, 0.8f);              // chest
    stone.blob({0, 0.66f, 0.12f}, {0.22f, 0.1f, 0.26f}, 0.4f, 0.5f);                // lap
    for (const float x : {-0.12f, 0.12f}) {
        stone.limb({x, 0.66f, 0.34f}, {x, 0.1f, 0.38f}, 0.065f);                     // shins
        stone.limb({x * 1.9f, 0.98f, -0.04f}, {x * 1.4f, 0.72f, 0.26f}, 0.05f);      // arms resting
    }
    // Colours everything made so far, so it has to come before the headdress, which gets its own
    // pattern.
    stone.paint(stoneColour({0.78f, 0.68f, 0.5f}, {0.7f, 0.6f, 0.44f}, 23));
    // The headdress and its lappets start at this vertex; the second `paint` begins here and
    // leaves the stone below as it is.
    const std::size_t headdressStart = stone.vertexCount();
    stone.blob({0, 1.2f, -0.05f}, {0.24f, 0.2f, 0.2f}, 0.8f, 0.8f);                  // headdress
    for (const float x : {-0.14f, 0.14f})
        stone.blob({x, 1.02f, 0.02f}, {0.07f, 0.16f, 0.05f}, 0.4f, 0.4f);            // lappets
    stone.paint(
        [](const QVector3D& p) {
            // The sign of the sine changes every π / 60, about 0.052 in height, which gives level
            // gold and blue stripes of equal width that run on from the headdress into the
            // lappets.
            return std::sin(p.y() * 60.0f) > 0 ? Color{0.86f, 0.66f, 0.24f} : Color{0.14f, 0.26f, 0.52f};
        },
        headdressStart);
    model.part(material({0.58f, 0.4f, 0.26f}, 0, 0.6f)).blob({0, 1.16f, 0.07f}, {0.13f, 0.16f, 0.14f}); // face
    return model.build();
}

// The suit, the orange pieces and the visor differ in finish as well as colour, so each is a part
// of its own.
scene::Scene astronaut()
{
    ModelBuilder model;
    const auto suit = material({0.92f, 0.92f, 0.9f}, 0, 0.5f);
    model.part(suit)
        .blob({0, 0.74f, 0}, {0.28f, 0.3f, 0.22f}, 0.6f, 0.7f)
        .limb({-0.12f, 0.12f, 0}, {-0.13f, 0.48f, 0}, 0.1f)
        .limb({0.12f, 0.12f, 0}, {0.13f, 0.48f, 0}, 0.1f)
        .limb({-0.3f, 0.92f, 0}, {-0.4f, 0.56f, 0.1f}, 0.08f)
        .limb({0.3f, 0.92f, 0}, {0.44f, 1.16f, 0.1f}, 0.08f)
        .blob({0, 1.28f, 0}, {0.3f, 0.28f, 0.28f});
    model.part(material({0.95f, 0.5f, 0.12f}, 0, 0.45f)) // backpack and patches
        .blob({0, 0.84f, -0.26f}, {0.22f, 0.26f, 0.1f}, 0.3f, 0.3f)
        .blob({0, 0.48f, 0}, {0.27f, 0.05f, 0.21f}, 0.5f, 1);
    // Nearly as deep as the helmet but set forward: its front is at z 0.30 and the helmet's at
    // 0.28, so only a shallow dome shows.
    model.part(material({0.08f, 0.1f, 0.16f}, 0.6f, 0.08f)) // visor
        .blob({0, 1.3f, 0.13f}, {0.22f, 0.16f, 0.17f});
    return model.build();
}

// Painted, it is a smooth glazed jug with one handle and a blue pattern; otherwise a rough clay
// vessel with two handles and dark bands.
scene::Scene ancientJug(bool painted)
{
    ModelBuilder model;
    const auto body = painted ? material(Color::white(), 0, 0.18f) : material(Color::white(), 0, 0.85f);
    // The profile of the jug starts and ends on the axis, so the surface is closed. The hollow is
    // only as deep as the neck: its floor is at height 1.08, and the body below has no inner wall.
    MeshBuilder& jug = model.part(body);
    // Wall thickness: up the outside, in over the lip, down the inside.
    jug.lathe({0, 0, 0},
              profile({{0, 0},
                       {0.22f, 0},
                       {0.26f, 0.04f},
                       {0.42f, 0.36f},
                       {0.44f, 0.56f},
                       {0.34f, 0.86f},
                       {0.16f, 1.08f},
                       {0.14f, 1.3f},
                       {0.2f, 1.4f},
                       {0.17f, 1.42f},
                       {0.11f, 1.3f},
                       {0.12f, 1.1f},
                       {0, 1.08f}}),
              56);
    std::vector<QVector3D> handle;
    for (int i = 0; i <= 24; ++i) {
        // Sweeps 0.9 of a half turn, from height 1.24 at the neck, out to 0.46 from the axis, and
        // back to height 0.79. It ends about 0.24 from the axis, where the body's radius is about
        // 0.36, so the tube's open end is buried in the body.
        const float a = kPi * 0.9f * float(i) / 24.0f;
        handle.emplace_back(0, 1.24f - 0.42f * (1 - std::cos(a)) * 0.5f * 1.1f, -(0.14f + 0.32f * std::sin(a)));
    }
    jug.tube(handle, 0.045f, 0.05f, false, 12);
    if (!painted) {
        std::vector<QVector3D> other;
        // The same path mirrored to the front. The mirroring would reverse the winding, but `grid`
        // settles that for each tube.
        for (const QVector3D& p : handle)
            other.emplace_back(p.x(), p.y(), -p.z());
        jug.tube(other, 0.045f, 0.05f, false, 12);
        jug.roughen(0.008f, 12.0f);
        jug.paint([](const QVector3D& p) {
            const Color clay = mix(Color{0.66f, 0.4f, 0.24f}, Color{0.52f, 0.3f, 0.18f}, 0.5f + fractalNoise(p * 6.0f, 31));
            // Two dark bands at fixed heights replace the clay colour; the colour goes by height
            // alone, whichever shape a vertex belongs to.
            return (p.y() > 0.7f && p.y() < 0.78f) || (p.y() > 0.5f && p.y() < 0.53f) ? Color{0.16f, 0.1f, 0.07f} : clay;
        });
    } else {
        jug.paint([](const QVector3D& p) {
            // Measured from +z like the angle in `lathe`. The factor 9 below must stay a whole
            // number, or the pattern would break where the angle jumps from π to −π.
            const float angle = std::atan2(p.x(), p.z());
            // The inner sine sways the nine stripes sideways with height, so they run as waves up
            // the belly.
            const float wave = std::sin(angle * 9.0f + std::sin(p.y() * 14.0f) * 1.6f);
            if (p.y() > 0.42f && p.y() < 0.74f)
                return wave > 0.2f ? Color{0.12f, 0.28f, 0.62f} : Color{0.96f, 0.94f, 0.88f};
            if ((p.y() > 0.3f && p.y() < 0.36f) || (p.y() > 0.8f && p.y() < 0.86f))
                return Color{0.86f, 0.56f, 0.16f};
            return Color{0.96f, 0.94f, 0.88f};
        });
    }
    return model.build();
}

// The base, the knot and the post that holds it are separate parts, so the two dark pieces can
// differ in material from the stone.
scene::Scene sculptedKnot()
{
    ModelBuilder model;
    model.part(material({0.24f, 0.23f, 0.22f}, 0, 0.5f))
        .blob({0, 0.08f, 0}, {0.3f, 0.08f, 0.3f}, 0.2f, 0.2f);
    std::vector<QVector3D> knot;
    // Stops short of 240, as the point there would repeat point 0; the closed tube joins the ends
    // itself.
    for (int i = 0; i < 240; ++i) {
        const float t = 2 * kPi * float(i) / 240.0f;
        // While `t` makes one turn, the path goes twice round the axis and swings in and out three
        // times, which ties a trefoil. The radius runs from 0.18 to 0.46, so a tube of 0.075
        // leaves the middle open.
        const float r = 0.32f + 0.14f * std::cos(3 * t);
        knot.emplace_back(r * std::cos(2 * t), 0.82f + 0.26f * std::sin(3 * t) + 0.3f * std::sin(2 * t) * 0.3f,
                          r * std::sin(2 * t));
    }
    model.part(material({0.82f, 0.8f, 0.76f}, 0, 0.45f)).tube(knot, 0.075f, 0.075f, true, 20);
    model.part(material({0.24f, 0.23f, 0.22f}, 0, 0.5f)).limb({0, 0.14f, 0}, {0, 0.44f, 0}, 0.03f);
    return model.build();
}

scene::Scene gargoyle()
{
    ModelBuilder model;
    MeshBuilder& stone = model.part(material(Color::white(), 0, 0.92f));
    stone.blob({0, 0.14f, 0}, {0.36f, 0.14f, 0.36f}, 0.2f, 0.2f);                            // plinth
    for (const float x : {-0.18f, 0.18f}) {
        stone.blob({x, 0.46f, -0.08f}, {0.12f, 0.2f, 0.2f});                                 // haunches
        stone.limb({x * 0.8f, 0.6f, 0.16f}, {x * 0.9f, 0.3f, 0.26f}, 0.05f);                 // forelegs
    }
    // Leans the body forward, bringing its top under the head, which sits at z 0.16.
    stone.blob({0, 0.74f, 0.02f}, {0.2f, 0.3f, 0.18f}, 1, 1, tilt(24));                       // body
    stone.blob({0, 1.06f, 0.16f}, {0.14f, 0.13f, 0.15f});                                     // head
    stone.blob({0, 1.02f, 0.3f}, {0.08f, 0.06f, 0.08f});                                      // snout
    // Horns and wings are mirrored through `side`. The wings' roll changes sign with it, so that
    // both lean outwards at the top. The horns taper to 0.006, which makes their open tips too
    // small to notice.
    for (const float side : {-1.0f, 1.0f}) {
        stone.tube({{side * 0.08f, 1.14f, 0.12f}, {side * 0.14f, 1.26f, 0.06f}, {side * 0.16f, 1.34f, -0.04f}}, 0.035f,
                   0.006f, false, 10);                                                        // horns
        stone.blob({side * 0.22f, 0.96f, -0.16f}, {0.04f, 0.3f, 0.18f}, 0.8f, 1,
                   tilt(-20, 0, side * -28));                                                 // wings
    }
    stone.roughen(0.014f, 11.0f, 8);
    stone.paint(stoneColour({0.46f, 0.45f, 0.43f}, {0.38f, 0.42f, 0.34f}, 29));
    return model.build();
}

} // namespace

// Builds the model anew at each call and keeps no copy, so callers should hold on to the result if
// they need it again. A key that is not in the table, including one in different case, gives an
// empty optional.
std::optional<scene::Scene> makeShowcaseModel(const QString& key)
{
    // Filled once, at the first call. It holds functions and not scenes, so no model is built
    // until it is asked for; the lambdas fix the flag of the models that come in two versions.
    static const QHash<QString, std::function<scene::Scene()>> makers{
        {QStringLiteral("moai"), [] { return moai(false); }},
        {QStringLiteral("figurine"), figurine},
        {QStringLiteral("balloondog"), balloonDog},
        {QStringLiteral("nefertiti"), nefertiti},
        {QStringLiteral("terracotta"), terracotta},
        {QStringLiteral("marble"), marble},
        {QStringLiteral("photoscan"), standingStone},
        {QStringLiteral("sam3d"), stoneBust},
        {QStringLiteral("sf3d"), bronzeFigure},
        {QStringLiteral("triposg"), egyptianStatue},
        {QStringLiteral("spar3d"), astronaut},
        {QStringLiteral("step1x"), [] { return moai(true); }},
        {QStringLiteral("triposr"), [] { return ancientJug(false); }},
        {QStringLiteral("pixal3d"), sculptedKnot},
        {QStringLiteral("jug"), [] { return ancientJug(true); }},
        {QStringLiteral("hi3dgen"), gargoyle},
    };
    const auto found = makers.constFind(key);
    if (found == makers.constEnd())
        return std::nullopt;
    return (*found)();
}

} // namespace sculptory::ui::showcase
