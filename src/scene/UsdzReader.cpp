#include "scene/UsdzReader.h"

#include "scene/detail/ModelFolder.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/UsdaParser.h"
#include "scene/detail/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuaternion>

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace sculptory::scene::UsdzReader {

namespace {

using detail::Usda::Prim;
using detail::Usda::Property;
using detail::Usda::Value;
using Semantic = GeometrySource::Semantic;

const QString kBinaryLayer = QStringLiteral("its USD layer is in the binary form (usdc), which Sculptory can't read yet");

bool isCrate(const QByteArray& bytes)
{
    return bytes.startsWith("PXR-USDC");
}

// Where a layer's asset paths lead: files inside the package, or files beside a loose layer
// (inside its folder only).
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual std::optional<QByteArray> read(const QString& assetPath) const = 0;
};

class PackageAssets : public AssetSource {
public:
    PackageAssets(const QList<detail::ZipReader::Entry>& entries, const QString& layerFolder)
        : m_entries(entries), m_layerFolder(layerFolder)
    {
    }
    std::optional<QByteArray> read(const QString& assetPath) const override
    {
        const QString relative = QDir::cleanPath(m_layerFolder.isEmpty() ? assetPath : m_layerFolder + QLatin1Char('/') + assetPath);
        for (const auto& entry : m_entries)
            if (entry.name == relative)
                return entry.data;
        return std::nullopt;
    }

private:
    const QList<detail::ZipReader::Entry>& m_entries;
    QString m_layerFolder;
};

class FolderAssets : public AssetSource {
public:
    explicit FolderAssets(const QString& folder) : m_folder(folder) {}
    std::optional<QByteArray> read(const QString& assetPath) const override { return m_folder.read(assetPath); }

private:
    detail::ModelFolder m_folder;
};

const Value* valueOf(const Prim& prim, const std::string& name)
{
    const auto found = prim.properties.find(name);
    return found != prim.properties.end() && found->second.value ? &*found->second.value : nullptr;
}

std::string textOf(const Prim& prim, const std::string& name)
{
    const Value* v = valueOf(prim, name);
    return v && (v->kind == Value::Kind::text || v->kind == Value::Kind::token) ? v->text : std::string();
}

std::string metadataText(const Property& property, const std::string& key)
{
    const auto found = property.metadata.find(key);
    if (found == property.metadata.end())
        return {};
    return found->second.text;
}

std::vector<double> numbersOf(const Prim& prim, const std::string& name)
{
    const Value* v = valueOf(prim, name);
    return v ? v->flatNumbers() : std::vector<double>{};
}

QMatrix4x4 rotationAbout(char axis, float degrees)
{
    QMatrix4x4 m;
    m.rotate(degrees, axis == 'X' ? 1.0f : 0.0f, axis == 'Y' ? 1.0f : 0.0f, axis == 'Z' ? 1.0f : 0.0f);
    return m;
}

// The prim's local transform from its transform operations, in the order it lists them
// (the first operation is the outermost).
QMatrix4x4 transformOf(const Prim& prim)
{
    QMatrix4x4 transform;
    const Value* order = valueOf(prim, "xformOpOrder");
    if (!order)
        return transform;
    for (const Value& item : order->items) {
        std::string op = item.text;
        const bool invert = op.rfind("!invert!", 0) == 0;
        if (invert)
            op = op.substr(8);
        const std::vector<double> v = numbersOf(prim, op);
        QMatrix4x4 m;
        const std::string kind = op.substr(0, op.find(':', 8)); // "xformOp:<kind>"
        if (kind == "xformOp:transform" && v.size() == 16) {
            float values[16];
            for (int i = 0; i < 16; ++i)
                values[i] = float(v[i]);
            m = QMatrix4x4(values).transposed(); // USD multiplies row vectors
        } else if (kind == "xformOp:translate" && v.size() == 3) {
            m.translate(float(v[0]), float(v[1]), float(v[2]));
        } else if (kind == "xformOp:scale" && (v.size() == 3 || v.size() == 1)) {
            v.size() == 3 ? m.scale(float(v[0]), float(v[1]), float(v[2])) : m.scale(float(v[0]));
        } else if (kind == "xformOp:orient" && v.size() == 4) {
            m.rotate(QQuaternion(float(v[0]), float(v[1]), float(v[2]), float(v[3])).normalized());
        } else if (kind.rfind("xformOp:rotate", 0) == 0) {
            const std::string axes = kind.substr(14); // "X", "XYZ", "ZXY", …
            if (axes.size() == 1 && v.size() == 1)
                m = rotationAbout(axes[0], float(v[0]));
            else if (axes.size() == 3 && v.size() == 3)
                for (int i = 2; i >= 0; --i) // the first-named axis turns first, so it stands rightmost
                    m = m * rotationAbout(axes[std::size_t(i)], float(v[std::size_t(i)]));
            else
                continue;
        } else {
            continue;
        }
        transform = transform * (invert ? m.inverted() : m);
    }
    return transform;
}

// One attribute of a mesh as USD stores it, with how its values map onto the mesh.
struct Primvar {
    std::vector<double> values;
    int components = 0;
    std::string interpolation; // vertex, varying, faceVarying, uniform, constant
    std::vector<double> indices;
};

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

class Composer {
public:
    Composer(const detail::Usda::Layer& layer, const AssetSource& assets) : m_layer(layer), m_assets(assets)
    {
        for (const Prim& prim : layer.prims)
            index(prim, "");
    }

    void build(Scene& scene);

private:
    void index(const Prim& prim, const std::string& parentPath)
    {
        const std::string path = parentPath + "/" + prim.name;
        m_paths[path] = &prim;
        for (const Prim& child : prim.children)
            index(child, path);
    }
    const Prim* primAt(std::string path) const
    {
        const std::size_t property = path.find('.');
        if (property != std::string::npos)
            path.resize(property);
        const auto found = m_paths.find(path);
        return found != m_paths.end() ? found->second : nullptr;
    }
    static bool isShown(const Prim& prim);
    void fillNode(const Prim& prim, Node& node);
    GeometryPtr mesh(const Prim& prim);
    MaterialPtr material(const std::string& path);
    MaterialImagePtr image(const std::string& assetPath);
    void applyInput(Material& material, const Prim& surface, const std::string& input);

    const detail::Usda::Layer& m_layer;
    const AssetSource& m_assets;
    std::map<std::string, const Prim*> m_paths;
    std::map<std::string, MaterialPtr> m_materials;
    std::map<std::string, MaterialImagePtr> m_images;
};

// Material libraries, shaders, subsets, lights and cameras are not nodes of the scene.
bool Composer::isShown(const Prim& prim)
{
    if (prim.specifier != "def")
        return false;
    static const std::set<std::string> kHidden{"Material", "Shader", "NodeGraph", "GeomSubset", "Camera",
                                               "DistantLight", "SphereLight", "RectLight", "DiskLight", "DomeLight"};
    if (kHidden.count(prim.typeName))
        return false;
    if (prim.typeName == "Scope") {
        // A scope that only gathers materials shows nothing.
        std::function<bool(const Prim&)> holdsMesh = [&](const Prim& p) {
            if (p.typeName == "Mesh")
                return true;
            return std::any_of(p.children.begin(), p.children.end(), holdsMesh);
        };
        return holdsMesh(prim);
    }
    return true;
}

void Composer::build(Scene& scene)
{
    std::vector<const Prim*> shown;
    for (const Prim& prim : m_layer.prims)
        if (isShown(prim))
            shown.push_back(&prim);
    // A layer with one root prim (as our writer makes) maps it onto the scene's root node.
    if (shown.size() == 1) {
        fillNode(*shown.front(), scene.rootNode());
        return;
    }
    for (const Prim* prim : shown) {
        NodePtr node = Node::make();
        fillNode(*prim, *node);
        scene.rootNode().addChild(std::move(node));
    }
}

void Composer::fillNode(const Prim& prim, Node& node)
{
    node.name = QString::fromStdString(prim.name);
    node.transform = transformOf(prim);
    node.hidden = textOf(prim, "visibility") == "invisible";
    if (prim.typeName == "Mesh")
        node.geometry = mesh(prim);
    for (const Prim& child : prim.children) {
        if (!isShown(child))
            continue;
        NodePtr made = Node::make();
        fillNode(child, *made);
        node.addChild(std::move(made));
    }
}

GeometryPtr Composer::mesh(const Prim& prim)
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
    for (double c : countsRaw)
        counts.push_back(c >= 0 && c < 1e6 ? int(c) : -1);
    for (double i : cornersRaw) {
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
        const auto rank = [](const std::string& n) {
            if (n == "primvars:st")
                return std::pair(0, 0);
            if (n.rfind("primvars:st", 0) == 0 && n.size() > 11 && std::all_of(n.begin() + 11, n.end(), ::isdigit))
                return std::pair(1, std::stoi(n.substr(11)));
            return std::pair(2, 0);
        };
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    for (const std::string& name : uvNames)
        if (auto uv = primvar(prim, name, 2, "constant"); uv && uv->interpolation != "constant")
            uvSets.push_back(std::move(*uv));
    auto normals = primvar(prim, "normals", 3, "vertex");
    if (!normals)
        normals = primvar(prim, "primvars:normals", 3, "vertex");
    auto colours = primvar(prim, "primvars:displayColor", 3, "constant");
    auto opacities = primvar(prim, "primvars:displayOpacity", 1, "constant");
    std::optional<Color> constantColour;
    if (colours && colours->interpolation == "constant") {
        constantColour = Color::fromLinear(float(colours->values[0]), float(colours->values[1]), float(colours->values[2]));
        colours.reset();
    }
    if (opacities && opacities->interpolation == "constant")
        opacities.reset();

    // Per-point attributes keep the points as vertices; anything per face corner or per face
    // gives every corner a vertex of its own.
    const auto perPoint = [&](const std::optional<Primvar>& v) {
        return !v || ((v->interpolation == "vertex" || v->interpolation == "varying") && v->indices.empty());
    };
    bool split = !perPoint(normals) || !perPoint(colours) || !perPoint(opacities);
    for (const Primvar& uv : uvSets)
        split = split || !perPoint(uv);

    // The value a vertex takes from an attribute: by point, by corner or by face.
    const auto fetch = [&](const Primvar& v, std::size_t point, std::size_t corner, std::size_t face,
                           std::vector<float>& out) -> bool {
        std::size_t at = v.interpolation == "faceVarying" ? corner
                         : v.interpolation == "uniform"   ? face
                         : v.interpolation == "constant"  ? 0
                                                          : point;
        if (!v.indices.empty()) {
            if (at >= v.indices.size())
                return false;
            at = std::size_t(std::max(v.indices[at], 0.0));
        }
        if ((at + 1) * std::size_t(v.components) > v.values.size())
            return false;
        for (int c = 0; c < v.components; ++c)
            out.push_back(float(v.values[at * std::size_t(v.components) + std::size_t(c)]));
        return true;
    };

    const std::size_t vertexCount = split ? corners.size() : pointCount;
    std::vector<float> positions, normalValues, colourValues, opacityValues;
    std::vector<std::vector<float>> uvValues(uvSets.size());
    positions.reserve(vertexCount * 3);
    bool normalsOk = normals.has_value(), coloursOk = colours.has_value(), opacitiesOk = opacities.has_value();
    std::vector<bool> uvOk(uvSets.size(), true);
    // Face of each corner, for attributes stored per face.
    std::vector<std::size_t> faceOfCorner;
    if (split) {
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
    for (std::size_t f = 0, at = 0; f < counts.size(); at += std::size_t(counts[f]), ++f)
        firstCorner[f] = at;
    const auto triangulate = [&](const std::vector<std::size_t>& faces) {
        std::vector<std::uint32_t> triangles;
        for (std::size_t f : faces) {
            const std::size_t first = firstCorner[f];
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
    const auto bindingOf = [&](const Prim& p) -> MaterialPtr {
        const auto found = p.properties.find("material:binding");
        if (found == p.properties.end() || found->second.targets.empty())
            return nullptr;
        return material(found->second.targets.front());
    };
    const bool doubleSided = numbersOf(prim, "doubleSided") == std::vector<double>{1.0} || textOf(prim, "doubleSided") == "true";
    const auto addElement = [&](const std::vector<std::size_t>& faces, MaterialPtr bound) {
        const std::vector<std::uint32_t> triangles = triangulate(faces);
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
    std::vector<std::size_t> rest;
    for (std::size_t f = 0; f < counts.size(); ++f)
        if (!inSubset[f])
            rest.push_back(f);
    addElement(rest, bindingOf(prim));
    return geometry;
}

MaterialImagePtr Composer::image(const std::string& assetPath)
{
    if (auto known = m_images.find(assetPath); known != m_images.end())
        return known->second;
    QString path = QString::fromStdString(assetPath);
    // "package.usdz[inner/file.png]" names a file inside the package.
    if (path.endsWith(QLatin1Char(']')) && path.contains(QLatin1Char('[')))
        path = path.mid(path.lastIndexOf(QLatin1Char('[')) + 1).chopped(1);
    MaterialImagePtr made;
    if (const auto bytes = m_assets.read(path))
        made = MaterialImage::fromEncoded(*bytes, QFileInfo(path).fileName());
    m_images[assetPath] = made;
    return made;
}

// One input of the preview surface: a value, or a connection to a texture reader.
void Composer::applyInput(Material& material, const Prim& surface, const std::string& input)
{
    const auto found = surface.properties.find("inputs:" + input);
    if (found == surface.properties.end())
        return;
    const Property& property = found->second;

    if (!property.targets.empty()) {
        const std::string& target = property.targets.front();
        const Prim* texture = primAt(target);
        if (!texture || textOf(*texture, "info:id") != "UsdUVTexture")
            return;
        const Value* file = valueOf(*texture, "inputs:file");
        MaterialImagePtr picture = file ? image(file->text) : nullptr;
        if (!picture)
            return;
        const std::string output = target.substr(target.rfind(':') + 1); // rgb, r, g, b, a
        std::vector<double> scale = numbersOf(*texture, "inputs:scale");
        if (scale.size() != 4)
            scale = {1, 1, 1, 1};
        const auto wrap = [&](const char* name) {
            const std::string mode = textOf(*texture, name);
            return mode == "clamp" ? MaterialProperty::WrapMode::clamp
                   : mode == "mirror" ? MaterialProperty::WrapMode::mirror
                                      : MaterialProperty::WrapMode::repeat;
        };
        int channel = 0;
        const auto st = texture->properties.find("inputs:st");
        if (st != texture->properties.end() && !st->second.targets.empty())
            if (const Prim* reader = primAt(st->second.targets.front())) {
                const std::string name = textOf(*reader, "inputs:varname");
                if (name.size() > 2 && name.rfind("st", 0) == 0 && std::all_of(name.begin() + 2, name.end(), ::isdigit))
                    channel = std::stoi(name.substr(2));
            }
        const auto components = [&]() {
            using TC = MaterialProperty::TextureComponents;
            return output == "r" ? TC::red : output == "g" ? TC::green : output == "b" ? TC::blue : output == "a" ? TC::alpha : TC::all;
        };
        const auto setImage = [&](MaterialProperty& slot) {
            slot.contents = picture;
            slot.wrapS = wrap("inputs:wrapS");
            slot.wrapT = wrap("inputs:wrapT");
            slot.mappingChannel = channel;
            slot.textureComponents = components();
        };
        const int index = output == "g" ? 1 : output == "b" ? 2 : output == "a" ? 3 : 0;
        if (input == "diffuseColor") {
            setImage(material.diffuse);
            material.diffuse.textureComponents = MaterialProperty::TextureComponents::all;
            if (scale != std::vector<double>{1, 1, 1, 1})
                material.multiply.contents = Color::fromLinear(float(scale[0]), float(scale[1]), float(scale[2]), float(scale[3]));
        } else if (input == "opacity") {
            material.blendMode = Material::BlendMode::alpha;
        } else if (input == "metallic" || input == "roughness" || input == "occlusion") {
            MaterialProperty& slot = input == "metallic" ? material.metalness : input == "roughness" ? material.roughness : material.ambientOcclusion;
            setImage(slot);
            slot.intensity = float(scale[std::size_t(index)]);
        } else if (input == "emissiveColor") {
            setImage(material.emission);
            material.emission.textureComponents = MaterialProperty::TextureComponents::all;
            material.emission.intensity = float(scale[0]);
        } else if (input == "normal") {
            setImage(material.normal);
            material.normal.textureComponents = MaterialProperty::TextureComponents::all;
            material.normal.intensity = float(scale[0] / 2.0);
        }
        return;
    }

    if (!property.value)
        return;
    const std::vector<double> v = property.value->flatNumbers();
    if (input == "diffuseColor" && v.size() == 3) {
        material.diffuse.contents = Color::fromLinear(float(v[0]), float(v[1]), float(v[2]));
    } else if (input == "emissiveColor" && v.size() == 3) {
        if (v[0] > 0 || v[1] > 0 || v[2] > 0)
            material.emission.contents = Color::fromLinear(float(v[0]), float(v[1]), float(v[2]));
    } else if (input == "metallic" && v.size() == 1) {
        material.metalness.contents = float(v[0]);
    } else if (input == "roughness" && v.size() == 1) {
        material.roughness.contents = float(v[0]);
    } else if (input == "occlusion" && v.size() == 1) {
        material.ambientOcclusion.contents = float(v[0]);
    } else if (input == "opacity" && v.size() == 1 && v[0] < 1.0) {
        material.blendMode = Material::BlendMode::alpha;
        if (Color* colour = std::get_if<Color>(&material.diffuse.contents))
            colour->a = float(v[0]);
        else
            material.transparency = float(v[0]);
    }
}

MaterialPtr Composer::material(const std::string& path)
{
    if (auto known = m_materials.find(path); known != m_materials.end())
        return known->second;
    const Prim* prim = primAt(path);
    MaterialPtr made;
    if (prim && prim->typeName == "Material") {
        made = std::make_shared<Material>();
        made->name = QString::fromStdString(prim->name);
        made->metalness.contents = 0.0f;
        made->roughness.contents = 0.5f; // the preview surface's defaults
        made->blendMode = Material::BlendMode::replace;
        const Prim* surface = nullptr;
        if (const auto output = prim->properties.find("outputs:surface");
            output != prim->properties.end() && !output->second.targets.empty())
            surface = primAt(output->second.targets.front());
        if (!surface)
            for (const Prim& child : prim->children)
                if (textOf(child, "info:id") == "UsdPreviewSurface")
                    surface = &child;
        if (surface) {
            // Colours first: the opacity lands in the diffuse colour's alpha.
            for (const char* input : {"diffuseColor", "opacity", "metallic", "roughness", "occlusion", "emissiveColor", "normal"})
                applyInput(*made, *surface, input);
        }
    }
    m_materials[path] = made;
    return made;
}

} // namespace

core::Result<Scene> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return detail::unreadableModel(path, QStringLiteral("the file can't be opened"));
    const QByteArray bytes = file.readAll();
    file.close();

    QByteArray layerBytes;
    std::unique_ptr<AssetSource> assets;
    QList<detail::ZipReader::Entry> entries;
    if (bytes.startsWith("PK\x03\x04")) {
        QString why;
        auto read = detail::ZipReader::read(bytes, &why);
        if (!read)
            return detail::unreadableModel(path, QStringLiteral("its package is damaged (%1)").arg(why));
        entries = std::move(*read);
        // The package's first USD file is its root layer.
        const auto layer = std::find_if(entries.begin(), entries.end(), [](const detail::ZipReader::Entry& e) {
            const QString suffix = QFileInfo(e.name).suffix().toLower();
            return suffix == QLatin1String("usda") || suffix == QLatin1String("usd") || suffix == QLatin1String("usdc");
        });
        if (layer == entries.end())
            return detail::unreadableModel(path, QStringLiteral("its package holds no USD layer"));
        if (isCrate(layer->data) || QFileInfo(layer->name).suffix().toLower() == QLatin1String("usdc"))
            return detail::unreadableModel(path, kBinaryLayer);
        layerBytes = layer->data;
        const QString layerFolder = layer->name.contains(QLatin1Char('/')) ? layer->name.section(QLatin1Char('/'), 0, -2) : QString();
        assets = std::make_unique<PackageAssets>(entries, layerFolder);
    } else if (isCrate(bytes)) {
        return detail::unreadableModel(path, kBinaryLayer);
    } else {
        layerBytes = bytes;
        assets = std::make_unique<FolderAssets>(QFileInfo(path).absolutePath());
    }
    if (!layerBytes.startsWith("#usda"))
        return detail::unreadableModel(path, QStringLiteral("it isn't a USD file"));

    std::string error;
    const auto layer = detail::Usda::parse(std::string_view(layerBytes.constData(), std::size_t(layerBytes.size())), &error);
    if (!layer)
        return detail::unreadableModel(path, QStringLiteral("its USD layer can't be parsed (%1)").arg(QString::fromStdString(error)));
    Scene scene;
    Composer(*layer, *assets).build(scene);
    return scene;
}

} // namespace sculptory::scene::UsdzReader
