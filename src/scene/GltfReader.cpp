/*
 * Reads a .gltf or .glb file into a Scene. read() maps the file and lets tinygltf parse it, with
 * callbacks that keep images encoded and fetch files only from the model's folder. It then checks
 * version and extensions, unpacks meshopt views and has one Builder walk the chosen scene from its
 * roots. The Builder makes geometry, materials and images when a node first needs them and caches
 * them by document index. Parts that can't be read are left out; the first reason recorded for a
 * mesh becomes the error only if no geometry is left.
 */
#include "scene/GltfReader.h"

#include "core/PathSafety.h"
#include "scene/SceneLimits.h"
#include "scene/detail/GltfAccessor.h"
#include "scene/detail/GltfCompression.h"
#include "scene/detail/ReadErrors.h"
#include "scene/detail/Transforms.h"
#include "scene/detail/ModelFolder.h"

#include <QDebug>
#include <QFileInfo>
#include <QtMath>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace sculptory::scene::GltfReader {

namespace {

using detail::GltfAccessor::readFloats;
using detail::GltfAccessor::readIndices;
using Semantic = GeometrySource::Semantic;
using PrimitiveType = GeometryElement::PrimitiveType;

// Keeps an image's encoded bytes instead of decoding them: textures are decoded when (and
// if) a consumer needs their pixels, and writers can store the original file.
constexpr const char* kImageOutside = "sculptory: image outside its buffer";
// Both texts double as markers: the callbacks put them into the parser's error string, and
// parseFailure searches for them there to choose its wording.
constexpr const char* kFileOutside = "sculptory: file not readable inside the model's folder";

// The parser hands an image stored in a buffer view over without checking that the view
// lies inside its buffer; it is checked here, before a single byte is copied.
bool keepEncodedImage(tinygltf::Image* image, const int, std::string* error, std::string*, int, int,
                      const unsigned char* bytes, int size, void* modelPointer)
{
    // A negative number means the image did not come from a buffer view, so there is no range to
    // check. The model arrives through the user pointer set in read(), because the image itself
    // carries only the number of its view.
    if (image->bufferView >= 0) {
        const auto* model = static_cast<const tinygltf::Model*>(modelPointer);
        if (!detail::GltfCompression::viewBytes(*model, image->bufferView) || size < 0) {
            *error = kImageOutside;
            return false;
        }
    }
    image->image.assign(bytes, bytes + size);
    // Tells tinygltf's users that `image` holds encoded bytes, not pixels. Builder::image passes
    // them on in that form.
    image->as_is = true;
    return true;
}

// File access for buffers and images a JSON document references: only files inside the
// model's own folder are read.
bool fileExists(const std::string& path, void* folder)
{
    // `folder` is the ModelFolder that read() registers with the callbacks; the cast must match
    // that type exactly, as nothing checks it.
    const auto* root = static_cast<const detail::ModelFolder*>(folder);
    return root->contains(QString::fromStdString(path));
}

std::string expandFilePath(const std::string& path, void*)
{
    return path; // no shell-style expansion of names that come from the file
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* folder)
{
    const auto* root = static_cast<const detail::ModelFolder*>(folder);
    const auto bytes = root->read(QString::fromStdString(path));
    if (!bytes) {
        *error = kFileOutside;
        // Returning false makes the parser give up on the file, and the marker in `error` later
        // tells the user that a file was missing or out of bounds.
        return false;
    }
    out->assign(bytes->begin(), bytes->end());
    return true;
}

// Fills the write slot of the callback set. Reading never stores anything, so it refuses.
bool writeWholeFile(std::string* error, const std::string&, const std::vector<unsigned char>&, void*)
{
    *error = "writing is not supported";
    return false;
}

// The fallback replaces the whole colour when fewer than three numbers are given. Three numbers
// are a complete colour with alpha 1, so (0.5, 0.5, 0.5) is opaque grey.
Color linearColor(const std::vector<double>& factor, Color fallback)
{
    if (factor.size() < 3)
        return fallback;
    return Color::fromLinear(float(factor[0]), float(factor[1]), float(factor[2]),
                             factor.size() >= 4 ? float(factor[3]) : 1.0f);
}

MaterialProperty::WrapMode wrapMode(int glMode)
{
    switch (glMode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return MaterialProperty::WrapMode::clamp;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return MaterialProperty::WrapMode::mirror;
    // Repeat is glTF's default, and a mode that isn't known ends here too.
    default: return MaterialProperty::WrapMode::repeat;
    }
}

// A value of the wrong kind counts as missing: an "emissiveStrength" written as a string gives the
// fallback, not zero.
double numberOr(const tinygltf::Value& object, const char* key, double fallback)
{
    if (!object.IsObject() || !object.Has(key) || !object.Get(key).IsNumber())
        return fallback;
    return object.Get(key).GetNumberAsDouble();
}

// Places a texture by the offset, rotation and scale a texture's KHR_texture_transform
// gives: uv' = T(offset) · R(rotation) · S(scale) · uv, with its own texture-coordinate set.
void applyTextureTransform(MaterialProperty& property, const tinygltf::ExtensionMap& extensions)
{
    // Must run after setTexture, which decides whether the property holds an image and sets the
    // channel that this may replace.
    const auto found = extensions.find("KHR_texture_transform");
    if (found == extensions.end() || !property.isImage())
        return;
    const tinygltf::Value& transform = found->second;
    // Each number falls back alone, but only if the array has at least two entries: a scale of [2,
    // "x"] gives 2 and 1, and a scale of [2] gives 1 and 1.
    auto pair = [&](const char* key, double fallback, int index) {
        if (!transform.Has(key) || !transform.Get(key).IsArray() || transform.Get(key).ArrayLen() < 2)
            return fallback;
        const tinygltf::Value& item = transform.Get(key).Get(index);
        return item.IsNumber() ? item.GetNumberAsDouble() : fallback;
    };
    const float rotation = float(numberOr(transform, "rotation", 0.0));
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    const float sx = float(pair("scale", 1.0, 0));
    const float sy = float(pair("scale", 1.0, 1));
    // The values are listed row by row, with the offset in the last column so that it is added
    // after scaling and rotating. With scale (2, 3), no rotation and offset (0.5, 0), the
    // coordinate (0.25, 0.5) becomes (1, 1.5).
    property.contentsTransform = QMatrix4x4(c * sx, s * sy, 0, float(pair("offset", 0.0, 0)),
                                            -s * sx, c * sy, 0, float(pair("offset", 0.0, 1)),
                                            0, 0, 1, 0,
                                            0, 0, 0, 1);
    // The set named here takes precedence over the one the texture reference gave. A negative
    // number becomes 0.
    if (transform.Has("texCoord"))
        if (const std::optional<int> set = detail::intOf(transform.Get("texCoord")))
            property.mappingChannel = std::max(*set, 0);
}

// Builds scene objects from one parsed document, sharing what the document shares: a
// mesh used by several nodes becomes one geometry, a material or image used twice one
// object.
class Builder {
public:
    // Only a reference is kept, so the model must outlive the Builder and must not change while it
    // works.
    explicit Builder(const tinygltf::Model& model) : m_model(model) {}

    void addNodeTree(int rootIndex, Node& parent);

    // Why the first primitive that could not be read was left out (empty when all were read).
    const QString& firstFailure() const { return m_firstFailure; }

private:
    MaterialImagePtr image(int textureIndex);
    void setTexture(MaterialProperty& property, int textureIndex, int texCoord);
    MaterialPtr material(int index);
    std::vector<NodePtr> meshNodes(int meshIndex);
    GeometryPtr geometry(const tinygltf::Mesh& mesh, const std::vector<int>& primitiveIndices);
    GeometryPtr dracoGeometry(const tinygltf::Mesh& mesh, const tinygltf::Primitive& primitive);
    std::optional<GeometryElement> element(const tinygltf::Primitive& primitive, const std::vector<bool>& usable);
    std::optional<GeometryElement> elementFrom(std::vector<std::uint32_t> indices, int width, int mode,
                                              const std::vector<bool>& usable);
    // Only the first reason is kept, because the message for the user has room for one. Later
    // failures are dropped without a trace.
    void fail(const QString& reason)
    {
        if (m_firstFailure.isEmpty())
            m_firstFailure = reason;
    }
    NodePtr makeNode(const tinygltf::Node& source);

    const tinygltf::Model& m_model;
    // Keys are indices in the document. An image that could not be made is stored as null, and a
    // mesh that gave nothing as an empty list, so neither is attempted twice.
    std::map<int, MaterialImagePtr> m_images;
    std::map<int, MaterialPtr> m_materials;
    std::map<int, std::vector<GeometryPtr>> m_geometries;
    MaterialPtr m_defaultMaterial;
    // Shared by the trees of all roots, so a node reached from one root is not placed again under
    // another.
    std::set<int> m_placedNodes;
    QString m_firstFailure;
};

// Which vertices a triangle may use: those whose position is a finite number.
std::vector<bool> finitePositions(const QByteArray& positions)
{
    const auto* values = reinterpret_cast<const float*>(positions.constData());
    // A position is three floats, 12 bytes, so 36 bytes give three flags. The size of this list is
    // also the vertex count that elementFrom tests indices against.
    std::vector<bool> usable(std::size_t(positions.size()) / 12);
    for (std::size_t i = 0; i < usable.size(); ++i)
        usable[i] = std::isfinite(values[3 * i]) && std::isfinite(values[3 * i + 1]) && std::isfinite(values[3 * i + 2]);
    return usable;
}

MaterialImagePtr Builder::image(int textureIndex)
{
    if (textureIndex < 0 || std::size_t(textureIndex) >= m_model.textures.size())
        return nullptr;
    // A texture only pairs an image with a sampler. The cache goes by image, so two textures that
    // differ in their sampler still share one object; setTexture reads the sampler separately.
    const int imageIndex = m_model.textures[textureIndex].source;
    if (imageIndex < 0 || std::size_t(imageIndex) >= m_model.images.size())
        return nullptr;
    if (auto known = m_images.find(imageIndex); known != m_images.end())
        return known->second;
    const tinygltf::Image& source = m_model.images[imageIndex];
    MaterialImagePtr made;
    if (!source.image.empty()) {
        QString name = QString::fromStdString(source.name);
        // The image's own name comes first, then the file name from its URI ("maps/wood.png" gives
        // "wood.png"), then one made from its number. A data URI is passed over because it
        // contains the image itself, not a name.
        if (name.isEmpty() && !source.uri.empty() && source.uri.rfind("data:", 0) != 0)
            name = QFileInfo(QString::fromStdString(source.uri)).fileName();
        if (name.isEmpty())
            name = QStringLiteral("texture_%1").arg(imageIndex);
        // This constructor copies the bytes, so the image does not depend on the parsed model,
        // which is gone once read() returns.
        QByteArray bytes(reinterpret_cast<const char*>(source.image.data()), qsizetype(source.image.size()));
        made = MaterialImage::fromEncoded(std::move(bytes), name);
    }
    m_images[imageIndex] = made;
    return made;
}

void Builder::setTexture(MaterialProperty& property, int textureIndex, int texCoord)
{
    // Without an image the property is left as it was. Callers rely on this: they ask isImage()
    // afterwards to choose between the texture and a plain factor.
    MaterialImagePtr texture = image(textureIndex);
    if (!texture)
        return;
    property.contents = texture;
    property.mappingChannel = std::max(texCoord, 0);
    // The texture index needs no further check, because image() returns null for one out of range.
    const int samplerIndex = m_model.textures[textureIndex].sampler;
    if (samplerIndex >= 0 && std::size_t(samplerIndex) < m_model.samplers.size()) {
        property.wrapS = wrapMode(m_model.samplers[samplerIndex].wrapS);
        property.wrapT = wrapMode(m_model.samplers[samplerIndex].wrapT);
    } else {
        property.wrapS = property.wrapT = MaterialProperty::WrapMode::repeat;
    }
}

MaterialPtr Builder::material(int index)
{
    // A primitive without a material arrives here as -1. It and any number past the end get one
    // default object, made on first use and shared from then on.
    if (index < 0 || std::size_t(index) >= m_model.materials.size()) {
        if (!m_defaultMaterial) {
            // glTF's default material: white, fully metallic and rough.
            m_defaultMaterial = std::make_shared<Material>();
            m_defaultMaterial->metalness.contents = 1.0f;
        }
        return m_defaultMaterial;
    }
    if (auto known = m_materials.find(index); known != m_materials.end())
        return known->second;

    const tinygltf::Material& source = m_model.materials[index];
    const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
    auto made = std::make_shared<Material>();
    made->name = QString::fromStdString(source.name);

    const Color baseFactor = linearColor(pbr.baseColorFactor, Color::white());
    setTexture(made->diffuse, pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord);
    applyTextureTransform(made->diffuse, pbr.baseColorTexture.extensions);
    // Without a texture the factor is the colour itself. With one it becomes a tint, which is set
    // only when it isn't white, since multiplying by white changes nothing.
    if (!made->diffuse.isImage())
        made->diffuse.contents = baseFactor;
    else if (baseFactor != Color::white())
        made->multiply.contents = baseFactor;

    // Roughness sits in the green channel and metalness in the blue one of one image; the
    // factors scale what the image gives.
    setTexture(made->metalness, pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord);
    // The same texture index goes to both properties, and the cache in image() makes them share
    // one object.
    setTexture(made->roughness, pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord);
    applyTextureTransform(made->metalness, pbr.metallicRoughnessTexture.extensions);
    applyTextureTransform(made->roughness, pbr.metallicRoughnessTexture.extensions);
    // One test is enough for both, since metalness and roughness were given the same texture and
    // so either both have an image or neither has.
    if (made->metalness.isImage()) {
        made->metalness.textureComponents = MaterialProperty::TextureComponents::blue;
        made->metalness.intensity = float(pbr.metallicFactor);
        made->roughness.textureComponents = MaterialProperty::TextureComponents::green;
        made->roughness.intensity = float(pbr.roughnessFactor);
    } else {
        made->metalness.contents = float(pbr.metallicFactor);
        made->roughness.contents = float(pbr.roughnessFactor);
    }

    setTexture(made->normal, source.normalTexture.index, source.normalTexture.texCoord);
    applyTextureTransform(made->normal, source.normalTexture.extensions);
    made->normal.intensity = float(source.normalTexture.scale);
    setTexture(made->ambientOcclusion, source.occlusionTexture.index, source.occlusionTexture.texCoord);
    applyTextureTransform(made->ambientOcclusion, source.occlusionTexture.extensions);
    // glTF keeps occlusion in the red channel, so it can share an image with roughness in green
    // and metalness in blue.
    made->ambientOcclusion.textureComponents = MaterialProperty::TextureComponents::red;
    made->ambientOcclusion.intensity = float(source.occlusionTexture.strength);

    const std::vector<double>& emissive = source.emissiveFactor;
    const bool glows = emissive.size() >= 3 && (emissive[0] > 0.0 || emissive[1] > 0.0 || emissive[2] > 0.0);
    setTexture(made->emission, source.emissiveTexture.index, source.emissiveTexture.texCoord);
    // With an image, only the largest of the three factors is kept, as the strength: (0.2, 0.5,
    // 0.1) gives 0.5, and an emissive strength of 4 then raises it to 2. A black factor gives 0,
    // as glTF multiplies the texture by it and nothing would glow.
    if (made->emission.isImage())
        made->emission.intensity = glows ? float(std::max({emissive[0], emissive[1], emissive[2]})) : 0.0f;
    else if (glows)
        made->emission.contents = linearColor(emissive, Color::black());
    applyTextureTransform(made->emission, source.emissiveTexture.extensions);
    // Emission brighter than 1 keeps its colour in the factor and its strength here.
    if (const auto strength = source.extensions.find("KHR_materials_emissive_strength"); strength != source.extensions.end())
        made->emission.intensity *= float(numberOr(strength->second, "emissiveStrength", 1.0));

    // An opaque material ignores the alpha its colour or texture may carry.
    if (source.alphaMode == "OPAQUE" || source.alphaMode.empty())
        made->blendMode = Material::BlendMode::replace;
    else if (source.alphaMode == "MASK")
        made->alphaCutoff = float(source.alphaCutoff);
    made->doubleSided = source.doubleSided;
    if (source.extensions.count("KHR_materials_unlit"))
        made->lightingModel = Material::LightingModel::constant;

    // Stored only when complete; further primitives with this index receive the same object, so a
    // change to it shows on all of them.
    m_materials[index] = made;
    return made;
}

// Collects the vertex numbers of a primitive and leaves turning them into an element to
// elementFrom. Nothing is returned when the list can't be read or no part of it is usable, and the
// reason has then been recorded.
std::optional<GeometryElement> Builder::element(const tinygltf::Primitive& primitive, const std::vector<bool>& usable)
{
    std::vector<std::uint32_t> indices;
    int width = 0;
    if (primitive.indices >= 0) {
        if (std::size_t(primitive.indices) >= m_model.accessors.size()) {
            fail(QStringLiteral("a primitive names an index list that doesn't exist"));
            return std::nullopt;
        }
        auto read = readIndices(m_model, m_model.accessors[primitive.indices]);
        if (!read) {
            fail(QStringLiteral("an index list lies outside its buffer"));
            return std::nullopt;
        }
        indices = std::move(read->values);
        width = read->bytesPerIndex;
    } else {
        // Without an index list glTF uses the vertices in order, so four vertices give 0, 1, 2, 3.
        // The width stays 0, as the file has none to report.
        indices.resize(usable.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = std::uint32_t(i);
    }
    return elementFrom(std::move(indices), width, primitive.mode, usable);
}

// Strips, fans and loops become plain triangles and lines. A primitive that uses a vertex
// past the vertex count, or one without a finite position, is dropped alone; the rest of
// the element stays.
std::optional<GeometryElement> Builder::elementFrom(std::vector<std::uint32_t> indices, int width, int mode,
                                                    const std::vector<bool>& usable)
{
    // The range test comes first, as it guards the lookup behind it.
    const auto ok = [&](std::uint32_t index) { return index < usable.size() && usable[index]; };
    const std::size_t n = indices.size();
    std::vector<std::uint32_t> kept;
    // `formed` counts what the indices describe and `kept` holds what survives the vertex check.
    // Comparing them at the end tells a list that is too short from one whose vertices are all
    // unusable.
    std::size_t formed = 0;
    PrimitiveType type = PrimitiveType::triangles;
    const auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        ++formed;
        if (ok(a) && ok(b) && ok(c))
            kept.insert(kept.end(), {a, b, c});
    };
    const auto addLine = [&](std::uint32_t a, std::uint32_t b) {
        ++formed;
        if (ok(a) && ok(b))
            kept.insert(kept.end(), {a, b});
    };
    switch (mode) {
    case TINYGLTF_MODE_POINTS:
        type = PrimitiveType::point;
        formed = n;
        for (std::uint32_t index : indices)
            if (ok(index))
                kept.push_back(index);
        break;
    case TINYGLTF_MODE_LINE:
        type = PrimitiveType::line;
        // An index left without a partner is ignored: five indices give two lines.
        for (std::size_t i = 0; i + 1 < n; i += 2)
            addLine(indices[i], indices[i + 1]);
        break;
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_LINE_STRIP:
        type = PrimitiveType::line;
        for (std::size_t i = 0; i + 1 < n; ++i)
            addLine(indices[i], indices[i + 1]);
        // The closing line runs from the last index back to the first, so 0, 1, 2 gives 0-1, 1-2
        // and 2-0. With two indices it would only repeat the line already there.
        if (mode == TINYGLTF_MODE_LINE_LOOP && n > 2)
            addLine(indices[n - 1], indices[0]);
        break;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
        // Every other triangle of a strip runs the other way round.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            // The first two corners are swapped for odd triangles so that all of them face the
            // same way. The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3).
            if (i % 2 == 0)
                addTriangle(indices[i], indices[i + 1], indices[i + 2]);
            else
                addTriangle(indices[i + 1], indices[i], indices[i + 2]);
        }
        break;
    case TINYGLTF_MODE_TRIANGLE_FAN:
        // Each triangle starts at the first index: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
        for (std::size_t i = 1; i + 1 < n; ++i)
            addTriangle(indices[0], indices[i], indices[i + 1]);
        break;
    case TINYGLTF_MODE_TRIANGLES:
    default:
        // The common case, every triangle usable, takes the list as it is.
        if (n > 0 && n % 3 == 0 && std::all_of(indices.begin(), indices.end(), ok))
            return GeometryElement::make(type, indices, width);
        // Reached when a vertex is unusable or the count is no multiple of three. Whole triangles
        // are tested one by one and the rest is ignored, so seven indices give at most two
        // triangles.
        for (std::size_t i = 0; i + 2 < n; i += 3)
            addTriangle(indices[i], indices[i + 1], indices[i + 2]);
        break;
    }
    if (kept.empty()) {
        fail(formed == 0 ? QStringLiteral("a primitive has too few indices for a single triangle, line or point")
                         : QStringLiteral("every index of a primitive points at a vertex that doesn't exist or has no finite position"));
        return std::nullopt;
    }
    // The width read from the file still fits, because the kept values are taken unchanged from
    // the original list, even where a strip or fan was expanded.
    return GeometryElement::make(type, kept, width);
}

// One geometry for primitives that share all their vertex attributes, with one element
// and one material per primitive.
GeometryPtr Builder::geometry(const tinygltf::Mesh& mesh, const std::vector<int>& primitiveIndices)
{
    // meshNodes groups primitives by equal attribute maps, so the first one speaks for the whole
    // group. The list must not be empty.
    const tinygltf::Primitive& first = mesh.primitives[primitiveIndices.front()];
    // Gives null both for an attribute that is absent and for one whose accessor number is out of
    // range, so callers handle the two alike.
    const auto attribute = [&](const std::string& name) -> const tinygltf::Accessor* {
        const auto found = first.attributes.find(name);
        if (found == first.attributes.end() || found->second < 0 || std::size_t(found->second) >= m_model.accessors.size())
            return nullptr;
        return &m_model.accessors[found->second];
    };
    const tinygltf::Accessor* positionAccessor = attribute("POSITION");
    if (!positionAccessor || positionAccessor->type != TINYGLTF_TYPE_VEC3) {
        fail(QStringLiteral("a mesh has no vertex positions"));
        return nullptr;
    }
    auto positions = readFloats(m_model, *positionAccessor);
    if (!positions) {
        fail(QStringLiteral("the vertex positions of a mesh lie outside their buffer"));
        return nullptr;
    }
    // Has to happen before the positions are moved into their source below, which leaves the
    // optional's bytes unusable.
    const std::vector<bool> usable = finitePositions(*positions);

    auto made = std::make_shared<Geometry>();
    made->name = QString::fromStdString(mesh.name);
    const std::int64_t vertexCount = std::int64_t(positionAccessor->count);
    made->sources.push_back(GeometrySource::fromPackedFloats(Semantic::vertex, std::move(*positions), 3));

    // Further attributes must describe the same vertices; one that does not is left out.
    const auto addSource = [&](const std::string& name, Semantic semantic, std::initializer_list<int> types) {
        const tinygltf::Accessor* accessor = attribute(name);
        if (!accessor || std::int64_t(accessor->count) != vertexCount
            || std::find(types.begin(), types.end(), accessor->type) == types.end())
            return false;
        auto values = readFloats(m_model, *accessor);
        if (!values)
            return false;
        made->sources.push_back(GeometrySource::fromPackedFloats(semantic, std::move(*values),
                                                                 detail::GltfAccessor::componentCount(*accessor)));
        return true;
    };
    addSource("NORMAL", Semantic::normal, {TINYGLTF_TYPE_VEC3});
    // The first set that is missing or unsuitable ends the loop, even if later ones exist. The
    // texture-coordinate sources therefore stand in the order of their set numbers without gaps,
    // and a set number is also a position among them.
    for (int set = 0; addSource("TEXCOORD_" + std::to_string(set), Semantic::texcoord, {TINYGLTF_TYPE_VEC2}); ++set) {
    }
    addSource("COLOR_0", Semantic::color, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4});
    addSource("TANGENT", Semantic::tangent, {TINYGLTF_TYPE_VEC4});

    bool anyMaterial = false;
    for (int primitiveIndex : primitiveIndices) {
        const tinygltf::Primitive& primitive = mesh.primitives[primitiveIndex];
        // A primitive that fails is left out without harming its neighbours. Element and material
        // are pushed together, so material i belongs to element i; a primitive that names none
        // gets the default as soon as another in the group names one.
        auto built = element(primitive, usable);
        if (!built)
            continue;
        made->elements.push_back(std::move(*built));
        made->materials.push_back(material(primitive.material));
        anyMaterial = anyMaterial || primitive.material >= 0;
    }
    // Nothing needs to be recorded here, as each element that failed has already given its reason.
    if (made->elements.empty())
        return nullptr;
    // A mesh that names no material at all has none: it is drawn with the default, and the
    // mesh tools give it their default colour.
    if (!anyMaterial)
        made->materials.clear();
    return made;
}

// A Draco-compressed primitive: one geometry of its own, from the decoded attributes.
GeometryPtr Builder::dracoGeometry(const tinygltf::Mesh& mesh, const tinygltf::Primitive& primitive)
{
    // The decoder returns either a reason as text or the decoded primitive; the text is tested
    // first, so the std::get below can't throw.
    auto decoded = detail::GltfCompression::decodeDraco(m_model, primitive);
    if (const QString* why = std::get_if<QString>(&decoded)) {
        fail(*why);
        return nullptr;
    }
    auto& made = std::get<detail::GltfCompression::DecodedPrimitive>(decoded);
    const auto position = made.attributes.find("POSITION");
    if (position == made.attributes.end() || position->second.components != 3) {
        fail(QStringLiteral("its Draco-compressed mesh has no vertex positions"));
        return nullptr;
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->name = QString::fromStdString(mesh.name);
    const auto add = [&](const std::string& name, Semantic semantic, std::initializer_list<int> components) {
        const auto found = made.attributes.find(name);
        if (found == made.attributes.end()
            || std::find(components.begin(), components.end(), found->second.components) == components.end())
            return false;
        // The values are passed on without a move, because the positions are needed again below to
        // find out which vertices are finite.
        geometry->sources.push_back(GeometrySource::fromFloats(semantic, found->second.values, found->second.components));
        return true;
    };
    add("POSITION", Semantic::vertex, {3});
    add("NORMAL", Semantic::normal, {3});
    for (int set = 0; add("TEXCOORD_" + std::to_string(set), Semantic::texcoord, {2}); ++set) {
    }
    add("COLOR_0", Semantic::color, {3, 4});
    add("TANGENT", Semantic::tangent, {4});
    // finitePositions reads raw bytes, so the decoded floats are wrapped in a byte array for it.
    // This is a temporary copy and does not end up in the geometry.
    const QByteArray positions(reinterpret_cast<const char*>(position->second.values.data()),
                               qsizetype(position->second.values.size() * sizeof(float)));
    // The decoded indices are taken as a plain triangle list whatever mode the primitive states,
    // and the width is 0 because no index size was read from the file.
    auto built = elementFrom(std::move(made.indices), 0, TINYGLTF_MODE_TRIANGLES, finitePositions(positions));
    if (!built)
        return nullptr;
    geometry->elements.push_back(std::move(*built));
    // With no material named the list stays empty, as geometry() does for a group in which no
    // primitive names one.
    if (primitive.material >= 0)
        geometry->materials.push_back(material(primitive.material));
    return geometry;
}

// The nodes that show a mesh: primitives that share their vertex attributes form one
// geometry; a mesh whose primitives differ gets one geometry per group.
std::vector<NodePtr> Builder::meshNodes(int meshIndex)
{
    if (meshIndex < 0 || std::size_t(meshIndex) >= m_model.meshes.size())
        return {};
    const tinygltf::Mesh& mesh = m_model.meshes[meshIndex];
    auto known = m_geometries.find(meshIndex);
    // The geometries are built on the first visit only. A mesh shown by ten nodes is read once,
    // and the later calls just wrap the cached result.
    if (known == m_geometries.end()) {
        std::vector<std::vector<int>> groups;
        std::vector<GeometryPtr> geometries;
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            // Draco primitives skip the grouping, since each is decoded into vertex data of its
            // own. Their geometries come before those of the groups, whatever their place in the
            // mesh.
            if (detail::GltfCompression::isDraco(mesh.primitives[p])) {
                if (GeometryPtr made = dracoGeometry(mesh, mesh.primitives[p]))
                    geometries.push_back(std::move(made));
                continue;
            }
            const auto& attributes = mesh.primitives[p].attributes;
            // Comparing with the first member is enough, as a group holds only equal attribute
            // maps. If primitives 0 and 2 match and 1 differs, the groups are {0, 2} and {1},
            // which gives two geometries.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<int>& g) {
                return mesh.primitives[g.front()].attributes == attributes;
            });
            if (group == groups.end())
                groups.push_back({int(p)});
            else
                group->push_back(int(p));
        }
        for (const auto& group : groups)
            if (GeometryPtr made = geometry(mesh, group))
                geometries.push_back(std::move(made));
        known = m_geometries.emplace(meshIndex, std::move(geometries)).first;
    }
    std::vector<NodePtr> nodes;
    // Fresh nodes are made on every call because each is put under a different parent; only the
    // geometry is shared.
    for (const GeometryPtr& shared : known->second) {
        NodePtr node = Node::make(shared->name);
        node->geometry = shared;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

NodePtr Builder::makeNode(const tinygltf::Node& source)
{
    NodePtr node = Node::make(QString::fromStdString(source.name));
    // A full matrix takes precedence, and translation, rotation and scale are then ignored. glTF
    // stores it column by column.
    if (source.matrix.size() == 16) {
        float values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = float(source.matrix[i]);
        node->transform = detail::matrixFromColumns(values);
    } else {
        // The product is translation * rotation * scale, so a point is scaled first and moved
        // last. With scale 2 and translation (1, 0, 0), the point (1, 0, 0) lands at (3, 0, 0). A
        // part the file leaves out changes nothing.
        QMatrix4x4 transform;
        if (source.translation.size() == 3)
            transform = detail::translation(float(source.translation[0]), float(source.translation[1]),
                                            float(source.translation[2]));
        if (source.rotation.size() == 4) // glTF writes the quaternion x, y, z, w
            transform = transform
                * detail::rotation(float(source.rotation[3]), float(source.rotation[0]), float(source.rotation[1]),
                                   float(source.rotation[2]));
        if (source.scale.size() == 3)
            transform = transform
                * detail::scaling(float(source.scale[0]), float(source.scale[1]), float(source.scale[2]));
        node->transform = transform;
    }

    if (source.camera >= 0 && std::size_t(source.camera) < m_model.cameras.size()) {
        const tinygltf::Camera& camera = m_model.cameras[source.camera];
        auto made = std::make_shared<Camera>();
        made->name = QString::fromStdString(camera.name);
        if (camera.type == "orthographic") {
            made->usesOrthographicProjection = true;
            made->orthographicScale = float(camera.orthographic.ymag);
            made->zNear = float(camera.orthographic.znear);
            made->zFar = float(camera.orthographic.zfar);
        } else {
            // glTF gives the angle in radians, so about 0.785 becomes 45 degrees.
            made->fieldOfView = float(qRadiansToDegrees(camera.perspective.yfov));
            made->zNear = float(camera.perspective.znear);
            // A perspective camera may omit zfar to mean no far limit, which arrives here as 0.
            // The substitute is relative to the near plane: 0.1 gives 10,000.
            made->zFar = camera.perspective.zfar > 0.0 ? float(camera.perspective.zfar) : made->zNear * 100000.0f;
        }
        node->camera = made;
    }

    const auto lights = source.extensions.find("KHR_lights_punctual");
    if (lights != source.extensions.end() && lights->second.Has("light")) {
        // A light number that can't be read becomes -1 and fails the range test below, so the node
        // simply has no light.
        const int lightIndex = detail::intOf(lights->second.Get("light")).value_or(-1);
        if (lightIndex >= 0 && std::size_t(lightIndex) < m_model.lights.size()) {
            const tinygltf::Light& light = m_model.lights[lightIndex];
            auto made = std::make_shared<Light>();
            made->name = QString::fromStdString(light.name);
            made->color = linearColor(light.color, Color::white());
            if (light.type == "directional") {
                made->type = Light::Type::directional;
                made->intensity = float(light.intensity) * 1000.0f; // 1 lux reads as the neutral strength
            } else {
                made->type = light.type == "spot" ? Light::Type::spot : Light::Type::omni;
                // The candela value is multiplied by the full sphere of 4π steradians, so 10
                // candela become about 125.7 lumens. Spot lights use the same factor, whatever
                // their cone.
                made->intensity = float(light.intensity * 4.0 * M_PI); // candela to lumens
                made->attenuationEndDistance = float(light.range);
                // glTF measures cone angles from the axis to the edge. Doubling gives the whole
                // opening: an outer angle of π/4 becomes 90 degrees.
                made->spotInnerAngle = float(qRadiansToDegrees(light.spot.innerConeAngle) * 2.0);
                made->spotOuterAngle = float(qRadiansToDegrees(light.spot.outerConeAngle) * 2.0);
            }
            node->light = made;
        }
    }

    std::vector<NodePtr> shown = meshNodes(source.mesh);
    // A single geometry sits on the node itself, so the common case adds no extra level to the
    // tree. Several become child nodes, and none leaves the node without geometry.
    if (shown.size() == 1) {
        node->geometry = shown.front()->geometry;
    } else {
        for (NodePtr& child : shown)
            node->addChild(std::move(child));
    }
    return node;
}

void Builder::addNodeTree(int rootIndex, Node& parent)
{
    // A node is placed once: a document that lists a node under two parents, or in a cycle,
    // cannot make the tree grow without end.
    std::vector<std::pair<int, Node*>> pending{{rootIndex, &parent}};
    // Walks the tree with a list instead of recursion, so a deeply nested document can't exhaust
    // the call stack. Each entry pairs a node number with the scene node it goes under.
    while (!pending.empty()) {
        const auto [index, into] = pending.back();
        pending.pop_back();
        // The range test comes before the insertion, so only valid numbers enter the set. If nodes
        // 1 and 2 both list node 3, it goes under whichever entry is taken first and the second is
        // skipped.
        if (index < 0 || std::size_t(index) >= m_model.nodes.size() || !m_placedNodes.insert(index).second)
            continue;
        const tinygltf::Node& source = m_model.nodes[index];
        NodePtr node = makeNode(source);
        // Taken before the move below empties `node`; the children need it as their parent.
        Node* placed = node.get();
        into->addChild(std::move(node));
        // The list is emptied from its end, so pushing backwards keeps the document's order: for
        // children [4, 5], 4 is taken first and its whole subtree is placed before 5.
        for (auto child = source.children.rbegin(); child != source.children.rend(); ++child)
            pending.emplace_back(*child, placed);
    }
}

} // namespace

namespace {

// The version a glTF file declares (its JSON's asset.version, or a GLB header's version),
// for files the parser refuses.
QString declaredVersion(const QByteArray& bytes)
{
    if (bytes.startsWith("glTF")) {
        // A GLB header is 12 bytes long; anything shorter has no version to trust, and an empty
        // answer lets parseFailure go on to its other tests.
        if (bytes.size() < 12)
            return {};
        std::uint32_t version = 0;
        std::memcpy(&version, bytes.constData() + 4, 4);
        return QString::number(version);
    }
    // The last argument turns exceptions off. Damaged text then gives a discarded value, which
    // fails the is_object() test below.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_object() || !document.contains("asset") || !document["asset"].is_object())
        return {};
    // Looked up with find() because the document is const, where operator[] must not be used on a
    // key that is absent.
    const auto version = document["asset"].find("version");
    return version != document["asset"].end() && version->is_string() ? QString::fromStdString(version->get<std::string>()) : QString();
}

// What the parser's failure means, in words of our own (its own text names internals).
QString parseFailure(const std::string& error, const QByteArray& bytes)
{
    // The tests run from the most specific to the most general. The version goes first because an
    // old file can fail in many ways, and the container test precedes the JSON one so that a
    // damaged GLB is described as such.
    const QString version = declaredVersion(bytes);
    if (version == QLatin1String("1") || version.startsWith(QLatin1String("1.")))
        return QStringLiteral("it is a glTF 1.0 file; Sculptory reads glTF 2.0");
    if (error.find(kImageOutside) != std::string::npos)
        return QStringLiteral("an image lies outside the buffer that should hold it");
    if (error.find(kFileOutside) != std::string::npos || error.find("File not found") != std::string::npos)
        return QStringLiteral("a file it needs is missing or lies outside the model's folder");
    if (bytes.startsWith("glTF"))
        return QStringLiteral("its binary container is damaged or cut short");
    if (error.find("JSON") != std::string::npos || error.find("json") != std::string::npos)
        return QStringLiteral("its JSON text is damaged");
    return QStringLiteral("it isn't a valid glTF file");
}

} // namespace

core::Result<Scene> read(const QString& path)
{
    auto file = detail::MappedModelFile::open(path);
    if (!file)
        return file.error();
    QByteArray bytes = file.value()->bytes(); // the mapping, not a copy; it lives to the end of the read
    // Noted before prepareForParser replaces `bytes`, and used later to choose the parser's entry
    // point.
    const bool binary = bytes.startsWith("glTF");
    bytes = detail::GltfCompression::prepareForParser(bytes);

    tinygltf::Model model;
    // The parser holds only a pointer to this folder and to the model above, so both have to live
    // until loading is done.
    const detail::ModelFolder folder(QFileInfo(path).absolutePath());
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepEncodedImage, &model);
    // The callbacks take an untyped, non-const pointer, hence the const_cast; they turn it back
    // into a const ModelFolder before using it.
    loader.SetFsCallbacks({fileExists, expandFilePath, readWholeFile, writeWholeFile, const_cast<detail::ModelFolder*>(&folder)});

    std::string error;
    std::string warning;
    const std::string baseFolder = QFileInfo(path).absolutePath().toStdString();
    bool parsed = false;
    try {
        parsed = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                      unsigned(bytes.size()), baseFolder)
                        : loader.LoadASCIIFromString(&model, &error, &warning, bytes.constData(), unsigned(bytes.size()), baseFolder);
    } catch (const std::exception&) {
        parsed = false; // the parser indexes some of its vectors with .at()
    }
    if (!parsed)
        return detail::unreadableModel(path, parseFailure(error, bytes));
    // Checked again after a successful parse, since parsing alone doesn't show that the document
    // claims version 2. Any 2.x passes.
    if (!QString::fromStdString(model.asset.version).startsWith(QLatin1Char('2')))
        return detail::unreadableModel(path, model.asset.version.rfind("1.", 0) == 0
                                                 ? QStringLiteral("it is a glTF 1.0 file; Sculptory reads glTF 2.0")
                                                 : QStringLiteral("it isn't a glTF 2.0 file"));
    // A file that needs an extension we do not read would come out as garbage; say so instead.
    static const std::set<std::string> kReadable{"KHR_mesh_quantization", "KHR_materials_unlit",
                                                 "KHR_lights_punctual", "KHR_materials_emissive_strength",
                                                 "KHR_texture_transform",
                                                 "KHR_draco_mesh_compression", "EXT_meshopt_compression"};
    // Only extensions listed as required stop the read. Those merely used are by definition
    // optional, so the loop below just logs them.
    for (const std::string& extension : model.extensionsRequired)
        if (!kReadable.count(extension))
            return detail::unreadableModel(
                path, QStringLiteral("it needs the glTF extension %1, which Sculptory can't read").arg(QString::fromStdString(extension)));
    // An optional extension we don't read leaves the model drawn without what it adds; say which.
    for (const std::string& extension : model.extensionsUsed)
        if (!kReadable.count(extension))
            qWarning("%s uses the glTF extension %s, which Sculptory draws without", qPrintable(QFileInfo(path).fileName()),
                     extension.c_str());
    // Must come before the Builder runs, as the accessors it reads take their bytes from the views
    // unpacked here.
    if (auto why = detail::GltfCompression::decodeMeshoptViews(model))
        return detail::unreadableModel(path, *why);

    // The default scene: the document's "scene" value, or the first scene.
    const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
    // An absent "scene" value arrives as a negative number and selects scene 0, so the empty list
    // has to be ruled out before the index is compared.
    if (model.scenes.empty())
        return detail::unreadableModel(path, QStringLiteral("it has no scenes"));
    if (std::size_t(sceneIndex) >= model.scenes.size())
        return detail::unreadableModel(
            path, QStringLiteral("its default scene %1 doesn't exist").arg(sceneIndex));

    Scene scene;
    Builder builder(model);
    try {
        // One Builder serves all roots, which lets them share geometry and materials and keeps a
        // node from being placed twice.
        for (int rootIndex : model.scenes[sceneIndex].nodes)
            builder.addNodeTree(rootIndex, scene.rootNode());
    } catch (const std::exception&) {
        return detail::unreadableModel(path, QStringLiteral("its mesh data is damaged"));
    }
    // A file whose only content could not be read says why, rather than looking empty.
    bool anyGeometry = false;
    scene.rootNode().forEach([&anyGeometry](const Node& node) { anyGeometry = anyGeometry || node.geometry; });
    // Both conditions matter. A file with only cameras or lights recorded no failure and is
    // returned as it is, and a file in which at least one geometry was read is returned without
    // the parts that failed.
    if (!anyGeometry && !builder.firstFailure().isEmpty())
        return detail::unreadableModel(path, QStringLiteral("none of its meshes can be read: %1").arg(builder.firstFailure()));
    return SceneLimits::checked(std::move(scene), path);
}

} // namespace sculptory::scene::GltfReader
