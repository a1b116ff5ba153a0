// The plug-in that decodes Draco-compressed meshes (see ../detail/DracoMesh.h): the one
// piece of the scene module that links libdraco.

#include "scene/detail/DracoMesh.h"

#include <draco/compression/decode.h>
#include <draco/mesh/mesh.h>

using namespace sculptory::scene::detail;

namespace {

// What one unit of integer data stands for when the accessor calls it normalised and Draco
// has not scaled it already.
double normalisedScale(const draco::PointAttribute& attribute, bool normalized)
{
    // ConvertValue in Draco already scales an attribute that is itself marked normalised, so
    // dividing here as well would shrink it twice: a stored 255 would come out as 1/255 instead of
    // 1. Otherwise a UINT8 of 51 becomes 51/255 = 0.2.
    if (!normalized || attribute.normalized())
        return 1.0;
    switch (attribute.data_type()) {
    case draco::DT_UINT8: return 1.0 / 255.0;
    case draco::DT_UINT16: return 1.0 / 65535.0;
    case draco::DT_INT8: return 1.0 / 127.0;
    case draco::DT_INT16: return 1.0 / 32767.0;
    default: return 1.0;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool sculptoryDecodeDracoMesh(
    const unsigned char* data, std::size_t size, const std::vector<DracoAttributeRequest>& requests, DracoPrimitive* out)
{
    // An extern "C" symbol carries no parameter types, so a signature that drifts from
    // DecodeDracoMesh has to be stopped here, at compile time.
    static_assert(std::is_same_v<decltype(&sculptoryDecodeDracoMesh), DecodeDracoMesh>);
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(data), size);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok() || !decoded.value())
        return false;
    const draco::Mesh& mesh = *decoded.value();

    // The result is built in a local and moved out at the end, so a failed decode leaves *out as
    // it was.
    DracoPrimitive made;
    made.vertexCount = std::int64_t(mesh.num_points());
    for (const DracoAttributeRequest& request : requests) {
        // A request with a negative id, an unknown id or an unusable component count is skipped
        // without failing the decode; its name is then missing from the attributes.
        if (request.uniqueId < 0)
            continue;
        const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(std::uint32_t(request.uniqueId));
        if (!attribute)
            continue;
        const int components = attribute->num_components();
        // The bounds match vector[4] below, which ConvertValue fills with this many floats.
        if (components < 1 || components > 4)
            continue;
        DracoPrimitive::Attribute values;
        values.components = components;
        values.values.resize(std::size_t(made.vertexCount) * std::size_t(components));
        const double scale = normalisedScale(*attribute, request.normalized);
        float vector[4];
        for (draco::PointIndex point(0); point < mesh.num_points(); ++point) {
            // Points may share one stored value, and mapped_index finds it. Writing it out per
            // point lets the face indices below address each attribute directly: with 2
            // components, point 2 fills slots 4 and 5.
            if (!attribute->ConvertValue<float>(attribute->mapped_index(point), std::int8_t(components), vector))
                return false;
            for (int k = 0; k < components; ++k)
                values.values[std::size_t(point.value()) * std::size_t(components) + std::size_t(k)] = float(vector[k] * scale);
        }
        made.attributes[request.name] = std::move(values);
    }
    made.indices.reserve(std::size_t(mesh.num_faces()) * 3);
    for (draco::FaceIndex face(0); face < mesh.num_faces(); ++face)
        for (int k = 0; k < 3; ++k)
            made.indices.push_back(mesh.face(face)[k].value());
    *out = std::move(made);
    return true;
}
