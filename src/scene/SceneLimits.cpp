/*
 * Measures a scene's nesting and triangle count, and turns a successful read into an error when
 * either is too great. One walk over the tree gathers both figures; the wording of each refusal is
 * kept in its own function, so that early refusals read the same.
 */
#include "scene/SceneLimits.h"

#include "scene/detail/ReadErrors.h"

#include <QLocale>

#include <unordered_set>
#include <utility>
#include <vector>

namespace sculptory::scene::SceneLimits {

namespace {

std::int64_t trianglesOf(const Geometry& geometry)
{
    std::int64_t count = 0;
    for (const GeometryElement& element : geometry.elements) {
        using Type = GeometryElement::PrimitiveType;
        // A negative count adds nothing, so it cannot offset the triangles of other elements.
        if (element.primitiveType == Type::triangles || element.primitiveType == Type::triangleStrip
            || element.primitiveType == Type::polygon)
            count += std::max<std::int64_t>(0, element.primitiveCount);
    }
    return count;
}

} // namespace

QString tooDeepReason()
{
    return QStringLiteral("it nests its parts more than %1 levels deep, more than Sculptory opens").arg(kDeepestNesting);
}

QString tooRepeatedReason()
{
    return QStringLiteral("it repeats its parts into more than %1 triangles, more than Sculptory opens")
        .arg(QLocale(QLocale::English).toString(qlonglong(kMostRepeatedTriangles)));
}

std::optional<QString> exceeded(const Scene& scene)
{
    std::int64_t placed = 0; // every placement counted
    std::int64_t distinct = 0; // each geometry once
    std::unordered_set<const Geometry*> seen;
    // An explicit stack keeps a very deep tree from exhausting the call stack. The root is depth
    // 0, so a node at depth 150 passes and one at 151 ends the walk.
    std::vector<std::pair<const Node*, int>> pending{{&scene.rootNode(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kDeepestNesting)
            return tooDeepReason();
        if (node->geometry) {
            const std::int64_t triangles = trianglesOf(*node->geometry);
            placed += triangles;
            // Identity is the geometry's address: equal geometries held separately each count as
            // distinct.
            if (seen.insert(node->geometry.get()).second)
                distinct += triangles;
        }
        for (const NodePtr& child : node->children())
            pending.emplace_back(child.get(), depth + 1);
    }
    // A 6,000,000-triangle geometry placed twice gives 12,000,000 placed against 6,000,000
    // distinct and is refused; one of 12,000,000 placed once passes.
    if (placed > kMostRepeatedTriangles && placed > distinct)
        return tooRepeatedReason();
    return std::nullopt;
}

core::Result<Scene> checked(core::Result<Scene> read, const QString& path)
{
    // A failed read keeps its own error, and has no scene to measure.
    if (!read)
        return read;
    if (const std::optional<QString> why = exceeded(read.value()))
        return detail::unreadableModel(path, *why);
    return read;
}

} // namespace sculptory::scene::SceneLimits
