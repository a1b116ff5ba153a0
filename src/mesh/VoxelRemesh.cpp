#include "mesh/VoxelRemesh.h"

#include "mesh/VoxelGridCleanup.h"
#include "mesh/detail/NearestSurface.h"
#include "mesh/detail/ParallelRanges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace sculptory::mesh::MeshSolidify {

namespace {

constexpr std::uint8_t kMarked = 2; // newly set in a thickening pass, or reached by the outside fill
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t kGrey = 200;
constexpr int kMaxSampleSteps = 256;
constexpr int kDespecklePasses = 4;
constexpr int kPinchRounds = 4;
// How far (in cells) a remesh vertex looks for the input surface, and how deep behind the
// surface point it found the solid must go for the vertex to settle there.
constexpr float kProjectionReach = 1.75f;
constexpr float kSolidDepth = 1.5f;

struct Bounds {
    std::array<float, 3> low{};
    std::array<float, 3> high{};
};

bool isFinite(const BakedMesh::Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::optional<Bounds> finiteBounds(const std::vector<BakedMesh::Vertex>& vertices)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    Bounds bounds{{kLargest, kLargest, kLargest}, {-kLargest, -kLargest, -kLargest}};
    bool any = false;
    for (const auto& v : vertices) {
        if (!isFinite(v))
            continue;
        any = true;
        const std::array<float, 3> p{v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            bounds.low[axis] = std::min(bounds.low[axis], p[axis]);
            bounds.high[axis] = std::max(bounds.high[axis], p[axis]);
        }
    }
    if (!any)
        return std::nullopt;
    return bounds;
}

// The layout of the grid: its size, the world position of its first corner and the edge of
// one cubic cell.
struct Lattice {
    GridSize size;
    std::array<float, 3> origin{};
    float cell = 0.0f;
};

// Cells along each axis for a cell edge: the model's extent plus the margin on both sides
// and one spare cell. Counts beyond any usable grid come back as 0 (no grid).
GridSize dimensionsFor(const std::array<float, 3>& extent, float cell, int margin)
{
    std::array<int, 3> n{};
    for (int axis = 0; axis < 3; ++axis) {
        const double cells = std::ceil(double(extent[axis] / cell)) + 2.0 * margin + 1.0;
        n[axis] = cells > double(std::numeric_limits<int>::max()) ? 0 : std::max(1, int(cells));
    }
    return {n[0], n[1], n[2]};
}

double cellProduct(const GridSize& size)
{
    return double(size.nx) * double(size.ny) * double(size.nz);
}

// Sets every cell that a sample point of a triangle falls into. Points are spaced at most
// half a cell apart on triangles up to 128 cells long, more coarsely on longer ones.
void sampleSurface(const BakedMesh& mesh, const Lattice& lattice, std::span<std::uint8_t> grid)
{
    const float scale = 1.0f / lattice.cell;
    const auto toGrid = [&](const BakedMesh::Vertex& v) {
        return std::array<float, 3>{(v.x - lattice.origin[0]) * scale, (v.y - lattice.origin[1]) * scale,
                                    (v.z - lattice.origin[2]) * scale};
    };
    const auto length = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const GridSize& size = lattice.size;
    const std::size_t vertexCount = mesh.vertices.size();
    const auto sampleTriangle = [&](std::size_t t) {
        const std::uint32_t ia = mesh.indices[t], ib = mesh.indices[t + 1], ic = mesh.indices[t + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount)
            return;
        if (!isFinite(mesh.vertices[ia]) || !isFinite(mesh.vertices[ib]) || !isFinite(mesh.vertices[ic]))
            return;
        const auto a = toGrid(mesh.vertices[ia]);
        const auto b = toGrid(mesh.vertices[ib]);
        const auto c = toGrid(mesh.vertices[ic]);
        const float longest = std::max({length(a, b), length(a, c), length(b, c)});
        const int steps = int(std::clamp(std::ceil(2.0f * longest), 1.0f, float(kMaxSampleSteps)));
        const float stepFraction = 1.0f / float(steps);
        const std::array<float, 3> ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<float, 3> ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        for (int k = 0; k <= steps; ++k) {
            const float s = float(k) * stepFraction;
            for (int l = 0; l <= steps - k; ++l) {
                const float u = float(l) * stepFraction;
                const float x = a[0] + ab[0] * s + ac[0] * u;
                const float y = a[1] + ab[1] * s + ac[1] * u;
                const float z = a[2] + ab[2] * s + ac[2] * u;
                // Cells are the integer parts toward zero; anything outside the grid is dropped.
                if (!(x > -1.0f && y > -1.0f && z > -1.0f && x < float(size.nx) && y < float(size.ny)
                      && z < float(size.nz)))
                    continue;
                const int cx = std::min(int(x), size.nx - 1);
                const int cy = std::min(int(y), size.ny - 1);
                const int cz = std::min(int(z), size.nz - 1);
                // Two cores may set one cell at once; both store the same value, atomically,
                // so the grid is the same however the work was scheduled.
                std::atomic_ref<std::uint8_t>(grid[size.index(cx, cy, cz)]).store(kSet, std::memory_order_relaxed);
            }
        }
    };
    const std::size_t triangleCount = mesh.indices.size() / 3;
    detail::forEachRange(triangleCount, detail::rangeCount(triangleCount, 4096),
                         [&](std::size_t first, std::size_t last, std::size_t) {
                             for (std::size_t t = first; t < last; ++t)
                                 sampleTriangle(3 * t);
                         });
}

// Every cell holding `from` made to hold `to`, on all cores.
void replaceAll(std::span<std::uint8_t> grid, std::uint8_t from, std::uint8_t to)
{
    detail::forEachRange(grid.size(), detail::rangeCount(grid.size(), 1 << 20), [&](std::size_t first, std::size_t last, std::size_t) {
        std::replace(grid.begin() + std::ptrdiff_t(first), grid.begin() + std::ptrdiff_t(last), from, to);
    });
}

// One pass per `passes`: every empty cell with a set face neighbour (as the grid stood at
// the start of the pass) becomes set.
void thicken(std::span<std::uint8_t> grid, GridSize size, int passes)
{
    const std::ptrdiff_t dy = size.nx;
    const std::ptrdiff_t dz = std::ptrdiff_t(size.nx) * size.ny;
    const std::size_t parts = detail::rangeCount(std::size_t(size.nz), 4);
    for (int pass = 0; pass < passes; ++pass) {
        // A layer changes only its own empty cells and reads its neighbours for set ones,
        // which no turn of theirs makes or unmakes: the layers are shared out over the cores.
        detail::forEachRangeAlternating(std::size_t(size.nz), parts, [&](std::size_t firstLayer, std::size_t lastLayer, std::size_t) {
            for (int z = int(firstLayer); z < int(lastLayer); ++z)
                for (int y = 0; y < size.ny; ++y) {
                    std::uint8_t* row = grid.data() + size.index(0, y, z);
                    for (int x = 0; x < size.nx; ++x) {
                        std::uint8_t* cell = row + x;
                        if (*cell != kEmpty)
                            continue;
                        if ((x > 0 && cell[-1] == kSet) || (x + 1 < size.nx && cell[1] == kSet)
                            || (y > 0 && cell[-dy] == kSet) || (y + 1 < size.ny && cell[dy] == kSet)
                            || (z > 0 && cell[-dz] == kSet) || (z + 1 < size.nz && cell[dz] == kSet))
                            *cell = kMarked;
                    }
                }
        });
        replaceAll(grid, kMarked, kSet);
    }
}

// Marks every empty cell the grid's border reaches through empty cells, then turns the grid
// into its complement: the shell and every cavity it closes off become the solid.
void fillInside(std::span<std::uint8_t> grid, GridSize size)
{
    std::vector<std::size_t> stack;
    stack.reserve(1024);
    const auto seed = [&](int x, int y, int z) {
        const std::size_t cell = size.index(x, y, z);
        if (grid[cell] == kEmpty)
            fillRegion(grid, size, cell, kEmpty, kMarked, stack);
    };
    for (int y = 0; y < size.ny; ++y)
        for (int x = 0; x < size.nx; ++x) {
            seed(x, y, 0);
            seed(x, y, size.nz - 1);
        }
    for (int z = 0; z < size.nz; ++z)
        for (int x = 0; x < size.nx; ++x) {
            seed(x, 0, z);
            seed(x, size.ny - 1, z);
        }
    for (int z = 0; z < size.nz; ++z)
        for (int y = 0; y < size.ny; ++y) {
            seed(0, y, z);
            seed(size.nx - 1, y, z);
        }
    detail::forEachRange(grid.size(), detail::rangeCount(grid.size(), 1 << 20), [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t i = first; i < last; ++i)
            grid[i] = grid[i] == kMarked ? kEmpty : kSet;
    });
}

std::uint64_t eightCells(std::span<const std::uint8_t> grid, std::size_t at)
{
    std::uint64_t word;
    std::memcpy(&word, grid.data() + at, 8);
    return word;
}

// Whether the eight cells from `at` along x are all empty.
bool noCellSet(std::span<const std::uint8_t> grid, std::size_t at)
{
    return eightCells(grid, at) == 0;
}

// Whether the eight cells from (x, y, z) along x and every face neighbour of theirs are set
// (cells hold 0 or 1 here), so that none of them has an exposed face. Needs x ≥ 1 and
// x + 9 ≤ nx.
bool allHidden(std::span<const std::uint8_t> grid, const GridSize& size, int x, int y, int z)
{
    constexpr std::uint64_t kAllSet = 0x0101010101010101ull;
    if (y == 0 || z == 0 || y + 1 >= size.ny || z + 1 >= size.nz)
        return false;
    const std::size_t at = size.index(x, y, z);
    const std::size_t dy = std::size_t(size.nx), dz = std::size_t(size.nx) * std::size_t(size.ny);
    return eightCells(grid, at) == kAllSet && grid[at - 1] == kSet && grid[at + 8] == kSet
           && eightCells(grid, at - dy) == kAllSet && eightCells(grid, at + dy) == kAllSet
           && eightCells(grid, at - dz) == kAllSet && eightCells(grid, at + dz) == kAllSet;
}

// Wraps the set cells in the quads of their exposed faces, two triangles each, wound
// counter-clockwise seen from outside. Lattice corners are shared between faces; only the
// corners of the two corner layers around the current cell layer are remembered.
BakedMesh extractSurface(std::span<const std::uint8_t> grid, const Lattice& lattice)
{
    const GridSize& size = lattice.size;
    // Corner offsets (dx, dy, dz) of c0..c3 for the faces +X, -X, +Y, -Y, +Z, -Z.
    static constexpr std::array<std::array<std::array<int, 3>, 4>, 6> kFaceCorners{{
        {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    }};
    static constexpr std::array<std::array<int, 3>, 6> kFaceNormals{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

    BakedMesh mesh;
    const std::size_t layerSize = std::size_t(size.nx + 1) * std::size_t(size.ny + 1);
    std::vector<std::uint32_t> lower(layerSize, kNone); // corners with cz = z
    std::vector<std::uint32_t> upper(layerSize, kNone); // corners with cz = z + 1
    const auto isSet = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < size.nx && y < size.ny && z < size.nz && grid[size.index(x, y, z)] != kEmpty;
    };
    for (int z = 0; z < size.nz; ++z) {
        if (z > 0) {
            std::swap(lower, upper);
            std::fill(upper.begin(), upper.end(), kNone);
        }
        for (int y = 0; y < size.ny; ++y)
            for (int x = 0; x < size.nx; ++x) {
                // Eight cells at a time where none can have an exposed face: all empty, or
                // all set with every neighbour set too.
                if (x + 9 <= size.nx && x > 0 && (noCellSet(grid, size.index(x, y, z)) || allHidden(grid, size, x, y, z))) {
                    x += 7;
                    continue;
                }
                if (grid[size.index(x, y, z)] == kEmpty)
                    continue;
                for (std::size_t face = 0; face < 6; ++face) {
                    const auto& n = kFaceNormals[face];
                    if (isSet(x + n[0], y + n[1], z + n[2]))
                        continue;
                    std::array<std::uint32_t, 4> corner{};
                    for (std::size_t k = 0; k < 4; ++k) {
                        const auto& offset = kFaceCorners[face][k];
                        const int cx = x + offset[0], cy = y + offset[1];
                        std::vector<std::uint32_t>& layer = offset[2] ? upper : lower;
                        std::uint32_t& slot = layer[std::size_t(cx) + std::size_t(size.nx + 1) * std::size_t(cy)];
                        if (slot == kNone) {
                            assert(mesh.vertices.size() < kNone);
                            slot = std::uint32_t(mesh.vertices.size());
                            mesh.vertices.push_back({lattice.origin[0] + lattice.cell * float(cx),
                                                     lattice.origin[1] + lattice.cell * float(cy),
                                                     lattice.origin[2] + lattice.cell * float(z + offset[2]), kGrey,
                                                     kGrey, kGrey});
                        }
                        corner[k] = slot;
                    }
                    mesh.indices.insert(mesh.indices.end(),
                                        {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]});
                }
            }
    }
    return mesh;
}

// Moves every vertex part of the way toward the mean of its neighbours (each counted once),
// `passes` times, each pass reading the positions the previous one left.
void laplacianSmooth(BakedMesh& mesh, int passes, float strength)
{
    const std::size_t vertexCount = mesh.vertices.size();
    if (vertexCount == 0 || passes <= 0)
        return;

    // Neighbour lists, sorted and without repeats.
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    const std::size_t cornerCount = mesh.indices.size() / 3 * 3;
    for (std::size_t corner = 0; corner < cornerCount; ++corner)
        start[std::size_t(mesh.indices[corner]) + 1] += 2;
    for (std::size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<std::uint32_t> neighbours(start[vertexCount]);
    {
        std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
        for (std::size_t t = 0; t < cornerCount; t += 3)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = mesh.indices[t + k];
                neighbours[cursor[v]++] = mesh.indices[t + (k + 1) % 3];
                neighbours[cursor[v]++] = mesh.indices[t + (k + 2) % 3];
            }
    }
    // Each vertex's list sorted and made unique where it stands (on all cores), then the
    // lists moved together.
    const std::size_t parts = detail::rangeCount(vertexCount, 4096);
    std::vector<std::uint32_t> uniqueCount(vertexCount, 0);
    detail::forEachRange(vertexCount, parts, [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t v = first; v < last; ++v) {
            const auto begin = neighbours.begin() + start[v];
            const auto end = neighbours.begin() + start[v + 1];
            std::sort(begin, end);
            uniqueCount[v] = std::uint32_t(std::unique(begin, end) - begin);
        }
    });
    std::vector<std::uint32_t> uniqueStart(vertexCount + 1, 0);
    std::size_t out = 0;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        uniqueStart[v] = std::uint32_t(out);
        const auto begin = neighbours.begin() + start[v];
        out = std::size_t(std::copy(begin, begin + uniqueCount[v], neighbours.begin() + std::ptrdiff_t(out)) - neighbours.begin());
    }
    uniqueStart[vertexCount] = std::uint32_t(out);

    std::vector<float> current(vertexCount * 3);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        current[3 * v] = mesh.vertices[v].x;
        current[3 * v + 1] = mesh.vertices[v].y;
        current[3 * v + 2] = mesh.vertices[v].z;
    }
    std::vector<float> next(current.size());
    for (int pass = 0; pass < passes; ++pass) {
        // Every vertex reads the last pass's positions and writes only its own.
        detail::forEachRange(vertexCount, parts, [&](std::size_t firstVertex, std::size_t lastVertex, std::size_t) {
            for (std::size_t v = firstVertex; v < lastVertex; ++v) {
                const std::uint32_t first = uniqueStart[v];
                const std::uint32_t count = uniqueStart[v + 1] - first;
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    const float p = current[3 * v + axis];
                    if (count == 0) {
                        next[3 * v + axis] = p;
                        continue;
                    }
                    float sum = 0.0f;
                    for (std::uint32_t i = 0; i < count; ++i)
                        sum += current[3 * std::size_t(neighbours[first + i]) + axis];
                    next[3 * v + axis] = p + (sum / float(count) - p) * strength;
                }
            }
        });
        std::swap(current, next);
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        mesh.vertices[v].x = current[3 * v];
        mesh.vertices[v].y = current[3 * v + 1];
        mesh.vertices[v].z = current[3 * v + 2];
    }
}

// Area-weighted vertex normals, not normalised.
std::vector<std::array<float, 3>> vertexNormals(const BakedMesh& mesh)
{
    std::vector<std::array<float, 3>> normals(mesh.vertices.size(), {0.0f, 0.0f, 0.0f});
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const auto& a = mesh.vertices[mesh.indices[t]];
        const auto& b = mesh.vertices[mesh.indices[t + 1]];
        const auto& c = mesh.vertices[mesh.indices[t + 2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const std::array<float, 3> n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        for (std::size_t k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                normals[mesh.indices[t + k]][axis] += n[axis];
    }
    return normals;
}

// Settles the remesh on the input: the wrapped cells stand about half a cell proud of the
// surface they were sampled from, so every vertex moves along its normal to the level of
// the nearest point of the input surface within reach, which puts the result at the zero
// level of the input's distance field. A vertex moves only where the solid goes on at least `kSolidDepth` cells behind
// that point, so a wall built around an open sheet keeps its thickness instead of folding
// its two sides onto the sheet. Only positions change, so the result stays closed and
// manifold.
void settleOnInput(BakedMesh& solid, const BakedMesh& input, std::span<const std::uint8_t> grid, const Lattice& lattice)
{
    const detail::NearestSurface surface(input, kProjectionReach * lattice.cell);
    const auto normals = vertexNormals(solid);
    const GridSize& size = lattice.size;
    const auto solidAt = [&](const std::array<float, 3>& p) {
        std::array<int, 3> c{};
        const std::array<int, 3> n{size.nx, size.ny, size.nz};
        for (int axis = 0; axis < 3; ++axis) {
            const float g = std::floor((p[axis] - lattice.origin[axis]) / lattice.cell);
            if (!(g >= 0.0f && g < float(n[axis])))
                return false;
            c[axis] = int(g);
        }
        return grid[size.index(c[0], c[1], c[2])] != kEmpty;
    };
    // Each vertex moves by what it reads alone (the normals were taken before), so the
    // vertices are shared out over the cores.
    const std::size_t vertexCount = solid.vertices.size();
    detail::forEachRange(vertexCount, detail::rangeCount(vertexCount, 4096), [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t v = first; v < last; ++v) {
            auto& vertex = solid.vertices[v];
            const auto& n = normals[v];
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (!(length > 0.0f))
                continue;
            const auto target = surface.nearest({vertex.x, vertex.y, vertex.z});
            if (!target)
                continue;
            const float depth = kSolidDepth * lattice.cell / length;
            const std::array<float, 3> behind{(*target)[0] - n[0] * depth, (*target)[1] - n[1] * depth,
                                              (*target)[2] - n[2] * depth};
            if (!solidAt(behind))
                continue;
            // Along the vertex's own normal only, to the level of the nearest point: moving
            // onto the point itself would bring neighbours that share it onto one spot.
            const float offset = ((*target)[0] - vertex.x) * n[0] + ((*target)[1] - vertex.y) * n[1]
                                 + ((*target)[2] - vertex.z) * n[2];
            const float step = offset / (length * length);
            vertex.x += n[0] * step;
            vertex.y += n[1] * step;
            vertex.z += n[2] * step;
        }
    });
}

} // namespace

std::optional<BakedMesh> makeSolid(const BakedMesh& mesh, const Options& options, std::size_t* droppedPieces)
{
    if (droppedPieces)
        *droppedPieces = 0;
    if (mesh.vertices.size() < 3 || mesh.indices.size() < 3)
        return std::nullopt;
    const auto bounds = finiteBounds(mesh.vertices);
    if (!bounds)
        return std::nullopt;
    const std::array<float, 3> extent{bounds->high[0] - bounds->low[0], bounds->high[1] - bounds->low[1],
                                      bounds->high[2] - bounds->low[2]};
    const float largest = std::max({extent[0], extent[1], extent[2]});
    if (!(std::isfinite(largest) && largest > 0.0f))
        return std::nullopt;

    const int closeRadius = std::max(0, options.closeRadius);
    const int margin = closeRadius + 2;
    Lattice lattice;
    lattice.cell = largest / float(std::max(1, options.resolution));
    if (!(lattice.cell > 0.0f)) // an extent so small that its cells underflow
        return std::nullopt;
    lattice.size = dimensionsFor(extent, lattice.cell, margin);
    // Coarser cells until the grid fits the cap. A cap that not even the margin fits ends
    // when the cell size overflows (after a few hundred steps) and gives nothing.
    while (lattice.size.cellCount() == 0 || cellProduct(lattice.size) > double(options.maxVoxels)) {
        lattice.cell *= 1.25f;
        if (!std::isfinite(lattice.cell))
            return std::nullopt;
        lattice.size = dimensionsFor(extent, lattice.cell, margin);
    }
    if (cellProduct(lattice.size) < 1.0)
        return std::nullopt;
    for (int axis = 0; axis < 3; ++axis)
        lattice.origin[axis] = bounds->low[axis] - float(margin) * lattice.cell;

    const GridSize size = lattice.size;
    std::vector<std::uint8_t> grid(size.cellCount(), kEmpty);
    sampleSurface(mesh, lattice, grid);
    thicken(grid, size, closeRadius);
    fillInside(grid, size);
    if (closeRadius > 0) {
        erode(grid, size, closeRadius);
        cubeClose(grid, size, closeRadius);
    }
    despeckle(grid, size, kDespecklePasses);
    // A piece of extent e covers up to e / cell + 1 cells: one more cell of slack for sampling.
    const double speckCells = std::max(0.0, options.speckFraction) * double(largest) / double(lattice.cell);
    const int speckSpan = speckCells > 0.0 ? int(std::ceil(speckCells)) + 1 : 0;
    const std::size_t dropped = clearSpecks(grid, size, speckSpan);
    for (int round = 0; round < kPinchRounds; ++round) {
        const bool diagonal = resolveDiagonalPinches(grid, size);
        const bool vertex = resolveVertexPinches(grid, size);
        if (!diagonal && !vertex)
            break;
    }

    BakedMesh solid = extractSurface(grid, lattice);
    if (solid.vertices.size() < 4 || solid.indices.size() < 12)
        return std::nullopt;
    laplacianSmooth(solid, options.smoothPasses, options.smoothStrength);
    if (options.settleOnInput)
        settleOnInput(solid, mesh, grid, lattice);
    if (droppedPieces)
        *droppedPieces = dropped;
    return solid;
}

} // namespace sculptory::mesh::MeshSolidify
