#pragma once

// Small hand-made meshes for the mesh and export tests.

#include "mesh/BakedMesh.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace sculptory::testing {

using mesh::BakedMesh;

inline BakedMesh::Vertex vertex(float x, float y, float z, std::uint8_t r = 200, std::uint8_t g = 200,
                                std::uint8_t b = 200)
{
    return {x, y, z, r, g, b};
}

// A cube from `low` with edge `size`: 8 shared corners (corner i at low + size × (i & 1,
// (i >> 1) & 1, (i >> 2) & 1)) and 12 triangles wound counter-clockwise seen from outside.
//
//        6-------7
//       /|      /|       y
//      4-------5 |       |
//      | 2-----|-3       o-- x
//      |/      |/       /
//      0-------1       z
inline BakedMesh cube(std::array<float, 3> low = {0, 0, 0}, float size = 1.0f)
{
    BakedMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.vertices.push_back(vertex(low[0] + size * float(i & 1), low[1] + size * float((i >> 1) & 1),
                                       low[2] + size * float((i >> 2) & 1)));
    mesh.indices = {0, 2, 3, 0, 3, 1,  // -z
                    4, 5, 7, 4, 7, 6,  // +z
                    0, 1, 5, 0, 5, 4,  // -y
                    2, 6, 7, 2, 7, 3,  // +y
                    0, 4, 6, 0, 6, 2,  // -x
                    1, 3, 7, 1, 7, 5}; // +x
    return mesh;
}

// An octahedron with corners on the axes at distance 1: vertices +x, -x, +y, -y, +z, -z and
// one outward triangle per octant, octants in the order of their sign bits (x, y, z).
inline BakedMesh octahedron()
{
    BakedMesh mesh;
    mesh.vertices = {vertex(1, 0, 0), vertex(-1, 0, 0), vertex(0, 1, 0), vertex(0, -1, 0), vertex(0, 0, 1), vertex(0, 0, -1)};
    for (int octant = 0; octant < 8; ++octant) {
        const bool nx = octant & 1, ny = octant & 2, nz = octant & 4;
        const std::uint32_t x = nx ? 1 : 0, y = ny ? 3 : 2, z = nz ? 5 : 4;
        if ((nx + ny + nz) % 2 == 0)
            mesh.indices.insert(mesh.indices.end(), {x, y, z});
        else
            mesh.indices.insert(mesh.indices.end(), {x, z, y});
    }
    return mesh;
}

// A UV sphere of `rings` bands and `segments` slices around `centre`, wound outward. With
// `splitSeam` the vertices of the first meridian are doubled for the last slice, as a
// loader emits a texture seam.
inline BakedMesh sphere(float radius, int segments, int rings, bool splitSeam = false,
                        std::array<float, 3> centre = {0, 0, 0})
{
    BakedMesh mesh;
    const int columns = splitSeam ? segments + 1 : segments;
    for (int ring = 0; ring <= rings; ++ring) {
        const double polar = std::numbers::pi * ring / rings;
        for (int column = 0; column < columns; ++column) {
            // The seam copies repeat the first meridian bit for bit, as a loader writes them.
            const double azimuth = 2 * std::numbers::pi * (column % segments) / segments;
            mesh.vertices.push_back(vertex(centre[0] + radius * float(std::sin(polar) * std::cos(azimuth)),
                                           centre[1] + radius * float(std::cos(polar)),
                                           centre[2] + radius * float(std::sin(polar) * std::sin(azimuth))));
        }
    }
    const auto at = [&](int ring, int column) {
        return std::uint32_t(ring * columns + (splitSeam ? column : column % segments));
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int column = 0; column < segments; ++column) {
            const std::uint32_t a = at(ring, column), b = at(ring, column + 1);
            const std::uint32_t c = at(ring + 1, column), d = at(ring + 1, column + 1);
            // Poles: one of each pair of triangles collapses to a point; keep the other.
            if (ring != 0)
                mesh.indices.insert(mesh.indices.end(), {a, b, c});
            if (ring != rings - 1)
                mesh.indices.insert(mesh.indices.end(), {b, d, c});
        }
    return mesh;
}

// Every triangle on its own three vertices, as a per-face-corner loader writes them.
inline BakedMesh splitCorners(const BakedMesh& mesh)
{
    BakedMesh out;
    for (const std::uint32_t i : mesh.indices) {
        out.indices.push_back(std::uint32_t(out.vertices.size()));
        out.vertices.push_back(mesh.vertices[i]);
    }
    return out;
}

inline void append(BakedMesh& to, const BakedMesh& from)
{
    const auto base = std::uint32_t(to.vertices.size());
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (const std::uint32_t i : from.indices)
        to.indices.push_back(base + i);
}

inline BakedMesh reversed(BakedMesh mesh)
{
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    return mesh;
}

inline BakedMesh translated(BakedMesh mesh, float dx, float dy, float dz)
{
    for (auto& v : mesh.vertices) {
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
    return mesh;
}

// Six times the signed volume: positive for a closed mesh wound counter-clockwise from outside.
inline double signedVolume(const BakedMesh& mesh)
{
    double sum = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const auto& a = mesh.vertices[mesh.indices[t]];
        const auto& b = mesh.vertices[mesh.indices[t + 1]];
        const auto& c = mesh.vertices[mesh.indices[t + 2]];
        sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z)
               + double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return sum;
}

} // namespace sculptory::testing
