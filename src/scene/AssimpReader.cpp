#include "scene/AssimpReader.h"

#include "scene/detail/ModelFolder.h"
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
// plain POSIX calls, so that it also serves the forked trial run (IsolatedRun.h).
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

Color colorOf(const aiColor3D& c)
{
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), 1.0f};
}

class Builder {
public:
    Builder(const aiScene& source, const detail::ModelFolder& folder) : m_source(source), m_folder(folder) {}

    void addNode(const aiNode& node, Node& parent);

private:
    MaterialImagePtr texture(const aiMaterial& material, aiTextureType type);
    MaterialPtr material(unsigned index);
    GeometryPtr geometry(unsigned meshIndex);

    const aiScene& m_source;
    const detail::ModelFolder& m_folder;
    std::map<unsigned, MaterialPtr> m_materials;
    std::map<unsigned, GeometryPtr> m_geometries;
    std::map<QString, MaterialImagePtr> m_images;
};

MaterialImagePtr Builder::texture(const aiMaterial& material, aiTextureType type)
{
    aiString path;
    if (material.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0)
        return nullptr;
    QString name = QString::fromUtf8(path.C_Str()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('*'))) { // a texture embedded in the file
        const int index = name.mid(1).toInt();
        if (index < 0 || unsigned(index) >= m_source.mNumTextures || m_source.mTextures[index]->mHeight != 0)
            return nullptr;
        const aiTexture& embedded = *m_source.mTextures[index];
        QByteArray bytes(reinterpret_cast<const char*>(embedded.pcData), qsizetype(embedded.mWidth));
        return MaterialImage::fromEncoded(std::move(bytes), QStringLiteral("texture_%1").arg(index));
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
    if (index < m_source.mNumMaterials) {
        const aiMaterial& source = *m_source.mMaterials[index];
        aiString name;
        if (source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
            made->name = QString::fromUtf8(name.C_Str());
        aiColor3D diffuse(1.0f, 1.0f, 1.0f);
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            made->diffuse.contents = colorOf(diffuse);
        if (MaterialImagePtr image = texture(source, aiTextureType_DIFFUSE)) {
            made->diffuse.contents = image;
            made->diffuse.wrapS = made->diffuse.wrapT = MaterialProperty::WrapMode::repeat;
        }
        aiColor3D emissive(0.0f, 0.0f, 0.0f);
        if (source.Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS && (emissive.r > 0 || emissive.g > 0 || emissive.b > 0))
            made->emission.contents = colorOf(emissive);
        if (MaterialImagePtr image = texture(source, aiTextureType_NORMALS))
            made->normal.contents = image;
        float opacity = 1.0f;
        if (source.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity >= 0.0f && opacity < 1.0f)
            made->transparency = opacity;
    }
    m_materials[index] = made;
    return made;
}

GeometryPtr Builder::geometry(unsigned meshIndex)
{
    if (auto known = m_geometries.find(meshIndex); known != m_geometries.end())
        return known->second;
    const aiMesh& mesh = *m_source.mMeshes[meshIndex];
    GeometryPtr made;
    if (mesh.mNumVertices > 0 && mesh.mVertices) {
        made = std::make_shared<Geometry>();
        made->name = QString::fromUtf8(mesh.mName.C_Str());
        const std::int64_t count = mesh.mNumVertices;
        // aiVector3D and aiColor4D are packed floats, so they copy as they are.
        made->sources.push_back(GeometrySource::fromFloats(Semantic::vertex, &mesh.mVertices[0].x, count, 3));
        if (mesh.mNormals)
            made->sources.push_back(GeometrySource::fromFloats(Semantic::normal, &mesh.mNormals[0].x, count, 3));
        for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[set]; ++set) {
            std::vector<float> uv(std::size_t(count) * 2);
            for (std::int64_t i = 0; i < count; ++i) {
                uv[2 * i] = mesh.mTextureCoords[set][i].x;
                uv[2 * i + 1] = 1.0f - mesh.mTextureCoords[set][i].y; // the library counts v from the bottom
            }
            made->sources.push_back(GeometrySource::fromFloats(Semantic::texcoord, uv, 2));
        }
        if (mesh.mColors[0]) {
            // The plain formats store colours as sRGB bytes; colour sources hold linear light.
            std::vector<float> rgba(std::size_t(count) * 4);
            for (std::int64_t i = 0; i < count; ++i) {
                const aiColor4D& c = mesh.mColors[0][i];
                rgba[4 * i] = Color::srgbToLinear(c.r);
                rgba[4 * i + 1] = Color::srgbToLinear(c.g);
                rgba[4 * i + 2] = Color::srgbToLinear(c.b);
                rgba[4 * i + 3] = c.a;
            }
            made->sources.push_back(GeometrySource::fromFloats(Semantic::color, rgba, 4));
        }

        std::vector<std::uint32_t> triangles, lines, points;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            const bool inside = std::all_of(face.mIndices, face.mIndices + face.mNumIndices,
                                            [count](unsigned i) { return std::int64_t(i) < count; });
            if (!inside)
                continue;
            auto& list = face.mNumIndices == 3 ? triangles : face.mNumIndices == 2 ? lines : points;
            if (face.mNumIndices <= 3)
                list.insert(list.end(), face.mIndices, face.mIndices + face.mNumIndices);
        }
        using Type = GeometryElement::PrimitiveType;
        if (!triangles.empty())
            made->elements.push_back(GeometryElement::make(Type::triangles, triangles, count > 0xFFFF ? 4 : 2));
        if (!lines.empty())
            made->elements.push_back(GeometryElement::make(Type::line, lines, count > 0xFFFF ? 4 : 2));
        if (!points.empty())
            made->elements.push_back(GeometryElement::make(Type::point, points, count > 0xFFFF ? 4 : 2));
        made->materials.push_back(material(mesh.mMaterialIndex));
        if (made->elements.empty())
            made = nullptr;
    }
    m_geometries[meshIndex] = made;
    return made;
}

void Builder::addNode(const aiNode& root, Node& rootParent)
{
    std::vector<std::pair<const aiNode*, Node*>> pending{{&root, &rootParent}};
    while (!pending.empty()) {
        const auto [source, parent] = pending.back();
        pending.pop_back();
        NodePtr node = Node::make(QString::fromUtf8(source->mName.C_Str()));
        node->transform = QMatrix4x4(&source->mTransformation.a1); // rows first, as Qt reads them
        std::vector<GeometryPtr> shown;
        for (unsigned m = 0; m < source->mNumMeshes; ++m)
            if (source->mMeshes[m] < m_source.mNumMeshes)
                if (GeometryPtr made = geometry(source->mMeshes[m]))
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
        for (unsigned c = source->mNumChildren; c-- > 0;)
            pending.emplace_back(source->mChildren[c], placed);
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

// The address space the trial parse may take: half of the physical memory, at most 16 GiB.
std::uint64_t trialMemoryLimit()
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

    // The library has crashed, hung and exhausted memory on damaged files: a trial parse in
    // a child process must end well before the parse that builds the scene runs here.
    // The importer is made once, before the fork: making one costs more than a small parse.
    Assimp::Importer importer;
    importer.SetIOHandler(new FolderFileSystem(root)); // the importer owns it
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    detail::IsolationLimits limits;
    limits.memoryBytes = trialMemoryLimit();
    const auto trial = detail::runIsolated([&importer, &file]() { return parseWith(importer, file) != nullptr; }, limits);
    switch (trial) {
    case detail::IsolatedOutcome::succeeded:
    case detail::IsolatedOutcome::failed: break; // the parse ends; run it here for its result
    case detail::IsolatedOutcome::crashed:
        return detail::unreadableModel(path, QStringLiteral("it is damaged; reading it made the import library fail"));
    case detail::IsolatedOutcome::timedOut:
        return detail::unreadableModel(path, QStringLiteral("reading it didn't finish in time; the file is probably damaged"));
    case detail::IsolatedOutcome::outOfMemory:
        return detail::unreadableModel(path, QStringLiteral("reading it would need more memory than this computer can give"));
    case detail::IsolatedOutcome::unavailable:
        return detail::unreadableModel(path, QStringLiteral("this computer is short of memory or processes to read it"));
    }

    const aiScene* source = parseWith(importer, file);
    if (!source)
        return detail::unreadableModel(path, failureReason(QString::fromUtf8(importer.GetErrorString()), formatNameOf(info)));
    Scene scene;
    Builder builder(*source, folder);
    builder.addNode(*source->mRootNode, scene.rootNode());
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
