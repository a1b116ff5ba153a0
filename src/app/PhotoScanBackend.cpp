/*
 * Equips the photogrammetry backend with the application's own parts: a subject cutout and a
 * writer that turns the fitted surface into the two model files. The tool set is assembled before
 * the base class is constructed, which is why it comes from a static method.
 */
#include "app/PhotoScanBackend.h"

#include "generation/BuiltinCutoutEngine.h"
#include "scene/GlbWriter.h"
#include "scene/Material.h"
#include "scene/Node.h"
#include "scene/PlyReader.h"
#include "scene/UsdzWriter.h"

namespace sculptory::app {

PhotoScanBackend::PhotoScanBackend(std::function<bool()> available)
    : ObjectCaptureBackend(applicationTools(std::move(available)))
{
}

engines::PhotoScanTools PhotoScanBackend::applicationTools(std::function<bool()> available)
{
    engines::PhotoScanTools tools = engines::PhotoScanTools::fromSearchPath();
    tools.available = std::move(available);
    // Captures nothing and builds an engine for each photo, so no engine state is shared between
    // calls.
    tools.isolateSubject = [](const QImage& photo, const storage::CancelToken& cancel) {
        return generation::BuiltinCutoutEngine().cutout(photo, cancel);
    };
    tools.writeModel = &PhotoScanBackend::writeModel;
    return tools;
}

core::Status PhotoScanBackend::writeModel(const QString& surfacePly, const QString& glbPath, const QString& usdzPath)
{
    core::Result<scene::Scene> read = scene::PlyReader::read(surfacePly);
    if (!read)
        return read.error();
    scene::Scene& model = read.value();
    auto material = std::make_shared<scene::Material>();
    material->name = QStringLiteral("scan");
    // White leaves the vertex colours unchanged where a viewer multiplies the two.
    material->diffuse.contents = scene::Color::white();
    material->metalness.contents = 0.0f;
    material->roughness.contents = 0.8f;
    // Replaces the materials of every node that has geometry with the one shared material.
    model.rootNode().forEach([&](scene::Node& node) {
        if (node.geometry) {
            node.geometry->materials.clear();
            node.geometry->materials.push_back(material);
        }
    });
    // A GLB failure returns before the USDZ is attempted; a USDZ failure leaves the finished GLB
    // in place.
    if (core::Status glb = scene::GlbWriter::write(model, glbPath); !glb)
        return glb;
    return scene::UsdzWriter::write(model, usdzPath);
}

} // namespace sculptory::app
