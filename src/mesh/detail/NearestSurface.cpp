#include "mesh/detail/NearestSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sculptory::mesh::detail {

namespace {

using Point = std::array<float, 3>;

constexpr int kMaxListedBuckets = 64;
constexpr int kMaxSampleSteps = 2048;
constexpr int kCoordinateBits = 21;
constexpr int kCoordinateLimit = (1 << kCoordinateBits) - 1;

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point along(const Point& a, const Point& d, float t) { return {a[0] + d[0] * t, a[1] + d[1] * t, a[2] + d[2] * t}; }

bool isFinite(const BakedMesh::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The point of triangle abc nearest to p, by the Voronoi regions of its corners and edges
// (Ericson, Real-Time Collision Detection, 5.1.5).
Point closestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const Point ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Point bp = sub(p, b);
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return along(a, ab, d1 / (d1 - d3));
    const Point cp = sub(p, c);
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return along(a, ac, d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = va + vb + vc;
    if (!(denominator > 0.0f)) // degenerate: the nearest corner will do
        return dot(ap, ap) <= dot(bp, bp) ? (dot(ap, ap) <= dot(cp, cp) ? a : c) : (dot(bp, bp) <= dot(cp, cp) ? b : c);
    const float v = vb / denominator, w = vc / denominator;
    return {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
}

Point corner(const BakedMesh& mesh, std::uint32_t index)
{
    const auto& v = mesh.vertices[index];
    return {v.x, v.y, v.z};
}

} // namespace

NearestSurface::NearestSurface(const BakedMesh& mesh, float reach)
    : m_mesh(mesh), m_reach(reach), m_bucket(2.0f * reach)
{
    const std::size_t vertexCount = mesh.vertices.size();
    constexpr float kLargest = std::numeric_limits<float>::max();
    m_origin = {kLargest, kLargest, kLargest};
    for (const auto& v : mesh.vertices)
        if (isFinite(v)) {
            m_origin[0] = std::min(m_origin[0], v.x - 2.0f * m_bucket);
            m_origin[1] = std::min(m_origin[1], v.y - 2.0f * m_bucket);
            m_origin[2] = std::min(m_origin[2], v.z - 2.0f * m_bucket);
        }
    if (!(m_bucket > 0.0f) || !std::isfinite(m_bucket))
        return;

    const auto listBox = [&](const Point& low, const Point& high, std::uint32_t triangle) {
        const auto from = bucketCoordinates(low), to = bucketCoordinates(high);
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x)
                    m_entries.push_back({bucketOf({x, y, z}), triangle});
    };
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t ia = mesh.indices[t], ib = mesh.indices[t + 1], ic = mesh.indices[t + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount)
            continue;
        if (!isFinite(mesh.vertices[ia]) || !isFinite(mesh.vertices[ib]) || !isFinite(mesh.vertices[ic]))
            continue;
        const auto triangle = std::uint32_t(t / 3);
        const Point a = corner(mesh, ia), b = corner(mesh, ib), c = corner(mesh, ic);
        Point low{}, high{};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min({a[axis], b[axis], c[axis]}) - reach;
            high[axis] = std::max({a[axis], b[axis], c[axis]}) + reach;
        }
        const auto from = bucketCoordinates(low), to = bucketCoordinates(high);
        const std::int64_t spanned = std::int64_t(to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1);
        if (spanned <= kMaxListedBuckets) {
            listBox(low, high, triangle);
            continue;
        }
        // A large triangle: samples at most half a reach apart, each listed in the buckets a
        // query within reach of the sample's neighbourhood can fall in.
        const Point ab = sub(b, a), ac = sub(c, a), bc = sub(c, b);
        const float longest = std::sqrt(std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)}));
        const int steps = int(std::clamp(std::ceil(2.0f * longest / reach), 1.0f, float(kMaxSampleSteps)));
        const float spacing = longest / float(steps);
        const float grow = reach + spacing;
        for (int k = 0; k <= steps; ++k)
            for (int l = 0; l <= steps - k; ++l) {
                const float s = float(k) / float(steps), u = float(l) / float(steps);
                const Point p{a[0] + ab[0] * s + ac[0] * u, a[1] + ab[1] * s + ac[1] * u, a[2] + ab[2] * s + ac[2] * u};
                listBox({p[0] - grow, p[1] - grow, p[2] - grow}, {p[0] + grow, p[1] + grow, p[2] + grow}, triangle);
            }
    }
    std::sort(m_entries.begin(), m_entries.end());
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end()), m_entries.end());
}

std::array<int, 3> NearestSurface::bucketCoordinates(const Point& p) const
{
    std::array<int, 3> b{};
    for (int axis = 0; axis < 3; ++axis)
        b[axis] = int(std::clamp(std::floor((p[axis] - m_origin[axis]) / m_bucket), 0.0f, float(kCoordinateLimit)));
    return b;
}

std::uint64_t NearestSurface::bucketOf(const std::array<int, 3>& b) const
{
    return std::uint64_t(b[0]) | std::uint64_t(b[1]) << kCoordinateBits | std::uint64_t(b[2]) << (2 * kCoordinateBits);
}

std::optional<Point> NearestSurface::nearest(const Point& point) const
{
    const std::uint64_t bucket = bucketOf(bucketCoordinates(point));
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{bucket, 0});
    float best = m_reach * m_reach;
    std::optional<Point> found;
    for (; it != m_entries.end() && it->bucket == bucket; ++it) {
        const std::size_t t = 3 * std::size_t(it->triangle);
        const Point q = closestOnTriangle(point, corner(m_mesh, m_mesh.indices[t]), corner(m_mesh, m_mesh.indices[t + 1]),
                                          corner(m_mesh, m_mesh.indices[t + 2]));
        const Point d = sub(point, q);
        const float distance = dot(d, d);
        if (distance <= best) {
            best = distance;
            found = q;
        }
    }
    return found;
}

} // namespace sculptory::mesh::detail
