#include "scene/AssimpReader.h"

#include "scene/detail/ModelFolder.h"
#include "scene/detail/ImportedScene.h"
#include "scene/detail/IsolatedRun.h"
#include "scene/detail/ReadErrors.h"

#include <QFileInfo>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::scene::AssimpReader {

namespace {

using Semantic = GeometrySource::Semantic;

// A file held in memory, handed to the import library.
class MemoryStream : public Assimp::IOStream {
public:
    explicit MemoryStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0)
            return 0;
        const size_t available = (size_t(m_bytes.size()) - m_position) / size;
        const size_t taken = std::min(count, available);
        std::memcpy(buffer, m_bytes.constData() + m_position, taken * size);
        m_position += taken * size;
        return taken;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        size_t target = offset;
        if (origin == aiOrigin_CUR)
            target = m_position + offset;
        else if (origin == aiOrigin_END)
            target = size_t(m_bytes.size()) - offset;
        if (target > size_t(m_bytes.size()))
            return aiReturn_FAILURE;
        m_position = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return m_position; }
    size_t FileSize() const override { return size_t(m_bytes.size()); }
    void Flush() override {}

private:
    QByteArray m_bytes;
    size_t m_position = 0;
};

// The import library's only way to files: read-only, and only inside the model's folder
// (material libraries named by the file included), once every link is resolved. It uses
// plain POSIX calls, as the forked parse needs (IsolatedRun.h).
class FolderFileSystem : public Assimp::IOSystem {
public:
    explicit FolderFileSystem(std::string canonicalRoot) : m_root(std::move(canonicalRoot)) {}

    bool Exists(const char* path) const override { return !resolved(path).empty(); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'))
            return nullptr;
        const std::string file = resolved(path);
        if (file.empty())
            return nullptr;
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return nullptr;
        struct stat info {};
        QByteArray bytes;
        if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (qint64(1) << 31)) {
            bytes.resize(qsizetype(info.st_size));
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t got = ::read(descriptor, bytes.data() + done, std::size_t(bytes.size() - done));
                if (got <= 0)
                    break;
                done += got;
            }
            bytes.truncate(done);
        }
        ::close(descriptor);
        return new MemoryStream(std::move(bytes));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    // The canonical path of a regular file inside the root, or empty.
    std::string resolved(const char* path) const
    {
        if (!path || !*path || m_root.empty())
            return {};
        const std::string joined = path[0] == '/' ? std::string(path) : m_root + "/" + path;
        char buffer[PATH_MAX];
        if (!realpath(joined.c_str(), buffer))
            return {};
        const std::string file(buffer);
        struct stat info {};
        if (file.size() <= m_root.size() + 1 || file.compare(0, m_root.size() + 1, m_root + "/") != 0
            || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return {};
        return file;
    }

    std::string m_root;
};

// What the scene takes from the library's scene, copied out of it (see ImportedScene.h).
// Runs in the forked child: plain library code only.
class Importer {
public:
    explicit Importer(const aiScene& source) : m_source(source) {}

    detail::ImportedScene take()
    {
        detail::ImportedScene scene;
        for (unsigned m = 0; m < m_source.mNumMeshes; ++m)
            scene.meshes.push_back(mesh(*m_source.mMeshes[m]));
        for (unsigned m = 0; m < m_source.mNumMaterials; ++m)
            scene.materials.push_back(material(*m_source.mMaterials[m]));
        for (unsigned t = 0; t < m_source.mNumTextures; ++t) {
            const aiTexture& texture = *m_source.mTextures[t];
            // Only encoded images (PNG, JPEG) are kept; raw pixel arrays are left out.
            scene.embeddedTextures.push_back(texture.mHeight == 0 ? std::string(reinterpret_cast<const char*>(texture.pcData), texture.mWidth)
                                                                  : std::string());
        }
        // Nodes in depth-first order, so that children always come after their parent.
        std::vector<std::pair<const aiNode*, std::size_t>> pending{{m_source.mRootNode, 0}};
        while (!pending.empty()) {
            const auto [source, parent] = pending.back();
            pending.pop_back();
            const std::size_t index = scene.nodes.size();
            if (index > 0)
                scene.nodes[parent].children.push_back(std::uint32_t(index));
            detail::ImportedNode& node = scene.nodes.emplace_back();
            node.name = source->mName.C_Str();
            std::memcpy(node.transform.data(), &source->mTransformation.a1, sizeof node.transform);
            for (unsigned m = 0; m < source->mNumMeshes; ++m)
                if (source->mMeshes[m] < m_source.mNumMeshes)
                    node.meshes.push_back(source->mMeshes[m]);
            for (unsigned c = source->mNumChildren; c-- > 0;)
                pending.emplace_back(source->mChildren[c], index);
        }
        return scene;
    }

private:
    static detail::ImportedMesh mesh(const aiMesh& source)
    {
        detail::ImportedMesh made;
        made.name = source.mName.C_Str();
        made.material = source.mMaterialIndex;
        if (source.mNumVertices == 0 || !source.mVertices)
            return made;
        const std::size_t count = source.mNumVertices;
        // aiVector3D and aiColor4D are packed floats, so they copy as they are.
        made.positions.assign(&source.mVertices[0].x, &source.mVertices[0].x + 3 * count);
        if (source.mNormals)
            made.normals.assign(&source.mNormals[0].x, &source.mNormals[0].x + 3 * count);
        for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS && source.mTextureCoords[set]; ++set) {
            std::vector<float>& uv = made.texcoordSets.emplace_back(count * 2);
            for (std::size_t i = 0; i < count; ++i) {
                uv[2 * i] = source.mTextureCoords[set][i].x;
                uv[2 * i + 1] = 1.0f - source.mTextureCoords[set][i].y; // the library counts v from the bottom
            }
        }
        if (source.mColors[0])
            made.colors.assign(&source.mColors[0][0].r, &source.mColors[0][0].r + 4 * count);
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace& face = source.mFaces[f];
            const bool inside = std::all_of(face.mIndices, face.mIndices + face.mNumIndices,
                                            [count](unsigned i) { return std::size_t(i) < count; });
            if (!inside || face.mNumIndices == 0 || face.mNumIndices > 3)
                continue;
            auto& list = face.mNumIndices == 3 ? made.triangles : face.mNumIndices == 2 ? made.lines : made.points;
            list.insert(list.end(), face.mIndices, face.mIndices + face.mNumIndices);
        }
        return made;
    }

    static detail::ImportedMaterial material(const aiMaterial& source)
    {
        detail::ImportedMaterial made;
        aiString name;
        if (source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
            made.name = name.C_Str();
        aiColor3D colour;
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS)
            made.diffuse = std::array<float, 3>{colour.r, colour.g, colour.b};
        if (source.Get(AI_MATKEY_COLOR_EMISSIVE, colour) == AI_SUCCESS)
            made.emissive = std::array<float, 3>{colour.r, colour.g, colour.b};
        float opacity = 1.0f;
        if (source.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS)
            made.opacity = opacity;
        aiString path;
        if (source.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS)
            made.diffuseTexture = path.C_Str();
        if (source.GetTexture(aiTextureType_NORMALS, 0, &path) == AI_SUCCESS)
            made.normalTexture = path.C_Str();
        return made;
    }

    const aiScene& m_source;
};

Color colorOf(const std::array<float, 3>& c)
{
    return {std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f), std::clamp(c[2], 0.0f, 1.0f), 1.0f};
}

// The scene from what the child imported; every index in it has been checked.
class Builder {
public:
    Builder(detail::ImportedScene& source, const detail::ModelFolder& folder) : m_source(source), m_folder(folder) {}

    void addNodes(Node& rootParent);

private:
    MaterialImagePtr texture(const std::string& reference);
    MaterialPtr material(unsigned index);
    GeometryPtr geometry(unsigned meshIndex);

    detail::ImportedScene& m_source;
    const detail::ModelFolder& m_folder;
    std::map<unsigned, MaterialPtr> m_materials;
    std::map<unsigned, GeometryPtr> m_geometries;
    std::map<QString, MaterialImagePtr> m_images;
};

MaterialImagePtr Builder::texture(const std::string& reference)
{
    if (reference.empty())
        return nullptr;
    QString name = QString::fromStdString(reference).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('*'))) { // a texture embedded in the file
        bool number = false;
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
        made->diffuse.contents = colorOf(source.diffuse.value_or(std::array<float, 3>{1.0f, 1.0f, 1.0f}));
        if (MaterialImagePtr image = texture(source.diffuseTexture)) {
            made->diffuse.contents = image;
            made->diffuse.wrapS = made->diffuse.wrapT = MaterialProperty::WrapMode::repeat;
        }
        if (const auto& e = source.emissive; e && ((*e)[0] > 0 || (*e)[1] > 0 || (*e)[2] > 0))
            made->emission.contents = colorOf(*e);
        if (MaterialImagePtr image = texture(source.normalTexture))
            made->normal.contents = image;
        if (source.opacity && *source.opacity >= 0.0f && *source.opacity < 1.0f)
            made->transparency = *source.opacity;
    }
    m_materials[index] = made;
    return made;
}

GeometryPtr Builder::geometry(unsigned meshIndex)
{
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
        const int width = count > 0xFFFF ? 4 : 2;
        if (!mesh.triangles.empty())
            made->elements.push_back(GeometryElement::make(Type::triangles, mesh.triangles, width));
        if (!mesh.lines.empty())
            made->elements.push_back(GeometryElement::make(Type::line, mesh.lines, width));
        if (!mesh.points.empty())
            made->elements.push_back(GeometryElement::make(Type::point, mesh.points, width));
        made->materials.push_back(material(mesh.material));
        if (made->elements.empty())
            made = nullptr;
    }
    mesh = {}; // built once; its arrays are not needed again
    m_geometries[meshIndex] = made;
    return made;
}

void Builder::addNodes(Node& rootParent)
{
    std::vector<std::pair<std::uint32_t, Node*>> pending{{0, &rootParent}};
    while (!pending.empty()) {
        const auto [index, parent] = pending.back();
        pending.pop_back();
        const detail::ImportedNode& source = m_source.nodes[index];
        NodePtr node = Node::make(QString::fromStdString(source.name));
        node->transform = QMatrix4x4(source.transform.data()); // rows first, as Qt reads them
        std::vector<GeometryPtr> shown;
        for (const std::uint32_t m : source.meshes)
            if (GeometryPtr made = geometry(m))
                shown.push_back(std::move(made));
        if (shown.size() == 1) {
            node->geometry = shown.front();
        } else {
            for (const GeometryPtr& part : shown) {
                NodePtr child = Node::make(part->name);
                child->geometry = part;
                node->addChild(std::move(child));
            }
        }
        Node* placed = node.get();
        parent->addChild(std::move(node));
        for (auto c = source.children.size(); c-- > 0;)
            pending.emplace_back(source.children[c], placed);
    }
}

} // namespace

namespace {

constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType
                                  | aiProcess_ValidateDataStructure;

// One parse by the import library, with the file system above set up beforehand.
const aiScene* parseWith(Assimp::Importer& importer, const std::string& file)
{
    const aiScene* source = importer.ReadFile(file, kImportSteps);
    if (!source || !source->mRootNode || (source->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
        return nullptr;
    return source;
}

// The address space the parse in the child may take: half of the physical memory, at most 16 GiB.
std::uint64_t parseMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t physical = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return std::min<std::uint64_t>(physical / 2 + (std::uint64_t(1) << 30), std::uint64_t(16) << 30);
}

// The library's own failure text names its internals ("aiScene::mNumMeshes is 0"); the user
// reads what it means.
QString failureReason(const QString& libraryText, const QString& formatName)
{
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
    const bool vowelSound = QStringLiteral("AEFHILMNORSX").contains(suffix.front());
    return (vowelSound ? QStringLiteral("an ") : QStringLiteral("a ")) + suffix + QStringLiteral(" model");
}

} // namespace

core::Result<Scene> read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return detail::unreadableModel(path, QStringLiteral("the file can't be opened"));
    const detail::ModelFolder folder(info.absolutePath());
    const std::string root = folder.path().toStdString();
    const std::string file = info.canonicalFilePath().toStdString();

    // The library has crashed, hung and exhausted memory on damaged files: it parses in a
    // child process, which hands back what it read (or the library's reason for failing).
    detail::IsolationLimits limits;
    limits.memoryBytes = parseMemoryLimit();
    auto parsed = detail::runIsolatedWithReply(
        [&root, &file](std::string& reply) {
            Assimp::Importer importer;
            importer.SetIOHandler(new FolderFileSystem(root)); // the importer owns it
            importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
            const aiScene* source = parseWith(importer, file);
            if (!source) {
                reply = importer.GetErrorString();
                return false;
            }
            reply = detail::encode(Importer(*source).take());
            return true;
        },
        limits);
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

    auto imported = detail::decode(parsed.reply);
    std::string().swap(parsed.reply);
    if (!imported)
        return detail::unreadableModel(path, QStringLiteral("its contents can't be read as %1").arg(formatNameOf(info)));
    Scene scene;
    Builder builder(*imported, folder);
    builder.addNodes(scene.rootNode());
    // 3MF is Z up by the format's own definition; the scene is Y up.
    if (info.suffix().toLower() == QLatin1String("3mf")) {
        QMatrix4x4 turn;
        turn.rotate(-90.0f, 1.0f, 0.0f, 0.0f);
        for (const NodePtr& child : scene.rootNode().children())
            child->transform = turn * child->transform;
    }
    return scene;
}

} // namespace sculptory::scene::AssimpReader
