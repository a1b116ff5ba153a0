// The import library's side of reading a model (see scene/detail/AssimpParser.h): a plug-in
// that the program loads the first time it reads a format only the library knows, and calls
// in the forked child that isolates the parse. Plain library code and POSIX calls only.

#include "scene/detail/AssimpParser.h"
#include "scene/detail/ImportedScene.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::scene::detail {

namespace {

// A file held in memory, handed to the import library.
class MemoryStream : public Assimp::IOStream {
public:
    explicit MemoryStream(std::vector<char> bytes) : m_bytes(std::move(bytes)) {}

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0)
            return 0;
        const size_t available = (size_t(m_bytes.size()) - m_position) / size;
        const size_t taken = std::min(count, available);
        std::memcpy(buffer, m_bytes.data() + m_position, taken * size);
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
    std::vector<char> m_bytes;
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
        std::vector<char> bytes;
        if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (std::int64_t(1) << 31)) {
            bytes.resize(std::size_t(info.st_size));
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t got = ::read(descriptor, bytes.data() + done, std::size_t(bytes.size() - done));
                if (got <= 0)
                    break;
                done += got;
            }
            bytes.resize(done);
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

    ImportedScene take()
    {
        ImportedScene scene;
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
            ImportedNode& node = scene.nodes.emplace_back();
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
    static ImportedMesh mesh(const aiMesh& source)
    {
        ImportedMesh made;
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

    static ImportedMaterial material(const aiMaterial& source)
    {
        ImportedMaterial made;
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

} // namespace

} // namespace sculptory::scene::detail

extern "C" __attribute__((visibility("default"))) bool sculptoryParseModel(const char* root, const char* file, std::string* reply)
{
    using namespace sculptory::scene::detail;
    Assimp::Importer importer;
    importer.SetIOHandler(new FolderFileSystem(root)); // the importer owns it
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* source = parseWith(importer, file);
    if (!source) {
        *reply = importer.GetErrorString();
        return false;
    }
    *reply = encode(Importer(*source).take());
    return true;
}
