#include "mesh/detail/NearestSurface.h"

#include "mesh/detail/ParallelRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sculptory::mesh::detail {

namespace {

using Point = std::array<float, 3>;

constexpr int kMaxListedBuckets = 64;
constexpr int kMaxSampleSteps = 2048;
// The most buckets the dense grid may have (8 bytes each for where their list starts).
constexpr double kMostBuckets = 1 << 22;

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

NearestSurface::NearestSurface(const BakedMesh& mesh, float reach) : m_mesh(mesh), m_reach(reach)
{
    m_buckets = {1, 1, 1};
    m_first.assign(2, 0);
    constexpr float kLargest = std::numeric_limits<float>::max();
    Point low{kLargest, kLargest, kLargest}, high{-kLargest, -kLargest, -kLargest};
    for (const auto& v : mesh.vertices)
        if (isFinite(v))
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], axis == 0 ? v.x : axis == 1 ? v.y : v.z);
                high[axis] = std::max(high[axis], axis == 0 ? v.x : axis == 1 ? v.y : v.z);
            }
    if (!(reach > 0.0f) || !std::isfinite(2.0f * reach) || !(low[0] <= high[0]))
        return;

    // The dense grid of buckets over the model and two buckets beyond it, with larger buckets
    // where the model is too wide for that many.
    m_bucket = 2.0f * reach;
    for (;;) {
        double count = 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            m_origin[axis] = low[axis] - 2.0f * m_bucket;
            count *= std::ceil((double(high[axis]) - double(m_origin[axis])) / double(m_bucket)) + 3.0;
        }
        if (count <= double(kMostBuckets))
            break;
        m_bucket *= 2.0f;
        if (!std::isfinite(m_bucket))
            return;
    }
    for (int axis = 0; axis < 3; ++axis)
        m_buckets[axis] = int(std::ceil((double(high[axis]) - double(m_origin[axis])) / double(m_bucket))) + 3;
    const std::size_t bucketCount = std::size_t(m_buckets[0]) * std::size_t(m_buckets[1]) * std::size_t(m_buckets[2]);

    // Grouped by bucket, each bucket's triangles in index order. Every range of triangles,
    // on its own core, counts its entries per bucket; the counts give each range its place
    // in every bucket (earlier ranges first); then the ranges place their entries at once,
    // working out each triangle's buckets again rather than keeping them all in between.
    const std::size_t triangleCount = mesh.indices.size() / 3;
    const std::size_t parts = rangeCount(triangleCount, 4096);
    std::vector<std::vector<std::uint32_t>> counts(parts);
    forEachRange(triangleCount, parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        counts[part].assign(bucketCount, 0);
        std::vector<std::uint32_t> buckets;
        for (std::size_t t = first; t < last; ++t) {
            buckets.clear();
            bucketsOfTriangle(t, buckets);
            for (const std::uint32_t bucket : buckets)
                ++counts[part][bucket];
        }
    });
    m_first.assign(bucketCount + 1, 0);
    std::size_t placed = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        m_first[b] = placed;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::uint32_t count = counts[part][b];
            counts[part][b] = std::uint32_t(placed - m_first[b]); // where this range's entries start in the bucket
            placed += count;
        }
    }
    m_first[bucketCount] = placed;
    m_triangles.resize(placed);
    forEachRange(triangleCount, parts, [&](std::size_t first, std::size_t last, std::size_t part) {
        std::vector<std::uint32_t>& cursor = counts[part];
        std::vector<std::uint32_t> buckets;
        for (std::size_t t = first; t < last; ++t) {
            buckets.clear();
            bucketsOfTriangle(t, buckets);
            for (const std::uint32_t bucket : buckets)
                m_triangles[m_first[bucket] + cursor[bucket]++] = std::uint32_t(t);
        }
    });

    // A sphere around every triangle, so that a query passes over the far ones cheaply.
    m_bounds.resize(triangleCount);
    forEachRange(triangleCount, parts, [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t t = first; t < last; ++t) {
            const std::uint32_t ia = mesh.indices[3 * t], ib = mesh.indices[3 * t + 1], ic = mesh.indices[3 * t + 2];
            if (ia >= mesh.vertices.size() || ib >= mesh.vertices.size() || ic >= mesh.vertices.size())
                continue; // never listed
            const Point a = corner(mesh, ia), b = corner(mesh, ib), c = corner(mesh, ic);
            const Point centre{(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f, (a[2] + b[2] + c[2]) / 3.0f};
            const float radius = std::sqrt(std::max({dot(sub(a, centre), sub(a, centre)), dot(sub(b, centre), sub(b, centre)),
                                                     dot(sub(c, centre), sub(c, centre))}));
            m_bounds[t] = {centre[0], centre[1], centre[2], radius};
        }
    });
}

void NearestSurface::bucketsOfTriangle(std::size_t t, std::vector<std::uint32_t>& out) const
{
    const std::size_t vertexCount = m_mesh.vertices.size();
    const std::uint32_t ia = m_mesh.indices[3 * t], ib = m_mesh.indices[3 * t + 1], ic = m_mesh.indices[3 * t + 2];
    if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount)
        return;
    if (!isFinite(m_mesh.vertices[ia]) || !isFinite(m_mesh.vertices[ib]) || !isFinite(m_mesh.vertices[ic]))
        return;
    const auto listBox = [&](const Point& low, const Point& high) {
        const auto from = bucketCoordinates(low), to = bucketCoordinates(high);
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x)
                    out.push_back(std::uint32_t(x + m_buckets[0] * (y + m_buckets[1] * z)));
    };
    const Point a = corner(m_mesh, ia), b = corner(m_mesh, ib), c = corner(m_mesh, ic);
    Point low{}, high{};
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min({a[axis], b[axis], c[axis]}) - m_reach;
        high[axis] = std::max({a[axis], b[axis], c[axis]}) + m_reach;
    }
    const auto from = bucketCoordinates(low), to = bucketCoordinates(high);
    const std::int64_t spanned = std::int64_t(to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1);
    if (spanned <= kMaxListedBuckets) {
        listBox(low, high);
        return;
    }
    // A large triangle: samples at most half a reach apart, each listed in the buckets a
    // query within reach of the sample's neighbourhood can fall in.
    const Point ab = sub(b, a), ac = sub(c, a), bc = sub(c, b);
    const float longest = std::sqrt(std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)}));
    const int steps = int(std::clamp(std::ceil(2.0f * longest / m_reach), 1.0f, float(kMaxSampleSteps)));
    const float spacing = longest / float(steps);
    const float grow = m_reach + spacing;
    const std::size_t first = out.size();
    for (int k = 0; k <= steps; ++k)
        for (int l = 0; l <= steps - k; ++l) {
            const float s = float(k) / float(steps), u = float(l) / float(steps);
            const Point p{a[0] + ab[0] * s + ac[0] * u, a[1] + ab[1] * s + ac[1] * u, a[2] + ab[2] * s + ac[2] * u};
            listBox({p[0] - grow, p[1] - grow, p[2] - grow}, {p[0] + grow, p[1] + grow, p[2] + grow});
        }
    std::sort(out.begin() + std::ptrdiff_t(first), out.end());
    out.erase(std::unique(out.begin() + std::ptrdiff_t(first), out.end()), out.end());
}

std::array<int, 3> NearestSurface::bucketCoordinates(const Point& p) const
{
    std::array<int, 3> b{};
    for (int axis = 0; axis < 3; ++axis)
        b[axis] = int(std::clamp(std::floor((p[axis] - m_origin[axis]) / m_bucket), 0.0f, float(m_buckets[axis] - 1)));
    return b;
}

std::uint32_t NearestSurface::bucketOf(const Point& p) const
{
    const auto b = bucketCoordinates(p);
    return std::uint32_t(b[0] + m_buckets[0] * (b[1] + m_buckets[1] * b[2]));
}

std::optional<Point> NearestSurface::nearest(const Point& point) const
{
    if (!(m_bucket > 0.0f))
        return std::nullopt;
    const std::uint32_t bucket = bucketOf(point);
    float best = m_reach * m_reach;
    std::optional<Point> found;
    for (std::size_t i = m_first[bucket]; i < m_first[bucket + 1]; ++i) {
        // No point of a triangle is nearer than its sphere's surface: one that far beyond
        // the best so far (with room for rounding) cannot win, nor tie.
        const std::array<float, 4>& sphere = m_bounds[m_triangles[i]];
        const Point offset = sub(point, {sphere[0], sphere[1], sphere[2]});
        const float beyond = std::sqrt(dot(offset, offset)) - sphere[3];
        if (beyond > 0.0f && beyond * beyond > best * 1.001f + 1e-12f)
            continue;
        const std::size_t t = 3 * std::size_t(m_triangles[i]);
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
