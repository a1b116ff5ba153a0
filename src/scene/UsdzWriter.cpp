/*
 * Writes a scene as a USDZ package: one text layer, followed by the pictures it uses. LayerWriter
 * does all its work in the constructor, appending to one string while it walks the node tree with
 * a stack of its own. Meshes register their materials as they are written, so the Materials scope
 * can only follow the last mesh; materials in turn register their pictures, so the list of
 * textures is complete only when the text is. package() packs both, and write() stores the result
 * or reports why it could not.
 */
#include "scene/UsdzWriter.h"

#include "core/AtomicFile.h"
#include "core/ErrorCatalog.h"
#include "core/ZipWriter.h"
#include "scene/detail/UsdNames.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sculptory::scene::UsdzWriter {

namespace {

using Semantic = GeometrySource::Semantic;
using PrimitiveType = GeometryElement::PrimitiveType;

// The suffix matters: UsdzReader recognises the root layer by it.
constexpr const char* kLayerName = "model.usda";

// One mesh's faces as USD lists them, and which faces each element contributed.
struct Faces {
    // The corner count of each face. `indices` holds the corners of all faces end to end, so its
    // size is the sum of these counts.
    std::vector<int> counts;
    std::vector<std::uint32_t> indices;
    // Face numbers are positions in `counts`. Elements that gave no face are absent, so a place in
    // this list is not an element index.
    std::vector<std::pair<std::size_t, std::vector<int>>> byElement; // element index, face numbers
};

// Triangles, strips and polygons become faces; lines and points have no place in a mesh.
// An element that points past the vertices is left out whole; a face that uses a vertex
// whose position is not finite is left out alone.
Faces facesOf(const Geometry& geometry, const std::vector<float>& positions)
{
    const std::int64_t vertexCount = std::int64_t(positions.size() / 3);
    std::vector<bool> finite(std::size_t(vertexCount), true);
    for (std::size_t i = 0; i < finite.size(); ++i)
        finite[i] = std::isfinite(positions[3 * i]) && std::isfinite(positions[3 * i + 1]) && std::isfinite(positions[3 * i + 2]);
    Faces faces;
    for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
        const GeometryElement& element = geometry.elements[e];
        if (element.primitiveType == PrimitiveType::line || element.primitiveType == PrimitiveType::point)
            continue;
        const auto indices = element.indices();
        // Has to come before addFace, which looks corners up in `finite` without a bounds check.
        // The comparison is made in 64 bits, so a large 32-bit index does not wrap.
        if (!indices || std::any_of(indices->begin(), indices->end(), [&](std::uint32_t i) { return i >= vertexCount; }))
            continue;
        std::vector<int> numbers;
        const auto addFace = [&](std::initializer_list<std::uint32_t> corners) {
            if (!std::all_of(corners.begin(), corners.end(), [&](std::uint32_t i) { return finite[i]; }))
                return;
            // The count before the push is the new face's number, so the first is 0. Numbering
            // runs on across elements, because subsets index the faces of the whole mesh.
            numbers.push_back(int(faces.counts.size()));
            faces.counts.push_back(int(corners.size()));
            faces.indices.insert(faces.indices.end(), corners);
        };
        switch (element.primitiveType) {
        case PrimitiveType::triangles:
            // One or two leftover indices are ignored: 7 indices give two triangles.
            for (std::size_t t = 0; t + 2 < indices->size(); t += 3)
                addFace({(*indices)[t], (*indices)[t + 1], (*indices)[t + 2]});
            break;
        case PrimitiveType::triangleStrip:
            // Every other triangle of a strip runs the other way round.
            for (std::size_t t = 0; t + 2 < indices->size(); ++t) {
                // The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3), which both face the same
                // way. The parity follows the position in the strip, so a dropped face does not
                // flip those after it.
                if (t % 2 == 0)
                    addFace({(*indices)[t], (*indices)[t + 1], (*indices)[t + 2]});
                else
                    addFace({(*indices)[t + 1], (*indices)[t], (*indices)[t + 2]});
            }
            break;
        case PrimitiveType::polygon: {
            const auto counts = element.polygonCounts();
            std::size_t next = 0;
            for (std::uint32_t count : counts.value_or(std::vector<std::uint32_t>{})) {
                // After a bad count there is no telling where the next polygon starts, so the rest
                // of the element is given up; faces already added stay.
                if (count < 3 || next + count > indices->size())
                    break;
                const auto first = indices->begin() + std::ptrdiff_t(next);
                if (!std::all_of(first, first + count, [&](std::uint32_t i) { return finite[i]; })) {
                    // The indices of a skipped polygon still have to be stepped over: with counts
                    // 4 and 3 the second polygon starts at index 4 whether or not the first was
                    // kept.
                    next += count;
                    continue;
                }
                numbers.push_back(int(faces.counts.size()));
                faces.counts.push_back(int(count));
                faces.indices.insert(faces.indices.end(), indices->begin() + next, indices->begin() + next + count);
                next += count;
            }
            break;
        }
        case PrimitiveType::line:
        case PrimitiveType::point: break;
        }
        // An element without faces is not recorded, so its material has no say in how writeMesh()
        // binds materials.
        if (!numbers.empty())
            faces.byElement.emplace_back(e, std::move(numbers));
    }
    return faces;
}

// Writes the text layer. Numbers use the shortest form that reads back to the same value,
// with "." as the decimal separator whatever the locale.
class LayerWriter {
public:
    explicit LayerWriter(const Scene& scene);

    // Complete as soon as the constructor returns. Both accessors give references that last as
    // long as this object.
    const std::string& text() const { return m_out; }
    const QList<core::ZipWriter::Entry>& textures() const { return m_textures; }

private:
    // The root node and everything below it, without recursion: a scene may nest deeper
    // than a thread's stack allows frames.
    void writeTree(const Node& root, const QString& rootName);
    // A node's prim up to its children: its header, transform, visibility and mesh.
    void openNode(const Node& node, const QString& name);
    // Writes into the prim that openNode() has just opened, ahead of any child prims.
    void writeMesh(const Geometry& geometry);
    void writeMaterial(const Material& material, const QString& path);
    void writeTexture(const QString& materialPath, const char* shaderName, const MaterialProperty& property,
                      const MaterialImagePtr& image, bool colour, const float scale[4], const float bias[4]);
    QString materialPath(const MaterialPtr& material);
    QString texturePath(const MaterialImagePtr& image);

    // The blanks that start a line at the current depth. Past a few levels they stop
    // growing: USD reads no meaning into them, and a text indented in full by a deep scene
    // would grow with the square of its depth.
    void indent();
    void line(const std::string& text);
    // "def Type \"name\"", its metadata lines in round brackets, and the opening brace.
    void beginPrim(const std::string& header, std::initializer_list<const char*> metadata = {});
    void endPrim();
    void number(double value);
    // Integers in full digits: the shortest form of a double writes 100000 as "1e+05",
    // which an int[] array does not accept.
    void integer(std::int64_t value);
    // Kept apart from number() because the shortest form depends on the type: 0.1f is "0.1" as a
    // float but "0.10000000149011612" as a double.
    void floatNumber(float value);
    // The size of `values` has to be a multiple of `components`, or the last tuple reads past the
    // end. With flipV the second component of each tuple is written as 1 − v, so 0.25 becomes
    // 0.75.
    void floatArray(const std::vector<float>& values, int components, bool flipV = false);

    std::string m_out;
    int m_depth = 0;
    QString m_rootPath;
    // Set by writeTree() before the first mesh is written, since materialPath() builds on it.
    QString m_materialsPath;
    detail::UsdSiblingNames m_materialNames;
    std::vector<std::pair<MaterialPtr, QString>> m_materials; // in the order they are written
    // The raw keys stay valid because m_materials holds a shared pointer to each material.
    std::unordered_map<const Material*, std::size_t> m_materialIndex; // into m_materials
    // An empty path marks a picture that gave no bytes; writeMaterial() then treats the slot as
    // having no picture.
    std::map<const MaterialImage*, QString> m_texturePaths;
    detail::UsdSiblingNames m_textureNames;
    QList<core::ZipWriter::Entry> m_textures;
};

LayerWriter::LayerWriter(const Scene& scene)
{
    const Node& root = scene.rootNode();
    const QString rootName = detail::usdIdentifier(root.name, QStringLiteral("Root"));
    m_rootPath = QLatin1Char('/') + rootName;
    // Roughly what the text takes, so that a large mesh is not copied as the text grows.
    std::size_t estimate = 1 << 16;
    root.forEach([&estimate](const Node& node) {
        if (!node.geometry)
            return;
        // Allows 12 characters per number, separators included: 1000 positions of 3 components add
        // 36000. A poor guess costs only a reallocation or some spare memory.
        for (const GeometrySource& source : node.geometry->sources)
            estimate += std::size_t(source.vectorCount) * std::size_t(source.componentsPerVector) * 12;
        for (const GeometryElement& element : node.geometry->elements)
            estimate += std::size_t(element.indexCount()) * 12;
    });
    m_out.reserve(estimate);
    line("#usda 1.0");
    line("(");
    // A reference that gives no prim path leads to this prim, so the name has to be the one
    // writeTree() opens the root with.
    line("    defaultPrim = \"" + rootName.toStdString() + "\"");
    // Metres and Y up are the scene's own conventions, so nothing is converted here and the
    // reader's applyStageAxes() finds nothing to change.
    line("    metersPerUnit = 1");
    line("    upAxis = \"Y\"");
    line(")");
    line("");
    writeTree(root, rootName);
}

void LayerWriter::indent()
{
    // 32 levels of 4 blanks make at most 128 per line.
    constexpr int kDeepestIndent = 32;
    m_out.append(std::size_t(std::min(m_depth, kDeepestIndent)) * 4, ' ');
}

void LayerWriter::line(const std::string& text)
{
    indent();
    m_out += text;
    m_out += '\n';
}

void LayerWriter::beginPrim(const std::string& header, std::initializer_list<const char*> metadata)
{
    if (metadata.size() == 0) {
        line(header);
    } else {
        line(header + " (");
        // The entries bring their own extra blanks, as m_depth grows only after the opening brace.
        for (const char* entry : metadata)
            line(std::string("    ") + entry);
        line(")");
    }
    line("{");
    m_depth++;
}

void LayerWriter::endPrim()
{
    // Lowered first, so the closing brace lines up with the header. Each beginPrim() needs one
    // endPrim(); in writeTree() the two happen in different passes of the loop.
    m_depth--;
    line("}");
}

// A value that is not a finite number is written as 0: USD readers refuse "inf" and "nan",
// and the faces that use such a position are left out (facesOf).
void LayerWriter::number(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_out.append(buffer, end);
}

void LayerWriter::integer(std::int64_t value)
{
    // The longest 64-bit integer has 19 digits and a sign.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_out.append(buffer, end);
}

void LayerWriter::floatNumber(float value)
{
    if (!std::isfinite(value))
        value = 0.0f;
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_out.append(buffer, end);
}

// An array of tuples (or of plain numbers when `components` is 1), on the current line.
void LayerWriter::floatArray(const std::vector<float>& values, int components, bool flipV)
{
    m_out += '[';
    for (std::size_t i = 0; i < values.size(); i += components) {
        if (i > 0)
            m_out += ", ";
        if (components > 1)
            m_out += '(';
        for (int c = 0; c < components; ++c) {
            if (c > 0)
                m_out += ", ";
            floatNumber(flipV && c == 1 ? 1.0f - values[i + c] : values[i + c]);
        }
        if (components > 1)
            m_out += ')';
    }
    m_out += ']';
}

QString LayerWriter::materialPath(const MaterialPtr& material)
{
    // The index offered is the place a new material will take. Objects are compared, not contents:
    // a material shared by many meshes gets one prim, two equal ones get two. The pointer must not
    // be null, since its name is read.
    const auto [known, isNew] = m_materialIndex.try_emplace(material.get(), m_materials.size());
    if (!isNew)
        return m_materials[known->second].second;
    const QString path = m_materialsPath + QLatin1Char('/') + m_materialNames.take(material->name, QStringLiteral("Material"));
    m_materials.emplace_back(material, path);
    return path;
}

QString LayerWriter::texturePath(const MaterialImagePtr& image)
{
    // Keyed by the picture object, so one used in several slots or materials is packed once.
    if (auto known = m_texturePaths.find(image.get()); known != m_texturePaths.end())
        return known->second;
    // The file's own bytes when USDZ allows them (PNG, JPEG); anything else becomes PNG.
    QByteArray bytes = image->encodedData();
    QString extension = QStringLiteral("png");
    if (image->format() == "jpeg")
        extension = QStringLiteral("jpg");
    else if (image->format() != "png")
        bytes = image->pngData();
    QString path;
    // Without bytes no entry is added. The empty path is still remembered, so the conversion is
    // not tried again.
    if (!bytes.isEmpty()) {
        const QString stem = QFileInfo(image->name()).completeBaseName();
        path = QStringLiteral("textures/") + m_textureNames.take(stem, QStringLiteral("texture")) + QLatin1Char('.') + extension;
        m_textures.append({path, bytes});
    }
    m_texturePaths[image.get()] = path;
    return path;
}

void LayerWriter::openNode(const Node& node, const QString& name)
{
    // The prim is left open for the children, and writeTree() closes it. A node with geometry
    // becomes the Mesh prim itself, so its transform and its children sit directly on that prim.
    const bool isMesh = node.geometry != nullptr;
    if (isMesh)
        beginPrim("def Mesh \"" + name.toStdString() + "\"", {"prepend apiSchemas = [\"MaterialBindingAPI\"]"});
    else
        beginPrim("def Xform \"" + name.toStdString() + "\"");

    // An identity is left out: a prim without xformOpOrder has no transform, which is how
    // transformOf() in the reader takes it too.
    if (!node.transform.isIdentity()) {
        // USD multiplies row vectors by its matrices: its rows are our columns.
        indent();
        m_out += "matrix4d xformOp:transform = ( ";
        // Qt stores the matrix column by column, so the values go out in storage order. A move by
        // (5, 0, 0) ends up in the fourth tuple, as (5, 0, 0, 1).
        const float* columns = node.transform.constData();
        for (int column = 0; column < 4; ++column) {
            m_out += column ? ", (" : "(";
            for (int row = 0; row < 4; ++row) {
                if (row)
                    m_out += ", ";
                number(columns[column * 4 + row]);
            }
            m_out += ')';
        }
        m_out += " )\n";
        line("uniform token[] xformOpOrder = [\"xformOp:transform\"]");
    }
    if (node.hidden)
        line("token visibility = \"invisible\"");

    if (isMesh)
        writeMesh(*node.geometry);
}

void LayerWriter::writeTree(const Node& root, const QString& rootName)
{
    // One entry per open prim: its node, the names its children have taken, and the next
    // child to write.
    struct Open {
        const Node* node;
        detail::UsdSiblingNames childNames;
        std::size_t nextChild = 0;
    };
    std::vector<Open> open;
    m_materialsPath = m_rootPath + QStringLiteral("/Materials"); // the root's mesh may bind one
    openNode(root, rootName);
    open.push_back({&root, {}});
    // Reserves the name for the scope written at the end, so that a child node called Materials
    // does not clash with it.
    open.back().childNames.take(QStringLiteral("Materials"), {});
    while (!open.empty()) {
        Open& top = open.back();
        if (top.nextChild < top.node->children().size()) {
            // The counter steps on before the child is pushed, so once the child is closed the
            // loop goes on with its next sibling.
            const Node& child = *top.node->children()[top.nextChild++];
            const QString childName = top.childNames.take(child.name, child.geometry ? QStringLiteral("Mesh") : QStringLiteral("Node"));
            openNode(child, childName);
            open.push_back({&child, {}}); // `top` may move: it is not used after this
            continue;
        }
        // Only the root is still open and its children are done, so every mesh has registered its
        // materials. The scope has to be written before the root's brace closes, because the paths
        // given out by materialPath() lie inside the root prim.
        if (open.size() == 1 && !m_materials.empty()) {
            beginPrim("def Scope \"Materials\"");
            for (std::size_t i = 0; i < m_materials.size(); ++i)
                writeMaterial(*m_materials[i].first, m_materials[i].second);
            endPrim();
        }
        endPrim();
        open.pop_back();
    }
}

void LayerWriter::writeMesh(const Geometry& geometry)
{
    const GeometrySource* positionSource = geometry.firstSource(Semantic::vertex);
    // Without readable positions the prim keeps its Mesh header but gets no mesh data and no
    // material.
    const auto positions = positionSource ? positionSource->floatVectors(3) : std::nullopt;
    if (!positions)
        return;
    const std::int64_t vertexCount = std::int64_t(positions->size() / 3);
    const Faces faces = facesOf(geometry, *positions);

    bool doubleSided = false;
    // USD has one flag per mesh where the scene has one per material, so a single double-sided
    // material makes the whole mesh double-sided.
    for (const MaterialPtr& material : geometry.materials)
        doubleSided = doubleSided || (material && material->doubleSided);
    line(doubleSided ? "uniform bool doubleSided = 1" : "uniform bool doubleSided = 0");
    if (const auto bounds = geometry.boundingBox()) {
        indent();
        m_out += "float3[] extent = ";
        floatArray({bounds->min.x(), bounds->min.y(), bounds->min.z(), bounds->max.x(), bounds->max.y(), bounds->max.z()}, 3);
        m_out += '\n';
    }
    indent();
    m_out += "int[] faceVertexCounts = [";
    for (std::size_t i = 0; i < faces.counts.size(); ++i) {
        if (i)
            m_out += ", ";
        integer(faces.counts[i]);
    }
    m_out += "]\n";
    indent();
    m_out += "int[] faceVertexIndices = [";
    for (std::size_t i = 0; i < faces.indices.size(); ++i) {
        if (i)
            m_out += ", ";
        integer(faces.indices[i]);
    }
    m_out += "]\n";

    // One material for the whole mesh binds on the mesh; several bind per element subset.
    std::vector<MaterialPtr> used;
    // Runs parallel to faces.byElement, entry for entry; a null stands for an element without a
    // material.
    for (const auto& [element, numbers] : faces.byElement)
        used.push_back(geometry.materialForElement(element));
    // Materials are compared by pointer. One element without a material rules out binding on the
    // mesh, as its faces would otherwise take on the material of the others.
    const bool oneMaterial = !used.empty() && used.front()
                             && std::all_of(used.begin(), used.end(), [&](const MaterialPtr& m) { return m == used.front(); });
    if (oneMaterial) {
        line("rel material:binding = <" + materialPath(used.front()).toStdString() + ">");
    }

    // "vertex" interpolation means one value per point, so only arrays whose length matches
    // vertexCount may be passed. Sources of another length are left out below.
    const auto vertexPrimvar = [&](const std::string& declaration, const std::vector<float>& values, int components,
                                   bool flipV) {
        indent();
        m_out += declaration + " = ";
        floatArray(values, components, flipV);
        m_out += " (\n";
        line("    interpolation = \"vertex\"");
        line(")");
    };
    const GeometrySource* normals = geometry.firstSource(Semantic::normal);
    if (const auto values = normals && normals->vectorCount == vertexCount ? normals->floatVectors(3) : std::nullopt)
        vertexPrimvar("normal3f[] normals", *values, 3, false);
    indent();
    m_out += "point3f[] points = ";
    floatArray(*positions, 3);
    m_out += '\n';
    // Counts the sets written, named st, st1, st2 and so on. The stReader shaders of
    // writeMaterial() ask for sets by the same names.
    int set = 0;
    for (const GeometrySource* uv : geometry.sourcesWith(Semantic::texcoord)) {
        const auto values = uv->vectorCount == vertexCount ? uv->floatVectors(2) : std::nullopt;
        if (!values)
            continue;
        // USD counts v from the bottom of the image.
        vertexPrimvar(set == 0 ? "texCoord2f[] primvars:st" : "texCoord2f[] primvars:st" + std::to_string(set), *values, 2,
                      true);
        ++set;
    }
    const GeometrySource* colours = geometry.firstSource(Semantic::color);
    if (colours && colours->vectorCount == vertexCount) {
        if (const auto rgb = colours->floatVectors(3))
            vertexPrimvar("color3f[] primvars:displayColor", *rgb, 3, false);
        // displayColor has no alpha, so a fourth component goes into a primvar of its own: vertex
        // 2 takes element 4 * 2 + 3 = 11.
        if (const auto rgba = colours->componentsPerVector >= 4 ? colours->floatVectors(4) : std::nullopt) {
            std::vector<float> alpha(static_cast<std::size_t>(vertexCount));
            for (std::size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = (*rgba)[4 * i + 3];
            vertexPrimvar("float[] primvars:displayOpacity", alpha, 1, false);
        }
    }
    // USD's default scheme is Catmull-Clark subdivision, which would round the mesh off.
    line("uniform token subdivisionScheme = \"none\"");

    // Reached with several materials or with missing ones, and also for a mesh without faces,
    // where the loop has nothing to do. Faces without a material belong to no subset and stay
    // unbound.
    if (!oneMaterial) {
        detail::UsdSiblingNames subsetNames;
        for (std::size_t s = 0; s < faces.byElement.size(); ++s) {
            const MaterialPtr& material = used[s];
            if (!material)
                continue;
            // The name carries the element's own index, so there can be gaps: part_0 and part_2
            // when element 1 gave no faces.
            const std::string name = subsetNames.take(QStringLiteral("part_%1").arg(faces.byElement[s].first), {}).toStdString();
            beginPrim("def GeomSubset \"" + name + "\"", {"prepend apiSchemas = [\"MaterialBindingAPI\"]"});
            line("uniform token elementType = \"face\"");
            line("uniform token familyName = \"materialBind\"");
            indent();
            m_out += "int[] indices = [";
            const std::vector<int>& numbers = faces.byElement[s].second;
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                if (i)
                    m_out += ", ";
                integer(numbers[i]);
            }
            m_out += "]\n";
            line("rel material:binding = <" + materialPath(material).toStdString() + ">");
            endPrim();
        }
    }
}

// Writes one texture reader inside the material's prim. `colour` chooses sRGB decoding over raw
// numbers, since metalness, roughness or normals would be bent by a colour curve. `bias` may be
// null and is then not written.
void LayerWriter::writeTexture(const QString& materialPath, const char* shaderName, const MaterialProperty& property,
                               const MaterialImagePtr& image, bool colour, const float scale[4], const float bias[4])
{
    // writeMaterial() has already asked for this path to see whether the picture can be used, so
    // this reads a cached path that is not empty.
    const QString file = texturePath(image);
    // writeMaterial() writes a shader of this name for each mapping channel in use; the two
    // spellings have to stay the same.
    const std::string reader = "stReader" + std::to_string(property.mappingChannel);
    const std::string base = materialPath.toStdString() + "/";
    beginPrim(std::string("def Shader \"") + shaderName + "\"");
    line("uniform token info:id = \"UsdUVTexture\"");
    line("asset inputs:file = @" + file.toStdString() + "@");
    line("float2 inputs:st.connect = <" + base + reader + ".outputs:result>");
    line(std::string("token inputs:sourceColorSpace = \"") + (colour ? "sRGB" : "raw") + "\"");
    const auto wrap = [](MaterialProperty::WrapMode mode) {
        switch (mode) {
        case MaterialProperty::WrapMode::clamp: return "clamp";
        case MaterialProperty::WrapMode::mirror: return "mirror";
        case MaterialProperty::WrapMode::repeat: break;
        }
        return "repeat";
    };
    line(std::string("token inputs:wrapS = \"") + wrap(property.wrapS) + "\"");
    line(std::string("token inputs:wrapT = \"") + wrap(property.wrapT) + "\"");
    const auto tuple = [this](const char* name, const float values[4]) {
        indent();
        m_out += std::string("float4 ") + name + " = (";
        for (int i = 0; i < 4; ++i) {
            if (i)
                m_out += ", ";
            floatNumber(values[i]);
        }
        m_out += ")\n";
    };
    tuple("inputs:scale", scale);
    if (bias)
        tuple("inputs:bias", bias);
    line("float3 outputs:rgb");
    line("float outputs:r");
    line("float outputs:g");
    line("float outputs:b");
    line("float outputs:a");
    endPrim();
}

// Gathers inputs and textures first, then writes the surface, the coordinate readers and the
// texture readers. Connections go by path, so a shader may be named before it is written.
void LayerWriter::writeMaterial(const Material& material, const QString& path)
{
    const std::string base = path.toStdString() + "/";
    const std::string surface = base + "PreviewSurface";
    const QString name = path.section(QLatin1Char('/'), -1);
    beginPrim("def Material \"" + name.toStdString() + "\"");
    line("token outputs:surface.connect = <" + surface + ".outputs:surface>");

    // `property` points into the material, which m_materials keeps alive. hasBias tells a bias
    // that is absent from one that is all zeros.
    struct Texture {
        const char* shader;
        const MaterialProperty* property;
        MaterialImagePtr image;
        bool colour;
        float scale[4];
        float bias[4];
        bool hasBias;
    };
    std::vector<Texture> textures;
    std::vector<std::string> inputs;
    // A scalar input needs a single channel, so a slot that uses all components reads red.
    const auto channel = [](MaterialProperty::TextureComponents components) {
        switch (components) {
        case MaterialProperty::TextureComponents::green: return "g";
        case MaterialProperty::TextureComponents::blue: return "b";
        case MaterialProperty::TextureComponents::alpha: return "a";
        case MaterialProperty::TextureComponents::red:
        case MaterialProperty::TextureComponents::all: break;
        }
        return "r";
    };
    // Cut to float first, for the same short form that floatNumber() gives.
    const auto text = [](double v) {
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, float(v)).ptr);
    };
    const auto colour3 = [&](float r, float g, float b) { return "(" + text(r) + ", " + text(g) + ", " + text(b) + ")"; };

    // Base colour: the diffuse slot, tinted by the multiply slot and scaled by its intensity.
    Color tint = Color::white();
    // The tint stays white unless the multiply slot holds a colour. It is made linear because a
    // texture's scale acts on values already decoded from sRGB.
    if (const Color* multiply = material.multiply.color())
        tint = multiply->toLinear();
    const float intensity = material.diffuse.intensity;
    float opacity = material.transparency;
    bool opacityFromTexture = false;
    // A picture that cannot be packed has an empty path, and the slot then goes on to the colour
    // branch.
    if (MaterialImagePtr image = material.diffuse.image(); image && !texturePath(image).isEmpty()) {
        // The result becomes the fourth entry of the scale, which multiplies the picture's own
        // alpha: a transparency of 0.5 and a tint alpha of 0.8 leave 0.4 of it.
        opacity *= tint.a;
        opacityFromTexture = material.blendMode != Material::BlendMode::replace;
        textures.push_back({"diffuseTexture", &material.diffuse, image, true,
                            {tint.r * intensity, tint.g * intensity, tint.b * intensity, opacity}, {}, false});
        inputs.push_back("color3f inputs:diffuseColor.connect = <" + base + "diffuseTexture.outputs:rgb>");
    } else if (const Color* colour = material.diffuse.color()) {
        const Color linear = colour->toLinear();
        inputs.push_back("color3f inputs:diffuseColor = " + colour3(linear.r * tint.r * intensity, linear.g * tint.g * intensity,
                                                                    linear.b * tint.b * intensity));
        // The three opacities multiply: a transparency of 0.5, a colour alpha of 0.5 and a tint
        // alpha of 1 give 0.25.
        opacity *= colour->a * tint.a;
    }
    // The reader depends on this as well: an opacity of 1 leaves its materials in replace mode,
    // while a lower one turns blending on.
    if (material.blendMode == Material::BlendMode::replace)
        opacity = 1.0f; // an opaque material ignores alpha
    if (opacityFromTexture)
        inputs.push_back("float inputs:opacity.connect = <" + base + "diffuseTexture.outputs:a>");
    else
        inputs.push_back("float inputs:opacity = " + text(opacity));

    // A slot with neither picture nor number writes nothing, and the preview surface's default
    // holds.
    const auto scalar = [&](const char* input, const char* shader, const MaterialProperty& property) {
        if (MaterialImagePtr image = property.image(); image && !texturePath(image).isEmpty()) {
            const float s = property.intensity;
            // The intensity fills all four entries, so it takes effect on whichever channel is
            // connected, and the reader finds it again under that channel's index.
            textures.push_back({shader, &property, image, false, {s, s, s, s}, {}, false});
            inputs.push_back(std::string("float inputs:") + input + ".connect = <" + base + shader + ".outputs:" +
                             channel(property.textureComponents) + ">");
        } else if (const float* value = property.number()) {
            inputs.push_back(std::string("float inputs:") + input + " = " + text(*value));
        }
    };
    scalar("metallic", "metallicTexture", material.metalness);
    scalar("roughness", "roughnessTexture", material.roughness);
    scalar("occlusion", "occlusionTexture", material.ambientOcclusion);

    if (MaterialImagePtr image = material.emission.image(); image && !texturePath(image).isEmpty()) {
        // Only the three colour entries are scaled; alpha plays no part in emission and keeps the
        // factor 1.
        const float s = material.emission.intensity;
        textures.push_back({"emissiveTexture", &material.emission, image, true, {s, s, s, 1}, {}, false});
        inputs.push_back("color3f inputs:emissiveColor.connect = <" + base + "emissiveTexture.outputs:rgb>");
    } else if (const Color* colour = material.emission.color()) {
        const Color linear = colour->toLinear();
        const float s = material.emission.intensity;
        inputs.push_back("color3f inputs:emissiveColor = " + colour3(linear.r * s, linear.g * s, linear.b * s));
    }
    if (MaterialImagePtr image = material.normal.image(); image && !texturePath(image).isEmpty()) {
        // Normal maps store −1…1 as 0…1; the intensity bends x and y.
        const float s = material.normal.intensity;
        // A stored v becomes 2s * v − s, which is s * (2v − 1): with s = 0.5 and v = 0.75 that
        // gives 0.25, half of the decoded 0.5. z is decoded at full strength. The reader halves
        // the first scale entry to get s back.
        textures.push_back({"normalTexture", &material.normal, image, false, {2 * s, 2 * s, 2, 1}, {-s, -s, -1, 0}, true});
        inputs.push_back("normal3f inputs:normal.connect = <" + base + "normalTexture.outputs:rgb>");
    }
    // 0 selects the metallic workflow, the one in which the metallic input has a meaning.
    inputs.push_back("int inputs:useSpecularWorkflow = 0");

    beginPrim("def Shader \"PreviewSurface\"");
    line("uniform token info:id = \"UsdPreviewSurface\"");
    for (const std::string& input : inputs)
        line(input);
    line("token outputs:surface");
    endPrim();

    // A set, so that textures on the same mapping channel share one reader and no two sibling
    // shaders get the same name.
    std::set<int> channels;
    for (const Texture& texture : textures)
        channels.insert(texture.property->mappingChannel);
    for (int mapping : channels) {
        beginPrim("def Shader \"stReader" + std::to_string(mapping) + "\"");
        line("uniform token info:id = \"UsdPrimvarReader_float2\"");
        line(std::string("string inputs:varname = \"") + (mapping == 0 ? "st" : "st" + std::to_string(mapping)) + "\"");
        line("float2 outputs:result");
        endPrim();
    }
    for (const Texture& texture : textures)
        writeTexture(path, texture.shader, *texture.property, texture.image, texture.colour, texture.scale,
                     texture.hasBias ? texture.bias : nullptr);
    endPrim();
}

} // namespace

QByteArray package(const Scene& scene)
{
    const LayerWriter layer(scene);
    QList<core::ZipWriter::Entry> entries;
    // The root layer comes first: readers take the package's first file as its layer.
    entries.append({QString::fromLatin1(kLayerName), QByteArray::fromStdString(layer.text())});
    entries.append(layer.textures());
    // USDZ wants its files uncompressed, with data starting at multiples of 64 bytes, so that they
    // can be used in place.
    return core::ZipWriter::archive(entries, core::ZipWriter::Packing::storedAligned64);
}

core::Status write(const Scene& scene, const QString& path)
{
    QString why;
    // The package is built in memory in full before the file is written. On failure `why` brings
    // the cause, which goes into the message with the file's name but not its folder.
    if (!core::AtomicFile::write(path, package(scene), &why))
        return core::ErrorCatalog::exportFailed(
            QStringLiteral("\u201C%1\u201D couldn't be written: %2").arg(QFileInfo(path).fileName(), why));
    return core::Done{};
}

} // namespace sculptory::scene::UsdzWriter
