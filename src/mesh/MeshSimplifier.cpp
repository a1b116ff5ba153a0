#include "mesh/MeshSimplifier.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

namespace sculptory::mesh {

std::size_t moshim_simplify(unsigned int* destination, const unsigned int* indices, std::size_t indexCount,
                            const float* positions, std::size_t vertexCount, std::size_t positionStride,
                            std::size_t targetIndexCount, float targetError, float* resultError)
{
    return meshopt_simplify(destination, indices, indexCount, positions, vertexCount, positionStride, targetIndexCount,
                            targetError, 0, resultError);
}

namespace MeshSimplifier {

namespace {

using scene::GeometryElement;
using scene::GeometrySource;

// x, y, z of every vertex, 12 bytes apart, as the simplifier reads them.
std::optional<std::vector<float>> packedPositions(const GeometrySource& source)
{
    if (!source.floatComponents || source.componentsPerVector <= 2 || source.bytesPerComponent != 4)
        return std::nullopt;
    return source.floatVectors(3);
}

// The element's indices widened to 32 bits; 2- and 4-byte indices only, at least three.
std::optional<std::vector<std::uint32_t>> readIndices(const GeometryElement& element)
{
    if (element.bytesPerIndex != 2 && element.bytesPerIndex != 4)
        return std::nullopt;
    return element.triangleIndices();
}

} // namespace

std::size_t targetIndexCount(std::size_t indexCount, float ratio)
{
    const auto wanted = static_cast<std::size_t>(ratio * static_cast<float>(indexCount));
    return std::max<std::size_t>(3, wanted / 3 * 3);
}

scene::GeometryPtr simplify(const scene::GeometryPtr& geometry, float ratio, float targetError)
{
    if (!(ratio > 0.0f && ratio < 1.0f))
        return geometry;
    if (!geometry || geometry->elements.size() != 1
        || geometry->elements.front().primitiveType != GeometryElement::PrimitiveType::triangles)
        return nullptr;
    const GeometrySource* vertexSource = geometry->firstSource(GeometrySource::Semantic::vertex);
    if (!vertexSource)
        return nullptr;
    const auto positions = packedPositions(*vertexSource);
    const auto indices = readIndices(geometry->elements.front());
    if (!positions || !indices)
        return nullptr;

    const std::size_t indexCount = indices->size();
    const std::size_t vertexCount = positions->size() / 3;
    // The simplifier trusts its indices; one past the vertices would send it reading beyond them.
    if (std::any_of(indices->begin(), indices->end(), [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return nullptr;

    std::vector<unsigned int> destination(indexCount, 0);
    float resultError = 0.0f;
    const std::size_t written = moshim_simplify(destination.data(), indices->data(), indexCount, positions->data(),
                                                vertexCount, 3 * sizeof(float), targetIndexCount(indexCount, ratio),
                                                targetError, &resultError);
    if (written < 3 || written > indexCount)
        return nullptr;
    destination.resize(written);

    auto simplified = std::make_shared<scene::Geometry>();
    simplified->name = geometry->name;
    simplified->sources = geometry->sources; // copies share their bytes
    simplified->elements.push_back(GeometryElement::triangles(destination));
    simplified->materials = geometry->materials;
    return simplified;
}

} // namespace MeshSimplifier

} // namespace sculptory::mesh
