#include "export/ObjWriter.h"

#include "core/AtomicFile.h"
#include "export/ExportError.h"
#include "export/ExportLeftovers.h"
#include "mesh/MeshOrient.h"
#include "scene/Color.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sculptory::exporting::ObjWriter {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;

constexpr float kNeutralGrey = 0.78f;

struct ObjMaterial {
    scene::MaterialImagePtr texture;
    // Without a texture: the material's colour. With one: the factor the texture is
    // multiplied by, as readers apply Kd to map_Kd (white unless the material tints it).
    float colour[3] = {kNeutralGrey, kNeutralGrey, kNeutralGrey};
    float textureTint[3] = {1.0f, 1.0f, 1.0f};
};

// The scene flattened into world space, in node order.
struct Gathered {
    std::vector<float> positions;     // three per vertex
    std::vector<float> uvs;           // two per vertex, as OBJ counts them (0, 0 without any)
    bool hasCoordinates = false;
    std::vector<float> colours;       // three per vertex, sRGB (white without any)
    bool hasColours = false;
    std::vector<ObjMaterial> materials;
    std::vector<std::uint32_t> faces; // three per face
    std::vector<std::size_t> faceMaterials;
};

Gathered gather(const scene::Scene& scene)
{
    Gathered out;
    scene.rootNode().forEach([&out](const scene::Node& node) {
        if (!node.geometry)
            return;
        const scene::Geometry& geometry = *node.geometry;
        const GeometrySource* vertexSource = geometry.firstSource(GeometrySource::Semantic::vertex);
        const auto positions = vertexSource ? vertexSource->floatVectors(3) : std::nullopt;
        if (!positions)
            return;
        const GeometrySource* uvSource = geometry.firstSource(GeometrySource::Semantic::texcoord);
        const auto uvs = uvSource ? uvSource->floatVectors(2) : std::nullopt;
        const GeometrySource* colourSource = geometry.firstSource(GeometrySource::Semantic::color);
        const auto colours = colourSource ? colourSource->floatVectors(3) : std::nullopt;

        const QMatrix4x4 world = node.worldTransform();
        const std::size_t base = out.positions.size() / 3;
        const std::size_t vertexCount = positions->size() / 3;
        // A position that is not a finite number is written as the origin and used by no face.
        std::vector<bool> finite(vertexCount);
        for (std::size_t i = 0; i < vertexCount; ++i) {
            QVector3D p = world.map(QVector3D((*positions)[3 * i], (*positions)[3 * i + 1], (*positions)[3 * i + 2]));
            finite[i] = std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
            if (!finite[i])
                p = QVector3D();
            out.positions.insert(out.positions.end(), {p.x(), p.y(), p.z()});
            if (uvs && uvs->size() >= 2 * (i + 1) && std::isfinite((*uvs)[2 * i]) && std::isfinite((*uvs)[2 * i + 1])) {
                // The scene counts v from the image's top row, OBJ from its bottom row.
                out.uvs.insert(out.uvs.end(), {(*uvs)[2 * i], 1.0f - (*uvs)[2 * i + 1]});
                out.hasCoordinates = true;
            } else {
                out.uvs.insert(out.uvs.end(), {0.0f, 0.0f});
            }
            if (colours && colours->size() >= 3 * (i + 1)) {
                // The scene's vertex colours are linear light; OBJ's are written as seen.
                for (int k = 0; k < 3; ++k) {
                    const float linear = (*colours)[3 * i + k];
                    out.colours.push_back(std::isfinite(linear) ? scene::Color::linearToSrgb(std::clamp(linear, 0.0f, 1.0f)) : 1.0f);
                }
                out.hasColours = true;
            } else {
                out.colours.insert(out.colours.end(), {1.0f, 1.0f, 1.0f});
            }
        }

        // Every node that shows a geometry gets its own copies of its materials.
        std::vector<std::size_t> materialIndices;
        for (const scene::MaterialPtr& material : geometry.materials) {
            ObjMaterial made;
            if (material) {
                made.texture = material->diffuse.image();
                if (const scene::Color* colour = material->diffuse.color(); colour && !made.texture) {
                    made.colour[0] = colour->r;
                    made.colour[1] = colour->g;
                    made.colour[2] = colour->b;
                }
                if (const scene::Color* tint = material->multiply.color(); tint && made.texture) {
                    made.textureTint[0] = tint->r;
                    made.textureTint[1] = tint->g;
                    made.textureTint[2] = tint->b;
                }
            }
            materialIndices.push_back(out.materials.size());
            out.materials.push_back(std::move(made));
        }
        if (materialIndices.empty()) {
            materialIndices.push_back(out.materials.size());
            out.materials.emplace_back();
        }

        for (std::size_t e = 0; e < geometry.elements.size(); ++e) {
            // Strips and polygons are written as the triangles they stand for.
            const auto indices = geometry.elements[e].triangleList();
            if (!indices)
                continue;
            const std::size_t material = materialIndices[e % materialIndices.size()];
            for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
                const std::uint32_t a = (*indices)[t], b = (*indices)[t + 1], c = (*indices)[t + 2];
                // A face past the vertices would point at another node's vertices, or none.
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount || !finite[a] || !finite[b] || !finite[c])
                    continue;
                out.faces.insert(out.faces.end(), {std::uint32_t(base + a), std::uint32_t(base + b), std::uint32_t(base + c)});
                out.faceMaterials.push_back(material);
            }
        }
    });
    return out;
}

// Six decimals and no exponent, with "." whatever the locale.
void appendNumber(std::string& text, float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error == std::errc())
        text.append(buffer, end);
    else
        text.append("0.000000");
}

void appendLine(std::string& text, const char* tag, std::initializer_list<float> values)
{
    text.append(tag);
    for (const float v : values) {
        text.push_back(' ');
        appendNumber(text, v);
    }
    text.push_back('\n');
}

QString materialName(std::size_t index) { return QStringLiteral("material_%1").arg(index); }

// The files of one OBJ export (textures, the MTL, the OBJ), each first written whole to a
// hidden partial copy beside its target. Only once every copy is complete are they renamed
// into place, the OBJ last: a full disk leaves neither a new MTL beside an old OBJ nor an
// MTL without its OBJ. Copies not put in place are removed when the set goes.
class StagedFiles {
public:
    ~StagedFiles()
    {
        for (const Staged& file : m_files)
            if (!file.partial.isEmpty())
                QFile::remove(file.partial);
    }

    // Writes and flushes the copy for `target`; the failure names the target and the
    // system's reason.
    core::Status add(const QString& target, const QByteArray& bytes)
    {
        const QString partial = ExportLeftovers::partialPathFor(target);
        if (const int error = core::AtomicFile::writeNew(partial, bytes); error != 0)
            return exportFailed(QStringLiteral("\u201C%1\u201D couldn't be written: %2")
                                    .arg(QFileInfo(target).fileName(), QString::fromLocal8Bit(std::strerror(error))));
        m_files.push_back({target, partial});
        return core::Done{};
    }

    // Renames every copy over its target, in the order they were added.
    core::Status putInPlace()
    {
        for (Staged& file : m_files) {
            if (std::rename(QFile::encodeName(file.partial).constData(), QFile::encodeName(file.target).constData()) != 0)
                return exportFailed(QStringLiteral("\u201C%1\u201D couldn't be written: %2")
                                        .arg(QFileInfo(file.target).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
            file.partial.clear();
        }
        return core::Done{};
    }

private:
    struct Staged {
        QString target;
        QString partial; // empty once renamed
    };
    std::vector<Staged> m_files;
};

} // namespace

QString sideFileBase(const QString& objPath)
{
    QString base = QFileInfo(objPath).completeBaseName();
    for (QChar& c : base)
        if (c.isSpace())
            c = u'_';
    return base;
}

core::Status write(const scene::Scene& scene, const QString& objPath)
{
    Gathered mesh = gather(scene);
    if (mesh.positions.empty() || mesh.faces.empty())
        return exportFailed(QStringLiteral("The model has no mesh to export as OBJ."));
    const std::vector<float> normals = mesh::MeshOrient::orientOutward(mesh.positions, mesh.faces);

    const QDir folder = QFileInfo(objPath).absoluteDir();
    const QString side = sideFileBase(objPath);

    QDir().mkpath(folder.path()); // a folder that cannot be made fails on the first file
    StagedFiles staged;
    // Every distinct image is written once, however many materials (or node copies of one
    // material) use it: by object first, then by its bytes.
    std::vector<std::pair<const scene::MaterialImage*, QString>> writtenByImage;
    std::vector<std::pair<QByteArray, QString>> writtenByBytes;
    const auto textureFile = [&](const scene::MaterialImage& image) -> QString {
        for (const auto& [known, name] : writtenByImage)
            if (known == &image)
                return name;
        // A JPEG keeps the bytes it came with (re-encoded as PNG it would weigh several times
        // as much); anything else is written as PNG.
        const bool jpeg = image.format() == "jpeg" && !image.encodedData().isEmpty();
        const QByteArray encoded = jpeg ? image.encodedData() : image.pngData();
        QString name;
        if (!encoded.isEmpty()) {
            for (const auto& [bytes, known] : writtenByBytes)
                if (bytes == encoded)
                    name = known;
            if (name.isEmpty()) {
                const QString candidate = QStringLiteral("%1_%2.%3").arg(side).arg(writtenByBytes.size()).arg(jpeg ? u"jpg" : u"png");
                if (staged.add(folder.filePath(candidate), encoded)) { // a texture that fails is left out
                    name = candidate;
                    writtenByBytes.emplace_back(encoded, name);
                }
            }
        }
        writtenByImage.emplace_back(&image, name);
        return name;
    };
    std::string mtl = "# Sculptory OBJ material\n";
    for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
        const ObjMaterial& material = mesh.materials[i];
        QString textureName;
        if (mesh.hasCoordinates && material.texture)
            textureName = textureFile(*material.texture);
        const float* kd = textureName.isEmpty() ? material.colour : material.textureTint;
        mtl += "newmtl " + materialName(i).toStdString() + "\n";
        appendLine(mtl, "Kd", {kd[0], kd[1], kd[2]});
        mtl += "Ka 0 0 0\nKs 0 0 0\nd 1\nillum 1\n";
        if (!textureName.isEmpty())
            mtl += "map_Kd " + textureName.toStdString() + "\n";
        mtl += "\n";
    }
    if (auto written = staged.add(folder.filePath(side + QStringLiteral(".mtl")), QByteArray::fromStdString(mtl)); !written)
        return written;

    const std::size_t vertexCount = mesh.positions.size() / 3;
    const std::size_t faceCount = mesh.faces.size() / 3;
    std::string obj;
    obj.reserve(vertexCount * (64 + (mesh.hasCoordinates ? 26 : 0) + (mesh.hasColours ? 27 : 0)) + faceCount * 40 + 256);
    obj += "# Sculptory export\nmtllib " + side.toStdString() + ".mtl\n";
    // Vertex colours follow the position as three more numbers, the extension Blender,
    // MeshLab and most importers read.
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (mesh.hasColours)
            appendLine(obj, "v", {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2],
                                  mesh.colours[3 * i], mesh.colours[3 * i + 1], mesh.colours[3 * i + 2]});
        else
            appendLine(obj, "v", {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
    }
    if (mesh.hasCoordinates)
        for (std::size_t i = 0; i < vertexCount; ++i)
            appendLine(obj, "vt", {mesh.uvs[2 * i], mesh.uvs[2 * i + 1]});
    for (std::size_t i = 0; i < vertexCount; ++i)
        appendLine(obj, "vn", {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]});

    std::vector<std::size_t> order(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f)
        order[f] = f;
    std::stable_sort(order.begin(), order.end(),
                     [&mesh](std::size_t a, std::size_t b) { return mesh.faceMaterials[a] < mesh.faceMaterials[b]; });
    std::optional<std::size_t> currentMaterial;
    for (const std::size_t f : order) {
        if (mesh.faceMaterials[f] != currentMaterial) {
            currentMaterial = mesh.faceMaterials[f];
            obj += "usemtl " + materialName(*currentMaterial).toStdString() + "\n";
        }
        obj += "f";
        for (int corner = 0; corner < 3; ++corner) {
            const std::string k = std::to_string(std::size_t(mesh.faces[3 * f + corner]) + 1);
            obj += ' ';
            obj += mesh.hasCoordinates ? k + '/' + k + '/' + k : k + "//" + k;
        }
        obj += '\n';
    }
    if (auto written = staged.add(objPath, QByteArray::fromStdString(obj)); !written)
        return written;
    return staged.putInPlace();
}

core::Status convert(const QString& modelPath, const QString& objPath)
{
    // Reading makes a scene nobody else sees, so the parse runs outside the scene lock.
    auto loaded = scene::SceneReader::read(modelPath);
    if (!loaded)
        return exportFailed(QStringLiteral("The model couldn't be loaded for OBJ export."));
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    return write(loaded.value(), objPath);
}

} // namespace sculptory::exporting::ObjWriter
