/*
 * Reads a model file through an import library and builds a Scene from the result. read() runs the
 * parser in a child process, turns each kind of failure into a sentence for the user, decodes the
 * child's reply and passes it to Builder. Builder walks the imported nodes from index 0 and makes
 * geometries, materials and images on demand, caching them so that nodes can share them. It
 * consumes the imported data as it goes, so one Builder serves one import. Texture files are read
 * from the model's folder in the parent process, after the child is done.
 */
#include "scene/AssimpReader.h"

#include "scene/SceneLimits.h"
#include "scene/detail/AssimpParser.h"
#include "scene/detail/ImportedScene.h"
#include "scene/detail/ModelFolder.h"
#include "scene/detail/IsolatedRun.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/Transforms.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>

#include <unistd.h>

namespace sculptory::scene::AssimpReader {

namespace {

using Semantic = GeometrySource::Semantic;



Color colorOf(const std::array<float, 3>& c)
{
    return {std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f), std::clamp(c[2], 0.0f, 1.0f), 1.0f};
}

// The scene from what the child imported; every index in it has been checked.
class Builder {
public:
    // Both arguments are held by reference and must outlive the builder. The source is not const
    // because geometry() converts colours in place and empties each mesh.
    Builder(detail::ImportedScene& source, const detail::ModelFolder& folder) : m_source(source), m_folder(folder) {}

    void addNodes(Node& rootParent);

private:
    MaterialImagePtr texture(const std::string& reference);
    MaterialPtr material(unsigned index);
    GeometryPtr geometry(unsigned meshIndex);

    detail::ImportedScene& m_source;
    const detail::ModelFolder& m_folder;
    // The maps also hold null results, so a mesh or picture that gave nothing is not tried again.
    std::map<unsigned, MaterialPtr> m_materials;
    std::map<unsigned, GeometryPtr> m_geometries;
    std::map<QString, MaterialImagePtr> m_images;
};

// Returns null when the reference is empty, names no usable embedded texture or cannot be read;
// material() then keeps what it had.
MaterialImagePtr Builder::texture(const std::string& reference)
{
    if (reference.empty())
        return nullptr;
    // Files written on Windows separate folders with backslashes. Converting before the lookup
    // also lets both spellings share one cache entry.
    QString name = QString::fromStdString(reference).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('*'))) { // a texture embedded in the file
        bool number = false;
        // "*3" names embedded texture 3. "*x" fails to parse, and "*-1" parses but is refused by
        // the range test.
        const int index = name.mid(1).toInt(&number);
        if (!number || index < 0 || std::size_t(index) >= m_source.embeddedTextures.size()
            || m_source.embeddedTextures[std::size_t(index)].empty())
            return nullptr;
        const std::string& embedded = m_source.embeddedTextures[std::size_t(index)];
        return MaterialImage::fromEncoded(QByteArray(embedded.data(), qsizetype(embedded.size())),
                                          QStringLiteral("texture_%1").arg(index));
    }
    if (auto known = m_images.find(name); known != m_images.end())
        return known->second;
    auto bytes = m_folder.read(name);
    MaterialImagePtr made = bytes ? MaterialImage::fromEncoded(std::move(*bytes), QFileInfo(name).fileName()) : nullptr;
    m_images[name] = made;
    return made;
}

// An index beyond the imported materials still yields a usable material, with the defaults set
// here, so a mesh need not go without one.
MaterialPtr Builder::material(unsigned index)
{
    if (auto known = m_materials.find(index); known != m_materials.end())
        return known->second;
    auto made = std::make_shared<Material>();
    made->metalness.contents = 0.0f;
    made->roughness.contents = 0.9f; // plain formats describe no gloss worth reading
    if (index < m_source.materials.size()) {
        const detail::ImportedMaterial& source = m_source.materials[index];
        if (source.name)
            made->name = QString::fromStdString(*source.name);
        // White when the file gives no diffuse colour. If a diffuse texture loads, it replaces the
        // colour instead of being tinted by it.
        made->diffuse.contents = colorOf(source.diffuse.value_or(std::array<float, 3>{1.0f, 1.0f, 1.0f}));
        if (MaterialImagePtr image = texture(source.diffuseTexture)) {
            made->diffuse.contents = image;
            // Coordinates outside 0…1 tile the picture.
            made->diffuse.wrapS = made->diffuse.wrapT = MaterialProperty::WrapMode::repeat;
        }
        // Black emission adds nothing, so it is left unset.
        if (const auto& e = source.emissive; e && ((*e)[0] > 0 || (*e)[1] > 0 || (*e)[2] > 0))
            made->emission.contents = colorOf(*e);
        if (MaterialImagePtr image = texture(source.normalTexture))
            made->normal.contents = image;
        // `transparency` holds the opacity here: 0.3 in the file stays 0.3, and 1 means solid.
        // Values outside 0…1 are ignored and keep the default.
        if (source.opacity && *source.opacity >= 0.0f && *source.opacity < 1.0f)
            made->transparency = *source.opacity;
    }
    m_materials[index] = made;
    return made;
}

// `meshIndex` is used unchecked and relies on the decoded scene being consistent. A mesh without
// vertices or without primitives gives null, which addNodes() skips.
GeometryPtr Builder::geometry(unsigned meshIndex)
{
    // More than a shortcut: the mesh is emptied once built, so a second build would find no
    // vertices.
    if (auto known = m_geometries.find(meshIndex); known != m_geometries.end())
        return known->second;
    detail::ImportedMesh& mesh = m_source.meshes[meshIndex];
    GeometryPtr made;
    const std::int64_t count = std::int64_t(mesh.positions.size() / 3);
    if (count > 0) {
        made = std::make_shared<Geometry>();
        made->name = QString::fromStdString(mesh.name);
        made->sources.push_back(GeometrySource::fromFloats(Semantic::vertex, mesh.positions, 3));
        if (!mesh.normals.empty())
            made->sources.push_back(GeometrySource::fromFloats(Semantic::normal, mesh.normals, 3));
        for (const std::vector<float>& uv : mesh.texcoordSets)
            made->sources.push_back(GeometrySource::fromFloats(Semantic::texcoord, uv, 2));
        if (!mesh.colors.empty()) {
            // The plain formats store colours as sRGB; colour sources hold linear light.
            for (std::size_t i = 0; i < mesh.colors.size(); ++i)
                if (i % 4 != 3)
                    mesh.colors[i] = Color::srgbToLinear(mesh.colors[i]);
            made->sources.push_back(GeometrySource::fromFloats(Semantic::color, mesh.colors, 4));
        }
        using Type = GeometryElement::PrimitiveType;
        // Two-byte indices suffice up to 65,535 vertices, where the highest index is 65,534; from
        // 65,536 vertices on, four bytes are used.
        const int width = count > 0xFFFF ? 4 : 2;
        if (!mesh.triangles.empty())
            made->elements.push_back(GeometryElement::make(Type::triangles, mesh.triangles, width));
        if (!mesh.lines.empty())
            made->elements.push_back(GeometryElement::make(Type::line, mesh.lines, width));
        if (!mesh.points.empty())
            made->elements.push_back(GeometryElement::make(Type::point, mesh.points, width));
        // One material serves all the elements of the mesh, be they triangles, lines or points.
        made->materials.push_back(material(mesh.material));
        if (made->elements.empty())
            made = nullptr;
    }
    mesh = {}; // built once; its arrays are not needed again
    m_geometries[meshIndex] = made;
    return made;
}

// Uses an explicit stack instead of recursion, so a deeply nested file cannot exhaust the call
// stack. The imported root becomes a child of `rootParent` and does not replace it.
void Builder::addNodes(Node& rootParent)
{
    std::vector<std::pair<std::uint32_t, Node*>> pending{{0, &rootParent}};
    while (!pending.empty()) {
        const auto [index, parent] = pending.back();
        pending.pop_back();
        const detail::ImportedNode& source = m_source.nodes[index];
        NodePtr node = Node::make(QString::fromStdString(source.name));
        node->transform = detail::matrixFromRows(source.transform.data());
        std::vector<GeometryPtr> shown;
        // Meshes that gave no geometry are dropped first, so a node with one usable mesh out of
        // three still holds it directly.
        for (const std::uint32_t m : source.meshes)
            if (GeometryPtr made = geometry(m))
                shown.push_back(std::move(made));
        if (shown.size() == 1) {
            node->geometry = shown.front();
        } else {
            // A node holds one geometry, so several parts become children. They have no transform
            // of their own set and follow the node's.
            for (const GeometryPtr& part : shown) {
                NodePtr child = Node::make(part->name);
                child->geometry = part;
                node->addChild(std::move(child));
            }
        }
        // Taken before the move empties `node`; the parent then keeps the node alive for its
        // waiting children.
        Node* placed = node.get();
        parent->addChild(std::move(node));
        // Pushed last to first, because the stack pops from the end: children A, B, C are pushed
        // as C, B, A and attached as A, B, C.
        for (auto c = source.children.size(); c-- > 0;)
            pending.emplace_back(source.children[c], placed);
    }
}

} // namespace

namespace {

// The address space the parse in the child may take: half of the physical memory, at most 16 GiB.
std::uint64_t parseMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf() returns -1 when it cannot tell; the size then counts as 0, which leaves a limit of
    // 1 GiB.
    const std::uint64_t physical = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    // One GiB is added to the half: 8 GiB of memory allows 5 GiB, and the cap of 16 GiB is reached
    // at 30 GiB.
    return std::min<std::uint64_t>(physical / 2 + (std::uint64_t(1) << 30), std::uint64_t(16) << 30);
}

// The library's own failure text names its internals ("aiScene::mNumMeshes is 0"); the user
// reads what it means.
QString failureReason(const QString& libraryText, const QString& formatName)
{
    // Lowercasing lets "mNumMeshes is 0" match "nummeshes is 0". The tests run in order and the
    // first match decides; text that matches none falls through to the general reason.
    const QString text = libraryText.toLower();
    if (text.contains(QLatin1String("no suitable reader")) || text.contains(QLatin1String("unable to open")))
        return QStringLiteral("it isn't a model file Sculptory can open");
    if (text.contains(QLatin1String("nummeshes is 0")) || text.contains(QLatin1String("no faces"))
        || text.contains(QLatin1String("no meshes")) || text.contains(QLatin1String("empty")))
        return QStringLiteral("it holds no mesh that can be read");
    return QStringLiteral("its contents can't be read as %1").arg(formatName);
}

// "an OBJ model", "a 3MF model": the article goes by how the letters are spoken.
QString formatNameOf(const QFileInfo& info)
{
    const QString suffix = info.suffix().toUpper();
    if (suffix.isEmpty())
        return QStringLiteral("a model");
    // "OBJ" starts with a spoken vowel and gets "an"; "3MF" starts with a digit, which is not in
    // the list, and gets "a".
    const bool vowelSound = QStringLiteral("AEFHILMNORSX").contains(suffix.front());
    return (vowelSound ? QStringLiteral("an ") : QStringLiteral("a ")) + suffix + QStringLiteral(" model");
}

} // namespace

core::Result<Scene> read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return detail::unreadableModel(path, QStringLiteral("the file can't be opened"));
    // Textures are looked up relative to this folder, both by the child's parser and later by
    // Builder.
    const detail::ModelFolder folder(info.absolutePath());
    const std::string root = folder.path().toStdString();
    const std::string file = info.canonicalFilePath().toStdString();

    // The library has crashed, hung and exhausted memory on damaged files: it parses in a
    // child process, which hands back what it read (or the library's reason for failing).
    // The library is loaded here, before the fork: loading takes locks the child must not wait on.
    std::string loadFailure;
    const detail::ParseModel parse = detail::assimpParser(&loadFailure);
    if (!parse) {
        std::fprintf(stderr, "sculptory: the import library's plug-in could not be loaded: %s\n", loadFailure.c_str());
        return detail::unreadableModel(path, QStringLiteral("the part of Sculptory that reads %1s is missing; reinstall Sculptory")
                                                 .arg(info.suffix().toUpper()));
    }
    detail::IsolationLimits limits;
    limits.memoryBytes = parseMemoryLimit();
    // `root` and `file` are captured by reference, which works because the call has finished
    // before they go out of scope. The reply carries the encoded scene on success and the
    // library's message on failure.
    auto parsed = detail::runIsolatedWithReply(
        [&root, &file, parse](std::string& reply) { return parse(root.c_str(), file.c_str(), &reply); }, limits);
    switch (parsed.outcome) {
    case detail::IsolatedOutcome::succeeded: break;
    case detail::IsolatedOutcome::failed:
        return detail::unreadableModel(path, failureReason(QString::fromStdString(parsed.reply), formatNameOf(info)));
    case detail::IsolatedOutcome::crashed:
        return detail::unreadableModel(path, QStringLiteral("it is damaged; reading it made the import library fail"));
    case detail::IsolatedOutcome::timedOut:
        return detail::unreadableModel(path, QStringLiteral("reading it didn't finish in time; the file is probably damaged"));
    case detail::IsolatedOutcome::outOfMemory:
        return detail::unreadableModel(path, QStringLiteral("reading it would need more memory than this computer can give"));
    case detail::IsolatedOutcome::unavailable:
        return detail::unreadableModel(path, QStringLiteral("this computer is short of memory or processes to read it"));
    }

    // The reply comes from a process that was fed a possibly damaged file, so decoding can fail
    // even after a reported success.
    auto imported = detail::decode(parsed.reply);
    // Swapping with an empty string gives the buffer back before the scene is built, which clear()
    // would not promise. Nothing in `imported` may point into the reply.
    std::string().swap(parsed.reply);
    if (!imported)
        return detail::unreadableModel(path, QStringLiteral("its contents can't be read as %1").arg(formatNameOf(info)));
    Scene scene;
    Builder builder(*imported, folder);
    builder.addNodes(scene.rootNode());
    // 3MF is Z up by the format's own definition; the scene is Y up.
    if (info.suffix().toLower() == QLatin1String("3mf")) {
        // A turn of -90° about x takes (0, 0, 1) to (0, 1, 0). It is multiplied on the left so
        // that it acts after the child's own transform.
        const QMatrix4x4 turn = detail::rotationAbout(0, -90.0f);
        for (const NodePtr& child : scene.rootNode().children())
            child->transform = turn * child->transform;
    }
    // The finished scene still has to pass the size limits, so a successful parse can end in an
    // error here.
    return SceneLimits::checked(std::move(scene), path);
}

} // namespace sculptory::scene::AssimpReader
