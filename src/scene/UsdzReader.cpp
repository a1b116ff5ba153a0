/*
 * Turns a USD file, loose or packed in a ZIP, into a Scene, in passes whose order matters. read()
 * picks the root layer and the AssetSource that resolves its paths, parses the layer as text or
 * crate, and lets ReferenceComposer fold referenced prims into the tree. Composer then indexes the
 * finished tree by path and walks it into nodes, meshes and materials, holding plain pointers into
 * the layer, so the prims must not change once it exists. The stage's axes and units go onto the
 * root node last. A damaged package or root layer is an error, while unreadable references and
 * textures are left out.
 */
#include "scene/UsdzReader.h"

#include "scene/SceneLimits.h"
#include "scene/detail/CrateFile.h"
#include "scene/detail/ModelFolder.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/Transforms.h"
#include "scene/detail/UsdMesh.h"
#include "scene/detail/UsdNames.h"
#include "scene/detail/UsdaParser.h"
#include "scene/detail/ZipReader.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace sculptory::scene::UsdzReader {

namespace {

using detail::Usda::numbersOf;
using detail::Usda::Prim;
using detail::Usda::Property;
using detail::Usda::textOf;
using detail::Usda::Value;
using detail::Usda::valueOf;

// The leading bytes decide, since a .usd file may hold either form and its name does not tell
// which.
bool isCrate(const QByteArray& bytes)
{
    return bytes.startsWith("PXR-USDC");
}

// Where a layer's asset paths lead: files inside the package, or files beside a loose layer
// (inside its folder only).
class AssetSource {
public:
    // Sources are owned through pointers to this base, so the destructor has to be virtual.
    virtual ~AssetSource() = default;
    // Gives nullopt when nothing can be read at the path; callers then drop the reference or
    // picture and carry on.
    virtual std::optional<QByteArray> read(const QString& assetPath) const = 0;
    // The source for a layer at `assetPath`, whose own asset paths are relative to it.
    virtual std::unique_ptr<AssetSource> beside(const QString& assetPath) const = 0;
};

// Looks paths up among entries already unpacked in memory. It keeps a reference to the list, so
// the list must outlive this source and those made by beside().
class PackageAssets : public AssetSource {
public:
    PackageAssets(const QList<detail::ZipReader::Entry>& entries, const QString& layerFolder)
        : m_entries(entries), m_layerFolder(layerFolder)
    {
    }
    std::optional<QByteArray> read(const QString& assetPath) const override
    {
        // Names are compared exactly, case included, so the path is normalised first: from the
        // folder "geometries", "../textures/a.png" becomes "textures/a.png".
        const QString relative = QDir::cleanPath(m_layerFolder.isEmpty() ? assetPath : m_layerFolder + QLatin1Char('/') + assetPath);
        // If the package repeats a name, the first entry wins.
        for (const auto& entry : m_entries)
            if (entry.name == relative)
                return entry.data;
        return std::nullopt;
    }
    std::unique_ptr<AssetSource> beside(const QString& assetPath) const override
    {
        // Joined as in read(), then the last part is cut off: "geometries/a.usda" gives the folder
        // "geometries", while "a.usda" gives an empty one, the package's top.
        const QString layer = QDir::cleanPath(m_layerFolder.isEmpty() ? assetPath : m_layerFolder + QLatin1Char('/') + assetPath);
        return std::make_unique<PackageAssets>(m_entries, layer.contains(QLatin1Char('/')) ? layer.section(QLatin1Char('/'), 0, -2) : QString());
    }

private:
    const QList<detail::ZipReader::Entry>& m_entries;
    QString m_layerFolder;
};

// Reads through a ModelFolder set on the root layer's folder and keeps the position inside it
// apart, in m_subfolder.
class FolderAssets : public AssetSource {
public:
    explicit FolderAssets(const QString& folder) : m_folder(folder) {}
    std::optional<QByteArray> read(const QString& assetPath) const override
    {
        return m_folder.read(QDir::cleanPath(m_subfolder.isEmpty() ? assetPath : m_subfolder + QLatin1Char('/') + assetPath));
    }
    std::unique_ptr<AssetSource> beside(const QString& assetPath) const override
    {
        // The new source starts from the same root folder and differs only in its subfolder, so a
        // layer in "geometries" can still name "../a.png". Anchoring it at its own folder would
        // put that file out of reach.
        auto made = std::make_unique<FolderAssets>(m_folder.path());
        const QString layer = QDir::cleanPath(m_subfolder.isEmpty() ? assetPath : m_subfolder + QLatin1Char('/') + assetPath);
        made->m_subfolder = layer.contains(QLatin1Char('/')) ? layer.section(QLatin1Char('/'), 0, -2) : QString();
        return made;
    }

private:
    detail::ModelFolder m_folder;
    QString m_subfolder; // of a referenced layer, relative to the root layer's folder
};

// References ("references = @./geometries/a.usda@</Geometry>", as three.js writes them, with
// or without "prepend"; payloads alike) are composed into the prims that name them: the
// referenced prim's type, properties and children join the referencing prim, which keeps
// its own where both have one. Paths inside the referenced prim are moved to where it now
// stands. A reference that leads nowhere readable is left out.
class ReferenceComposer {
public:
    static constexpr int kDeepest = 8; // references of references of …; also ends cycles

    // Changes the layer in place. The path handed down says where each prim stands, which merge()
    // needs as the new home of the referenced targets.
    void compose(detail::Usda::Layer& layer, const AssetSource& assets, int depth)
    {
        for (Prim& prim : layer.prims)
            composePrim(prim, "/" + prim.name, assets, depth);
    }

private:
    void composePrim(Prim& prim, const std::string& path, const AssetSource& assets, int depth)
    {
        // References are merged before payloads, and mergeInto() keeps what is already there, so
        // where both bring the same property the reference's stays.
        for (const char* key : {"references", "payload"}) {
            const auto found = prim.metadata.find(key);
            if (found == prim.metadata.end())
                continue;
            // A single reference comes as a bare value and several as a list; both become one list
            // here. Earlier items win over later ones, again because mergeInto() never replaces.
            std::vector<Value> items = found->second.kind == Value::Kind::list ? found->second.items : std::vector<Value>{found->second};
            for (const Value& item : items)
                if (item.kind == Value::Kind::asset && depth < kDeepest)
                    merge(prim, path, item, assets, depth);
        }
        for (Prim& child : prim.children)
            composePrim(child, path + "/" + child.name, assets, depth);
    }

    void merge(Prim& prim, const std::string& path, const Value& reference, const AssetSource& assets, int depth)
    {
        const QString assetPath = QString::fromStdString(reference.text);
        const auto bytes = assets.read(assetPath);
        const bool binary = bytes && isCrate(*bytes);
        // A file that is neither crate nor text USD, such as a model in another format, is passed
        // over instead of failing the whole read.
        if (!bytes || (!binary && !bytes->startsWith("#usda")))
            return;
        std::string error;
        // The view borrows from `bytes`, which has to stay alive until the parse is over.
        const std::string_view text(bytes->constData(), std::size_t(bytes->size()));
        auto layer = binary ? detail::Crate::read(text, &error) : detail::Usda::parse(text, &error);
        if (!layer)
            return;
        // The nested layer is composed first and with a source of its own, since its asset paths
        // are relative to it and not to the layer that names it.
        const std::unique_ptr<AssetSource> nested = assets.beside(assetPath);
        compose(*layer, *nested, depth + 1);

        // Without a prim path the layer's defaultPrim is taken, or failing that its first root
        // prim: a reference to a layer whose defaultPrim is "Geometry" leads to "/Geometry".
        std::string targetPath = reference.reference;
        if (targetPath.empty()) {
            const auto defaultPrim = layer->metadata.find("defaultPrim");
            if (defaultPrim != layer->metadata.end() && !defaultPrim->second.text.empty())
                targetPath = "/" + defaultPrim->second.text;
            else if (!layer->prims.empty())
                targetPath = "/" + layer->prims.front().name;
        }
        const Prim* target = find(*layer, targetPath);
        if (!target)
            return;
        mergeInto(prim, *target, targetPath, path);
    }

    // Goes down one level per path part: "/Root/Geometry" looks for Root among the root prims,
    // then for Geometry among its children. A missing step gives null, and so does a path with no
    // parts. The pointer leads into `layer` and holds only while its vectors are left alone.
    static const Prim* find(const detail::Usda::Layer& layer, const std::string& path)
    {
        const std::vector<Prim>* level = &layer.prims;
        const Prim* found = nullptr;
        for (const QString& name : QString::fromStdString(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const auto match = std::find_if(level->begin(), level->end(), [&](const Prim& p) { return p.name == name.toStdString(); });
            if (match == level->end())
                return nullptr;
            found = &*match;
            level = &match->children;
        }
        return found;
    }

    // Only whole path parts match. Moving from "/Geometry" to "/Root/Box" turns
    // "/Geometry/Mat.outputs:surface" into "/Root/Box/Mat.outputs:surface" but leaves "/Geometry2"
    // alone, because the character after the prefix is neither a slash nor a dot. Targets outside
    // the referenced prim stay as written.
    static std::string rebased(const std::string& target, const std::string& from, const std::string& to)
    {
        if (target.compare(0, from.size(), from) == 0
            && (target.size() == from.size() || target[from.size()] == '/' || target[from.size()] == '.'))
            return to + target.substr(from.size());
        return target;
    }

    // Recurses with the same `from` and `to` at each level: targets are absolute paths, so the
    // shift is the same for the whole subtree.
    static void mergeInto(Prim& prim, const Prim& source, const std::string& from, const std::string& to)
    {
        if (prim.typeName.empty())
            prim.typeName = source.typeName;
        for (const auto& [name, property] : source.properties) {
            // The referencing prim's property wins as a whole, targets included; the two are not
            // blended.
            if (prim.properties.count(name))
                continue;
            Property moved = property;
            for (std::string& target : moved.targets)
                target = rebased(target, from, to);
            prim.properties.emplace(name, std::move(moved));
        }
        // The prim's children by name, looked up rather than searched: a referenced prim may
        // bring thousands of them.
        std::unordered_map<std::string, std::size_t> byName;
        // try_emplace keeps the first of two children with the same name, so whatever is merged
        // under that name goes to the first.
        for (std::size_t c = 0; c < prim.children.size(); ++c)
            byName.try_emplace(prim.children[c].name, c);
        for (const Prim& child : source.children) {
            // The size is the index the child gets if it is new. A new child starts without type
            // and properties, and the recursive call fills them in with moved targets; copied
            // here, the properties would count as the child's own and keep their old paths.
            const auto [same, isNew] = byName.try_emplace(child.name, prim.children.size());
            if (isNew)
                prim.children.push_back(Prim{child.specifier, {}, child.name, child.metadata, {}, {}});
            mergeInto(prim.children[same->second], child, from, to);
        }
    }
};

QMatrix4x4 rotationAbout(char axis, float degrees)
{
    // A letter other than X and Y is taken as Z.
    return detail::rotationAbout(axis == 'X' ? 0 : axis == 'Y' ? 1 : 2, degrees);
}

// The prim's local transform from its transform operations, in the order it lists them
// (the first operation is the outermost).
QMatrix4x4 transformOf(const Prim& prim)
{
    QMatrix4x4 transform;
    // An operation the order does not name has no effect, and a prim without an order stays at
    // identity.
    const Value* order = valueOf(prim, "xformOpOrder");
    if (!order)
        return transform;
    for (const Value& item : order->items) {
        std::string op = item.text;
        // The prefix is 8 characters long. Pivots are the usual case: translate:pivot, then a
        // rotation, then the inverted translate:pivot that undoes the first shift.
        const bool invert = op.rfind("!invert!", 0) == 0;
        if (invert)
            op = op.substr(8);
        // Values are looked up under the full name, suffix included, so one prim can have several
        // translations.
        const std::vector<double> v = numbersOf(prim, op);
        QMatrix4x4 m;
        // Searching from position 8 skips the colon after "xformOp" and finds the one before a
        // suffix: "xformOp:translate:pivot" gives "xformOp:translate", and a name without a suffix
        // is kept whole.
        const std::string kind = op.substr(0, op.find(':', 8)); // "xformOp:<kind>"
        // An operation of another kind, or with the wrong count of numbers, is skipped, and the
        // rest still apply.
        if (kind == "xformOp:transform" && v.size() == 16) {
            float values[16];
            for (int i = 0; i < 16; ++i)
                values[i] = float(v[i]);
            m = detail::matrixFromColumns(values); // USD multiplies row vectors
        } else if (kind == "xformOp:translate" && v.size() == 3) {
            m = detail::translation(float(v[0]), float(v[1]), float(v[2]));
        } else if (kind == "xformOp:scale" && (v.size() == 3 || v.size() == 1)) {
            m = v.size() == 3 ? detail::scaling(float(v[0]), float(v[1]), float(v[2]))
                              : detail::scaling(float(v[0]), float(v[0]), float(v[0]));
        } else if (kind == "xformOp:orient" && v.size() == 4) {
            m = detail::rotation(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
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
        // Multiplying on the right keeps earlier operations outside: translate followed by scale
        // gives T * S, which scales a point first and then moves it.
        transform = transform * (invert ? detail::inverse(m) : m);
    }
    return transform;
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
    // Prims that isShown() turns away are indexed too: materials and shaders never become nodes,
    // but bindings and connections find them here.
    void index(const Prim& prim, const std::string& parentPath)
    {
        const std::string path = parentPath + "/" + prim.name;
        m_paths[path] = &prim;
        for (const Prim& child : prim.children)
            index(child, path);
    }
    // Takes a property path as well and cuts it at the dot: "/Root/M/Surface.outputs:surface"
    // finds the prim "/Root/M/Surface".
    const Prim* primAt(std::string path) const
    {
        const std::size_t property = path.find('.');
        if (property != std::string::npos)
            path.resize(property);
        const auto found = m_paths.find(path);
        return found != m_paths.end() ? found->second : nullptr;
    }
    static bool isShown(const Prim& prim);
    void fillNode(const Prim& prim, Node& node, const std::string& inheritedBinding = {});
    MaterialPtr material(const std::string& path);
    MaterialImagePtr image(const std::string& assetPath);
    void applyInput(Material& material, const Prim& surface, const std::string& input);

    const detail::Usda::Layer& m_layer;
    const AssetSource& m_assets;
    std::map<std::string, const Prim*> m_paths;
    // Null is kept too, for paths that lead to no material. Meshes with the same binding share one
    // Material object, which the writer relies on to write it once.
    std::map<std::string, MaterialPtr> m_materials;
    std::map<std::string, MaterialImagePtr> m_images;
};

// Material libraries, shaders, subsets, lights and cameras are not nodes of the scene.
bool Composer::isShown(const Prim& prim)
{
    // Prims declared "over" or "class" add to other prims or serve as templates; they are not
    // objects of their own.
    if (prim.specifier != "def")
        return false;
    static const std::set<std::string> kHidden{"Material", "Shader", "NodeGraph", "GeomSubset", "Camera",
                                               "DistantLight", "SphereLight", "RectLight", "DiskLight", "DomeLight"};
    if (kHidden.count(prim.typeName))
        return false;
    // A mesh at any depth makes the scope a node; fillNode() then filters its children one by one.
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
    // A prim that is not shown takes its whole subtree with it, because nothing below it is
    // visited.
    std::vector<const Prim*> shown;
    for (const Prim& prim : m_layer.prims)
        if (isShown(prim))
            shown.push_back(&prim);
    // A layer with one root prim (as our writer makes) maps it onto the scene's root node.
    if (shown.size() == 1) {
        // Hanging this prim under the root instead would add a level to the tree with each save
        // and load.
        fillNode(*shown.front(), scene.rootNode());
        return;
    }
    for (const Prim* prim : shown) {
        NodePtr node = Node::make();
        fillNode(*prim, *node);
        scene.rootNode().addChild(std::move(node));
    }
}

// A material bound to a prim holds for the meshes below it that bind none of their own.
void Composer::fillNode(const Prim& prim, Node& node, const std::string& inheritedBinding)
{
    // Only the first target counts. The binding travels down as a path, and material() makes an
    // object of it when a mesh asks.
    std::string binding = inheritedBinding;
    if (const auto own = prim.properties.find("material:binding"); own != prim.properties.end() && !own->second.targets.empty())
        binding = own->second.targets.front();
    node.name = QString::fromStdString(prim.name);
    node.transform = transformOf(prim);
    node.hidden = textOf(prim, "visibility") == "invisible";
    // The callback lets the mesh reader look up other bindings by path through the same cache;
    // `binding` is the one that reached this prim.
    if (prim.typeName == "Mesh")
        node.geometry = detail::readUsdMesh(prim, [this](const std::string& path) { return material(path); }, binding);
    for (const Prim& child : prim.children) {
        if (!isShown(child))
            continue;
        NodePtr made = Node::make();
        fillNode(child, *made, binding);
        node.addChild(std::move(made));
    }
}

MaterialImagePtr Composer::image(const std::string& assetPath)
{
    // Null results are cached as well, so a picture that cannot be read is tried once, however
    // many shaders name it.
    if (auto known = m_images.find(assetPath); known != m_images.end())
        return known->second;
    // "a.usdz[textures/b.png]" is cut after its last opening bracket and loses the closing one,
    // which leaves "textures/b.png". Other paths go through as they stand.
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
    // An input that is absent leaves its slot as it was.
    const auto found = surface.properties.find("inputs:" + input);
    if (found == surface.properties.end())
        return;
    const Property& property = found->second;

    // A connection takes precedence over a value: this branch returns whether or not the texture
    // could be used.
    if (!property.targets.empty()) {
        const std::string& target = property.targets.front();
        const Prim* texture = primAt(target);
        if (!texture || textOf(*texture, "info:id") != "UsdUVTexture")
            return;
        const Value* file = valueOf(*texture, "inputs:file");
        MaterialImagePtr picture = file ? image(file->text) : nullptr;
        if (!picture)
            return;
        // "outputs:b" gives "b". The name picks both the component to sample and the entry of the
        // scale to use.
        const std::string output = target.substr(target.rfind(':') + 1); // rgb, r, g, b, a
        std::vector<double> scale = numbersOf(*texture, "inputs:scale");
        // A missing or malformed scale counts as no scaling.
        if (scale.size() != 4)
            scale = {1, 1, 1, 1};
        // A missing mode, or one other than clamp and mirror, falls back to repeat.
        const auto wrap = [&](const char* name) {
            const std::string mode = textOf(*texture, name);
            return mode == "clamp" ? MaterialProperty::WrapMode::clamp
                   : mode == "mirror" ? MaterialProperty::WrapMode::mirror
                                      : MaterialProperty::WrapMode::repeat;
        };
        // The st input leads to a primvar reader whose varname tells the coordinate set. Without a
        // reader, or without a number in the name, set 0 is used.
        int channel = 0;
        const auto st = texture->properties.find("inputs:st");
        if (st != texture->properties.end() && !st->second.targets.empty())
            if (const Prim* reader = primAt(st->second.targets.front())) {
                const std::string name = textOf(*reader, "inputs:varname");
                channel = detail::numberAfter(name, "st").value_or(0);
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
        // The output's place in the four-part scale; "rgb" counts as the first.
        const int index = output == "g" ? 1 : output == "b" ? 2 : output == "a" ? 3 : 0;
        if (input == "diffuseColor") {
            setImage(material.diffuse);
            material.diffuse.textureComponents = MaterialProperty::TextureComponents::all;
            // The scale is in linear light and can differ per channel, which a single intensity
            // cannot hold, so it becomes the multiply colour. The writer goes the other way and
            // puts its tint into the scale.
            if (scale != std::vector<double>{1, 1, 1, 1})
                material.multiply.contents = Color::fromLinear(float(scale[0]), float(scale[1]), float(scale[2]), float(scale[3]));
        } else if (input == "opacity") {
            // A textured opacity fills no slot and only turns blending on. The writer connects
            // opacity to the alpha of the diffuse picture, which the diffuse slot already holds.
            material.blendMode = Material::BlendMode::alpha;
        } else if (input == "metallic" || input == "roughness" || input == "occlusion") {
            MaterialProperty& slot = input == "metallic" ? material.metalness : input == "roughness" ? material.roughness : material.ambientOcclusion;
            setImage(slot);
            // The factor is the scale entry of the channel in use: output "g" with the scale (1,
            // 0.5, 1, 1) gives the intensity 0.5.
            slot.intensity = float(scale[std::size_t(index)]);
        } else if (input == "emissiveColor") {
            setImage(material.emission);
            material.emission.textureComponents = MaterialProperty::TextureComponents::all;
            // The slot has one intensity, so the red factor stands for all three; the writer makes
            // them equal.
            material.emission.intensity = float(scale[0]);
        } else if (input == "normal") {
            setImage(material.normal);
            material.normal.textureComponents = MaterialProperty::TextureComponents::all;
            // The writer stores twice the intensity, to stretch 0…1 over −1…1, so half the x
            // factor gives it back: 1.6 becomes 0.8.
            material.normal.intensity = float(scale[0] / 2.0);
        }
        return;
    }

    if (!property.value)
        return;
    // A value with the wrong count of numbers matches none of the branches below and is ignored.
    const std::vector<double> v = property.value->flatNumbers();
    if (input == "diffuseColor" && v.size() == 3) {
        material.diffuse.contents = Color::fromLinear(float(v[0]), float(v[1]), float(v[2]));
    } else if (input == "emissiveColor" && v.size() == 3) {
        // Black means no emission, so the slot keeps its default.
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
        // The opacity goes to one place only: the alpha of a plain diffuse colour, or else the
        // material's transparency. Setting both would count it twice, since the writer multiplies
        // them.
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
        // The connected shader decides. Failing that, a direct child that is a preview surface is
        // used, the last one if there are several.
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

// The stage's own axes and units, to the scene's: Z up is turned to Y up, and lengths are
// scaled by metersPerUnit (the scene counts in metres).
void applyStageAxes(const detail::Usda::Layer& layer, Scene& scene)
{
    QMatrix4x4 change;
    const auto upAxis = layer.metadata.find("upAxis");
    // −90 degrees about X carry (0, 0, 1) to (0, 1, 0). A stage with another axis, or none, is
    // taken as it is.
    if (upAxis != layer.metadata.end() && upAxis->second.text == "Z")
        change = detail::rotationAbout(0, -90.0f);
    const auto metersPerUnit = layer.metadata.find("metersPerUnit");
    // Zero, negative or non-finite units would collapse, mirror or spoil the scene, so they are
    // ignored. A unit of 0.01 turns a length of 250 into 2.5 metres.
    if (metersPerUnit != layer.metadata.end() && metersPerUnit->second.kind == Value::Kind::number
        && std::isfinite(metersPerUnit->second.number) && metersPerUnit->second.number > 0.0)
        change = change
            * detail::scaling(float(metersPerUnit->second.number), float(metersPerUnit->second.number),
                              float(metersPerUnit->second.number));
    // The change stands on the left, outside the root's own transform. It has to come after
    // build(), which assigns that transform and would overwrite it.
    if (!change.isIdentity())
        scene.rootNode().transform = change * scene.rootNode().transform;
}

} // namespace

core::Result<Scene> read(const QString& path)
{
    auto file = detail::readModelFile(path);
    if (!file)
        return file.error();
    const QByteArray bytes = std::move(file).value();

    QByteArray layerBytes;
    std::unique_ptr<AssetSource> assets;
    // Has to stay unchanged while `assets` is in use: PackageAssets refers to this list instead of
    // copying it.
    QList<detail::ZipReader::Entry> entries;
    // These four bytes open a ZIP's first entry. Anything else is taken as a loose layer, whatever
    // the file is called.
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
        layerBytes = layer->data;
        // Asset paths are relative to the root layer's own folder, which need not be the package's
        // top.
        const QString layerFolder = layer->name.contains(QLatin1Char('/')) ? layer->name.section(QLatin1Char('/'), 0, -2) : QString();
        assets = std::make_unique<PackageAssets>(entries, layerFolder);
    } else {
        layerBytes = bytes;
        assets = std::make_unique<FolderAssets>(QFileInfo(path).absolutePath());
    }
    const std::string_view layerText(layerBytes.constData(), std::size_t(layerBytes.size()));
    const bool binary = isCrate(layerBytes);
    if (!binary && !layerBytes.startsWith("#usda"))
        return detail::unreadableModel(path, QStringLiteral("it isn't a USD file"));

    std::string error;
    auto layer = binary ? detail::Crate::read(layerText, &error) : detail::Usda::parse(layerText, &error);
    if (!layer)
        return detail::unreadableModel(path, QStringLiteral("its USD layer %1").arg(QString::fromStdString(error)));
    detail::Usda::Layer composed = std::move(*layer);
    // Composition has to be finished before Composer is built: merging grows the vectors of
    // children, which moves prims and would leave Composer's pointers dangling.
    ReferenceComposer().compose(composed, *assets, 0);
    Scene scene;
    Composer(composed, *assets).build(scene);
    applyStageAxes(composed, scene);
    // The limits are applied to the finished scene, so whatever references brought in counts as
    // well.
    return SceneLimits::checked(std::move(scene), path);
}

} // namespace sculptory::scene::UsdzReader
