#include "scene/AssimpReader.h"

#include "scene/detail/ModelFolder.h"
#include "scene/detail/ReadErrors.h"

#include <QFileInfo>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <map>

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
// (material libraries and textures named by the file included).
class FolderFileSystem : public Assimp::IOSystem {
public:
    explicit FolderFileSystem(const detail::ModelFolder& folder) : m_folder(folder) {}

    bool Exists(const char* path) const override { return m_folder.contains(QString::fromUtf8(path)); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'))
            return nullptr;
        auto bytes = m_folder.read(QString::fromUtf8(path));
        return bytes ? new MemoryStream(std::move(*bytes)) : nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    const detail::ModelFolder& m_folder;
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

core::Result<Scene> read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return detail::unreadableModel(path, QStringLiteral("the file can't be opened"));
    const detail::ModelFolder folder(info.absolutePath());
    Assimp::Importer importer;
    importer.SetIOHandler(new FolderFileSystem(folder)); // the importer owns it
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* source = importer.ReadFile(info.canonicalFilePath().toStdString(),
                                              aiProcess_Triangulate | aiProcess_JoinIdenticalVertices
                                                  | aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    if (!source || !source->mRootNode || (source->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        const QString why = QString::fromUtf8(importer.GetErrorString()).trimmed();
        return detail::unreadableModel(
            path, why.isEmpty() ? QStringLiteral("it isn't a model file Sculptory can open")
                                : QStringLiteral("it isn't a model file Sculptory can open (%1)").arg(why));
    }
    Scene scene;
    Builder builder(*source, folder);
    builder.addNode(*source->mRootNode, scene.rootNode());
    return scene;
}

} // namespace sculptory::scene::AssimpReader
