/*
 * Turns a parsed USD mesh prim into a Geometry: it checks the faces, gathers the attributes, fills
 * one float array per attribute, then cuts the faces into triangles grouped by material.
 * Everything hangs on `split`: when false, the vertices are the mesh's points; when true, each
 * face corner is a vertex of its own, and both the attribute loop and the triangle indices follow
 * that choice. Damaged points or faces give up the whole mesh, while an attribute that doesn't fit
 * is dropped alone.
 */
#include "scene/detail/UsdMesh.h"

#include "scene/detail/UsdNames.h"

#include <algorithm>
#include <cctype>

namespace sculptory::scene::detail {

namespace {

using Usda::metadataText;
using Usda::numbersOf;
using Usda::Prim;
using Usda::textOf;
using Semantic = GeometrySource::Semantic;

// One attribute of a mesh as USD stores it, with how its values map onto the mesh.
struct Primvar {
    // Flat: `components` numbers in a row make one value.
    std::vector<double> values;
    int components = 0;
    std::string interpolation; // vertex, varying, faceVarying, uniform, constant
    // When not empty, these pick the values: the corner, face or point selects an index, and the
    // index selects the value.
    std::vector<double> indices;
};

// Gathers an attribute with its interpolation and its ":indices" companion. Gives nothing when it
// is absent, has no value, is empty, or doesn't divide into whole values (7 numbers for 3
// components), so callers may read the first value without a check.
std::optional<Primvar> primvar(const Prim& prim, const std::string& name, int components, const char* defaultInterpolation)
{
    const auto found = prim.properties.find(name);
    if (found == prim.properties.end() || !found->second.value)
        return std::nullopt;
    Primvar made;
    made.values = found->second.value->flatNumbers();
    made.components = components;
    made.interpolation = metadataText(found->second, "interpolation");
    if (made.interpolation.empty())
        made.interpolation = defaultInterpolation;
    made.indices = numbersOf(prim, name + ":indices");
    if (made.values.empty() || made.values.size() % std::size_t(components) != 0)
        return std::nullopt;
    return made;
}

} // namespace

GeometryPtr readUsdMesh(const Prim& prim, const std::function<MaterialPtr(const std::string& path)>& materialAt,
                        const std::string& boundAbove)
{
    const std::vector<double> points = numbersOf(prim, "points");
    const std::vector<double> countsRaw = numbersOf(prim, "faceVertexCounts");
    const std::vector<double> cornersRaw = numbersOf(prim, "faceVertexIndices");
    const std::size_t pointCount = points.size() / 3;
    if (points.size() % 3 != 0 || pointCount == 0)
        return nullptr;

    // Faces, checked: every corner must name a point, and the counts must use every corner.
    std::vector<int> counts;
    std::vector<std::uint32_t> corners;
    // The range is tested before the conversion, since converting a double that doesn't fit an int
    // is undefined; a bad count, NaN included, becomes -1 and is refused below.
    for (double c : countsRaw)
        counts.push_back(c >= 0 && c < 1e6 ? int(c) : -1);
    for (double i : cornersRaw) {
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(i >= 0 && i < double(pointCount)))
            return nullptr;
        corners.push_back(std::uint32_t(i));
    }
    std::size_t used = 0;
    for (int c : counts) {
        if (c < 0)
            return nullptr;
        used += std::size_t(c);
    }
    // With this equality, walking the faces by their counts never leaves `corners`; firstCorner
    // and faceOfCorner rely on it.
    if (used != corners.size())
        return nullptr;
    const bool leftHanded = textOf(prim, "orientation") == "leftHanded";

    std::vector<Primvar> uvSets;
    std::vector<std::string> uvNames;
    for (const auto& [name, property] : prim.properties) {
        const bool uvType = property.typeName == "texCoord2f[]" || property.typeName == "float2[]"
                            || property.typeName == "texCoord2d[]" || property.typeName == "double2[]";
        if (name.rfind("primvars:", 0) == 0 && uvType && name.find(":indices") == std::string::npos)
            uvNames.push_back(name);
    }
    // "st" first, then "st1", "st2", …, then any other name.
    std::sort(uvNames.begin(), uvNames.end(), [](const std::string& a, const std::string& b) {
        // Compares the number as a number: "primvars:st" is (0, 0), "primvars:st2" is (1, 2) and
        // "primvars:st10" is (1, 10), so st2 comes before st10. Other names are all (2, 0) and
        // fall back to alphabetical order.
        const auto rank = [](const std::string& n) {
            if (n == "primvars:st")
                return std::pair(0, 0);
            if (const auto number = numberAfter(n, "primvars:st"))
                return std::pair(1, *number);
            return std::pair(2, 0);
        };
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    // A set with one value for the whole mesh is left out, and so is one that states no
    // interpolation, because "constant" is the default passed here.
    for (const std::string& name : uvNames)
        if (auto uv = primvar(prim, name, 2, "constant"); uv && uv->interpolation != "constant")
            uvSets.push_back(std::move(*uv));
    // The primvar, when both are authored, is the one USD uses.
    auto normals = primvar(prim, "primvars:normals", 3, "vertex");
    if (!normals)
        normals = primvar(prim, "normals", 3, "vertex");
    auto colours = primvar(prim, "primvars:displayColor", 3, "constant");
    auto opacities = primvar(prim, "primvars:displayOpacity", 1, "constant");
    std::optional<Color> constantColour;
    // One colour for the whole mesh isn't copied to the vertices: it is put aside for the material
    // that addElement makes when nothing is bound.
    if (colours && colours->interpolation == "constant") {
        constantColour = Color::fromLinear(float(colours->values[0]), float(colours->values[1]), float(colours->values[2]));
        colours.reset();
    }
    if (opacities && opacities->interpolation == "constant")
        opacities.reset();

    // Per-point attributes keep the points as vertices; anything per face corner or per face
    // gives every corner a vertex of its own.
    const auto perPoint = [&](const std::optional<Primvar>& v) {
        // A missing attribute counts as per point, so that it doesn't force a split by itself.
        return !v || ((v->interpolation == "vertex" || v->interpolation == "varying") && v->indices.empty());
    };
    bool split = !perPoint(normals) || !perPoint(colours) || !perPoint(opacities);
    for (const Primvar& uv : uvSets)
        split = split || !perPoint(uv);

    // The value a vertex takes from an attribute: by point, by corner or by face.
    const auto fetch = [&](const Primvar& v, std::size_t point, std::size_t corner, std::size_t face,
                           std::vector<float>& out) -> bool {
        // Without a split the caller passes 0 for corner and face; that does no harm, as every
        // attribute is then per point and only `point` is used.
        std::size_t at = v.interpolation == "faceVarying" ? corner
                         : v.interpolation == "uniform"   ? face
                         : v.interpolation == "constant"  ? 0
                                                          : point;
        // Whole values, not numbers: 12 numbers of 3 components are 4 values, so the highest index
        // allowed is 3.
        const std::size_t valueCount = v.values.size() / std::size_t(v.components);
        if (!v.indices.empty()) {
            if (at >= v.indices.size())
                return false;
            // Compared as a double first: a float past the range of size_t (or NaN) must
            // never be converted.
            const double index = v.indices[at];
            if (!(index >= 0 && index < double(valueCount)))
                return false;
            at = std::size_t(index);
        }
        // Too few values for the mesh: the caller then drops this attribute and keeps the others.
        if (at >= valueCount)
            return false;
        for (int c = 0; c < v.components; ++c)
            out.push_back(float(v.values[at * std::size_t(v.components) + std::size_t(c)]));
        return true;
    };

    // A closed cube of 8 points and 6 quads has 8 vertices unsplit and 24 split.
    const std::size_t vertexCount = split ? corners.size() : pointCount;
    std::vector<float> positions, normalValues, colourValues, opacityValues;
    std::vector<std::vector<float>> uvValues(uvSets.size());
    positions.reserve(vertexCount * 3);
    // Each flag turns false at the first failed fetch and stays so. The array is then left
    // part-filled, which is why the flags must be checked again before a source is made from it.
    bool normalsOk = normals.has_value(), coloursOk = colours.has_value(), opacitiesOk = opacities.has_value();
    std::vector<bool> uvOk(uvSets.size(), true);
    // Face of each corner, for attributes stored per face.
    std::vector<std::size_t> faceOfCorner;
    if (split) {
        // Counts of 4 and 3 give 0, 0, 0, 0, 1, 1, 1.
        faceOfCorner.reserve(corners.size());
        for (std::size_t f = 0; f < counts.size(); ++f)
            faceOfCorner.insert(faceOfCorner.end(), std::size_t(counts[f]), f);
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::size_t point = split ? corners[v] : v;
        const std::size_t corner = split ? v : 0;
        const std::size_t face = split ? faceOfCorner[v] : 0;
        positions.insert(positions.end(), {float(points[3 * point]), float(points[3 * point + 1]), float(points[3 * point + 2])});
        if (normalsOk)
            normalsOk = fetch(*normals, point, corner, face, normalValues);
        if (coloursOk)
            coloursOk = fetch(*colours, point, corner, face, colourValues);
        if (opacitiesOk)
            opacitiesOk = fetch(*opacities, point, corner, face, opacityValues);
        for (std::size_t s = 0; s < uvSets.size(); ++s)
            if (uvOk[s])
                uvOk[s] = fetch(uvSets[s], point, corner, face, uvValues[s]);
    }

    auto geometry = std::make_shared<Geometry>();
    geometry->name = QString::fromStdString(prim.name);
    geometry->sources.push_back(GeometrySource::fromFloats(Semantic::vertex, positions, 3));
    if (normalsOk)
        geometry->sources.push_back(GeometrySource::fromFloats(Semantic::normal, normalValues, 3));
    for (std::size_t s = 0; s < uvSets.size(); ++s) {
        if (!uvOk[s])
            continue;
        for (std::size_t i = 1; i < uvValues[s].size(); i += 2)
            uvValues[s][i] = 1.0f - uvValues[s][i]; // USD counts v from the bottom
        geometry->sources.push_back(GeometrySource::fromFloats(Semantic::texcoord, uvValues[s], 2));
    }
    if (coloursOk) {
        // Opacity travels only as the fourth component of a vertex colour; without per-vertex
        // colours it isn't passed on.
        if (opacitiesOk) {
            std::vector<float> rgba;
            rgba.reserve(vertexCount * 4);
            for (std::size_t v = 0; v < vertexCount; ++v)
                rgba.insert(rgba.end(), {colourValues[3 * v], colourValues[3 * v + 1], colourValues[3 * v + 2], opacityValues[v]});
            geometry->sources.push_back(GeometrySource::fromFloats(Semantic::color, rgba, 4));
        } else {
            geometry->sources.push_back(GeometrySource::fromFloats(Semantic::color, colourValues, 3));
        }
    }

    // Triangles per face (a fan over polygons), grouped by the material subsets.
    std::vector<std::size_t> firstCorner(counts.size());
    // A running sum: counts of 4, 3 and 4 start at corners 0, 4 and 7.
    for (std::size_t f = 0, at = 0; f < counts.size(); at += std::size_t(counts[f]), ++f)
        firstCorner[f] = at;
    // A quad with vertices 0 to 3 becomes (0, 1, 2) and (0, 2, 3). A left-handed mesh gets the
    // last two of each swapped, (0, 2, 1) and (0, 3, 2), which reverses the winding. Faces of
    // fewer than three corners give no triangle.
    const auto triangulate = [&](const std::vector<std::size_t>& faces) {
        std::vector<std::uint32_t> triangles;
        for (std::size_t f : faces) {
            const std::size_t first = firstCorner[f];
            // Split vertices are numbered in corner order, so the corner's position is the index;
            // otherwise the corner list names the shared point.
            const auto vertexAt = [&](std::size_t k) { return std::uint32_t(split ? first + k : corners[first + k]); };
            for (int k = 1; k + 1 < counts[f]; ++k) {
                if (leftHanded)
                    triangles.insert(triangles.end(), {vertexAt(0), vertexAt(std::size_t(k) + 1), vertexAt(std::size_t(k))});
                else
                    triangles.insert(triangles.end(), {vertexAt(0), vertexAt(std::size_t(k)), vertexAt(std::size_t(k) + 1)});
            }
        }
        return triangles;
    };
    const auto bindingPath = [&](const Prim& p, const std::string& fallback) {
        const auto found = p.properties.find("material:binding");
        return found == p.properties.end() || found->second.targets.empty() ? fallback : found->second.targets.front();
    };
    // The nearest binding wins: a subset's own, then the mesh's, then the ancestor's.
    const std::string meshBinding = bindingPath(prim, boundAbove);
    const auto bindingOf = [&](const Prim& p) -> MaterialPtr {
        const std::string path = bindingPath(p, meshBinding);
        return path.empty() ? nullptr : materialAt(path);
    };
    // The parser yields a number for `1` and a token for `true`, so both spellings are tested.
    const bool doubleSided = numbersOf(prim, "doubleSided") == std::vector<double>{1.0} || textOf(prim, "doubleSided") == "true";
    const auto addElement = [&](const std::vector<std::size_t>& faces, MaterialPtr bound) {
        const std::vector<std::uint32_t> triangles = triangulate(faces);
        // Returning before either push keeps elements and materials the same length, so that they
        // match by index.
        if (triangles.empty())
            return;
        if (!bound) {
            bound = std::make_shared<Material>();
            if (constantColour)
                bound->diffuse.contents = *constantColour;
        }
        if (doubleSided)
            bound->doubleSided = true;
        geometry->elements.push_back(GeometryElement::triangles(triangles));
        geometry->materials.push_back(std::move(bound));
    };

    // Marks the faces already given out, so that a face named twice, in one subset or in two, is
    // drawn once, with the first subset that names it.
    std::vector<bool> inSubset(counts.size(), false);
    for (const Prim& child : prim.children) {
        if (child.typeName != "GeomSubset" || textOf(child, "familyName") != "materialBind")
            continue;
        std::vector<std::size_t> faces;
        for (double f : numbersOf(child, "indices"))
            if (f >= 0 && f < double(counts.size()) && !inSubset[std::size_t(f)]) {
                inSubset[std::size_t(f)] = true;
                faces.push_back(std::size_t(f));
            }
        addElement(faces, bindingOf(child));
    }
    // Faces in no subset take the mesh's own binding. Without subsets that is the whole mesh; when
    // the subsets cover every face the list is empty and addElement adds nothing.
    std::vector<std::size_t> rest;
    for (std::size_t f = 0; f < counts.size(); ++f)
        if (!inSubset[f])
            rest.push_back(f);
    addElement(rest, bindingOf(prim));
    return geometry;
}

} // namespace sculptory::scene::detail
