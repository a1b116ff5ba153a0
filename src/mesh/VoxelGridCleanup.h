#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Clean-up operations on a solid voxel grid, run by the voxel remesh before it extracts the
// surface: shrink a thickened shell back, close small dents, drop specks and loose pieces,
// and repair the two cell patterns whose extracted surface would not be manifold (cells that
// touch only along an edge, and cells that touch only at a corner).
//
// A grid is one byte per cell, 0 for empty and 1 for set, cell (x, y, z) at index
// x + nx * (y + ny * z). Every operation works in place on the caller's bytes and uses no
// second grid: where an operation must judge cells by the grid as it stood at the start of a
// pass, the cells it changes are tagged first and settled at the end of the pass. All fills
// run over an explicit stack of cell runs, never by recursion.
namespace sculptory::mesh::MeshSolidify {

// A cell of a grid is empty or set; passes use other values only while they run.
inline constexpr std::uint8_t kEmpty = 0;
inline constexpr std::uint8_t kSet = 1;

struct GridSize {
    int nx = 0;
    int ny = 0;
    int nz = 0;

    std::size_t cellCount() const { return std::size_t(nx) * std::size_t(ny) * std::size_t(nz); }
    std::size_t index(int x, int y, int z) const
    {
        return std::size_t(x) + std::size_t(nx) * (std::size_t(y) + std::size_t(ny) * std::size_t(z));
    }
};

// `times` passes of 6-neighbour erosion: a set cell stays set only when it is not on the
// grid's border and all six face neighbours are set.
void erode(std::span<std::uint8_t> grid, GridSize size, int times);

// Morphological closing with a cube of edge 2 * radius + 1 cells: a dilation, then an
// erosion, each done as separable line sweeps along x, y and z. Cells beyond the grid never
// count as set, so the closing also shaves what touches the border.
void cubeClose(std::span<std::uint8_t> grid, GridSize size, int radius);

// At most `maxPasses` passes over the interior cells: a set cell with at most one set face
// neighbour is cleared, an empty cell with at least five is set. Stops early when a pass
// changes nothing; grids with a dimension of 2 or less are left alone.
void despeckle(std::span<std::uint8_t> grid, GridSize size, int maxPasses);

// Clears every 6-connected piece but the one with the most cells; on a tie the piece whose
// first cell comes first in index order stays. Returns how many pieces were cleared.
std::size_t keepLargestComponent(std::span<std::uint8_t> grid, GridSize size);

// Clears the specks: every 6-connected piece whose bounding box spans fewer than
// `minimumSpan` cells along its longest side, except the widest piece (the first on a tie),
// which always stays. Pieces at least that wide are parts of the model and stay, however
// many there are. Returns how many pieces were cleared; a span of 1 or less clears nothing.
std::size_t clearSpecks(std::span<std::uint8_t> grid, GridSize size, int minimumSpan);

// In every 2 x 2 square of the x-y, x-z and y-z planes whose set cells touch only
// diagonally, sets one more cell so that they share a face. Returns whether anything changed.
bool resolveDiagonalPinches(std::span<std::uint8_t> grid, GridSize size);

// Replaces every 2 x 2 x 2 block whose set cells, or empty cells, fall apart into several
// face-connected pieces by the nearest configuration (in added cells) that does not.
// Cells are only ever added. Returns whether anything changed.
bool resolveVertexPinches(std::span<std::uint8_t> grid, GridSize size);

// The cells a region covers, corner to corner, both included.
struct CellBox {
    std::array<int, 3> low{};
    std::array<int, 3> high{};

    // Cells along the box's longest side.
    int span() const { return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) + 1; }
};

// Writes `to` into every cell of the 6-connected region of cells holding `from` that
// contains `seed` and returns how many cells it wrote (0 when the seed does not hold
// `from`). `stack` is scratch space the caller may reuse between calls; `box`, when given,
// receives the region's bounding box.
std::size_t fillRegion(std::span<std::uint8_t> grid, GridSize size, std::size_t seed, std::uint8_t from,
                       std::uint8_t to, std::vector<std::size_t>& stack, CellBox* box = nullptr);

} // namespace sculptory::mesh::MeshSolidify
