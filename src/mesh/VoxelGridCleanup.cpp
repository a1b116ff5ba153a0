#include "mesh/VoxelGridCleanup.h"

#include "mesh/detail/ParallelRanges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstring>
#include <initializer_list>

namespace sculptory::mesh::MeshSolidify {

namespace {

// Cell values while a pass is under way. Outside a call only kEmpty and kSet occur.
constexpr std::uint8_t kWasSet = 2;    // set at the start of the pass, cleared at its end
constexpr std::uint8_t kWasEmpty = 3;  // empty at the start of the pass, set at its end

bool checked(std::span<std::uint8_t> grid, GridSize size)
{
    assert(size.nx >= 0 && size.ny >= 0 && size.nz >= 0);
    assert(grid.size() == size.cellCount());
    return size.cellCount() > 0 && grid.size() == size.cellCount();
}

// Number of face-connected pieces among the set bits of a 2 x 2 x 2 block configuration;
// bit i is the corner (i & 1, (i >> 1) & 1, (i >> 2) & 1), so face neighbours differ by 1, 2 or 4.
int pieces(std::uint8_t configuration)
{
    int count = 0;
    std::uint8_t unvisited = configuration;
    while (unvisited != 0) {
        ++count;
        std::uint8_t piece = std::uint8_t(unvisited & -unvisited);
        std::uint8_t grown = piece;
        do {
            piece = grown;
            for (int bit = 0; bit < 8; ++bit)
                if (piece & (1u << bit))
                    grown |= std::uint8_t(((1u << (bit ^ 1)) | (1u << (bit ^ 2)) | (1u << (bit ^ 4))) & configuration);
        } while (grown != piece);
        unvisited &= std::uint8_t(~piece);
    }
    return count;
}

// For every block configuration, the configuration with cells added until neither the set
// nor the empty corners fall apart: each step adds the empty corner with the most set face
// neighbours (the lowest bit on a tie). 128 of the 256 entries differ from their index.
const std::array<std::uint8_t, 256>& manifoldBlock()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> entries{};
        for (int configuration = 0; configuration < 256; ++configuration) {
            auto a = std::uint8_t(configuration);
            while (pieces(a) > 1 || pieces(std::uint8_t(~a)) > 1) {
                int best = -1;
                int bestCount = -1;
                for (int bit = 0; bit < 8; ++bit) {
                    if (a & (1u << bit))
                        continue;
                    const int count = ((a >> (bit ^ 1)) & 1) + ((a >> (bit ^ 2)) & 1) + ((a >> (bit ^ 4)) & 1);
                    if (count > bestCount) {
                        best = bit;
                        bestCount = count;
                    }
                }
                a |= std::uint8_t(1u << best);
            }
            entries[std::size_t(configuration)] = a;
        }
        return entries;
    }();
    return table;
}

// Whether `span` (8 or 9) cells from each of the rows starting at `starts` all hold the same
// value as the first, 0 or 1: a run of squares or blocks over them has nothing to repair.
bool uniformRows(const std::uint8_t* cells, std::initializer_list<std::size_t> starts, int span)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint8_t value = cells[*starts.begin()];
    if (value > kSet)
        return false;
    const std::uint64_t pattern = value ? kOnes : 0;
    for (const std::size_t start : starts) {
        std::uint64_t word;
        std::memcpy(&word, cells + start, 8);
        if (word != pattern || (span > 8 && cells[start + 8] != value))
            return false;
    }
    return true;
}

// Turns every cell tagged in a pass into its final value.
void settle(std::span<std::uint8_t> grid)
{
    detail::forEachRange(grid.size(), detail::rangeCount(grid.size(), 1 << 20), [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t i = first; i < last; ++i)
            grid[i] = (grid[i] == kSet || grid[i] == kWasEmpty) ? kSet : kEmpty;
    });
}

// One sweep of the cube dilation (value 1) or erosion (value 0) along one axis, on `lanes`
// neighbouring lines that start at `base`, `base` + 1, ... and step `lineStride` per cell.
// Each cell ends up holding `value` when a cell of its line within `radius` held it.
void sweepLanes(std::uint8_t* base, int lanes, std::size_t lineStride, int length, int radius, std::uint8_t value,
                std::vector<int>& forward, std::vector<int>& distance)
{
    const int far = radius + 1;
    forward.resize(std::size_t(lanes) * std::size_t(length));
    distance.assign(std::size_t(lanes), far);
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* line = base + std::size_t(i) * lineStride;
        int* out = forward.data() + std::size_t(i) * std::size_t(lanes);
        for (int lane = 0; lane < lanes; ++lane) {
            distance[lane] = line[lane] == value ? 0 : std::min(distance[lane] + 1, far);
            out[lane] = distance[lane];
        }
    }
    const auto opposite = std::uint8_t(value == kSet ? kEmpty : kSet);
    distance.assign(std::size_t(lanes), far);
    for (int i = length - 1; i >= 0; --i) {
        std::uint8_t* line = base + std::size_t(i) * lineStride;
        const int* in = forward.data() + std::size_t(i) * std::size_t(lanes);
        for (int lane = 0; lane < lanes; ++lane) {
            distance[lane] = line[lane] == value ? 0 : std::min(distance[lane] + 1, far);
            line[lane] = std::min(in[lane], distance[lane]) <= radius ? value : opposite;
        }
    }
}

// Runs `work(first, last)` over [0, count) on all cores, in ranges of whole layers.
template <typename Work>
void forEachLayers(int count, Work&& work)
{
    detail::forEachRange(std::size_t(count), detail::rangeCount(std::size_t(count), 4),
                         [&](std::size_t first, std::size_t last, std::size_t) { work(int(first), int(last)); });
}

// Dilation (value 1) or erosion (value 0) by the (2r + 1)^3 cube, axis by axis. Along y and z
// a whole row of x is swept at once, so memory is read in order. The lines of one axis are
// independent, so each core sweeps its own layers.
void sweep(std::span<std::uint8_t> grid, GridSize size, int radius, std::uint8_t value)
{
    std::uint8_t* cells = grid.data();
    forEachLayers(size.nz, [&](int first, int last) {
        std::vector<int> forward, distance;
        for (int z = first; z < last; ++z)
            for (int y = 0; y < size.ny; ++y)
                sweepLanes(cells + size.index(0, y, z), 1, 1, size.nx, radius, value, forward, distance);
    });
    forEachLayers(size.nz, [&](int first, int last) {
        std::vector<int> forward, distance;
        for (int z = first; z < last; ++z)
            sweepLanes(cells + size.index(0, 0, z), size.nx, std::size_t(size.nx), size.ny, radius, value, forward,
                       distance);
    });
    forEachLayers(size.ny, [&](int first, int last) {
        std::vector<int> forward, distance;
        for (int y = first; y < last; ++y)
            sweepLanes(cells + size.index(0, y, 0), size.nx, std::size_t(size.nx) * std::size_t(size.ny), size.nz,
                       radius, value, forward, distance);
    });
}

} // namespace

std::size_t fillRegion(std::span<std::uint8_t> grid, GridSize size, std::size_t seed, std::uint8_t from,
                       std::uint8_t to, std::vector<std::size_t>& stack, CellBox* box)
{
    assert(from != to);
    if (!checked(grid, size) || seed >= grid.size() || grid[seed] != from)
        return 0;
    const auto nx = std::size_t(size.nx);
    const auto sliceSize = nx * std::size_t(size.ny);
    std::size_t filled = 0;
    stack.clear();
    stack.push_back(seed);
    while (!stack.empty()) {
        const std::size_t cell = stack.back();
        stack.pop_back();
        if (grid[cell] != from)
            continue;
        // Widen to the whole run of `from` cells along x, fill it, then queue the first cell
        // of every run of `from` cells beside it in the four neighbouring rows.
        const std::size_t rowStart = cell - cell % nx;
        std::size_t left = cell;
        while (left > rowStart && grid[left - 1] == from)
            --left;
        std::size_t right = cell;
        while (right + 1 < rowStart + nx && grid[right + 1] == from)
            ++right;
        std::fill(grid.begin() + std::ptrdiff_t(left), grid.begin() + std::ptrdiff_t(right) + 1, to);
        const std::size_t y = (cell / nx) % std::size_t(size.ny);
        const std::size_t z = cell / sliceSize;
        if (box) {
            const std::array<int, 3> first{int(left - rowStart), int(y), int(z)};
            const std::array<int, 3> last{int(right - rowStart), int(y), int(z)};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                box->low[axis] = filled == 0 ? first[axis] : std::min(box->low[axis], first[axis]);
                box->high[axis] = filled == 0 ? last[axis] : std::max(box->high[axis], last[axis]);
            }
        }
        filled += right - left + 1;

        const auto queueRow = [&](std::ptrdiff_t offset) {
            bool inRun = false;
            for (std::size_t i = left; i <= right; ++i) {
                const std::size_t next = std::size_t(std::ptrdiff_t(i) + offset);
                const bool open = grid[next] == from;
                if (open && !inRun)
                    stack.push_back(next);
                inRun = open;
            }
        };
        if (y > 0)
            queueRow(-std::ptrdiff_t(nx));
        if (y + 1 < std::size_t(size.ny))
            queueRow(std::ptrdiff_t(nx));
        if (z > 0)
            queueRow(-std::ptrdiff_t(sliceSize));
        if (z + 1 < std::size_t(size.nz))
            queueRow(std::ptrdiff_t(sliceSize));
    }
    return filled;
}

void erode(std::span<std::uint8_t> grid, GridSize size, int times)
{
    if (times <= 0 || !checked(grid, size))
        return;
    const std::ptrdiff_t dx = 1;
    const std::ptrdiff_t dy = size.nx;
    const std::ptrdiff_t dz = std::ptrdiff_t(size.nx) * size.ny;
    const std::size_t parts = detail::rangeCount(std::size_t(size.nz), 4);
    for (int pass = 0; pass < times; ++pass) {
        // Layers change only themselves and read their neighbours as set or empty, which a
        // neighbour's turn never changes; so the layers are shared out over the cores.
        std::atomic<bool> any = false;
        detail::forEachRangeAlternating(std::size_t(size.nz), parts, [&](std::size_t firstLayer, std::size_t lastLayer, std::size_t) {
        for (int z = int(firstLayer); z < int(lastLayer); ++z) {
            for (int y = 0; y < size.ny; ++y) {
                const bool borderRow = z == 0 || z == size.nz - 1 || y == 0 || y == size.ny - 1;
                std::uint8_t* row = grid.data() + size.index(0, y, z);
                for (int x = 0; x < size.nx; ++x) {
                    std::uint8_t* cell = row + x;
                    if (*cell != kSet)
                        continue;
                    any.store(true, std::memory_order_relaxed);
                    // Cells cleared earlier in this pass still count as set (kWasSet).
                    if (borderRow || x == 0 || x == size.nx - 1 || cell[-dx] == kEmpty || cell[dx] == kEmpty
                        || cell[-dy] == kEmpty || cell[dy] == kEmpty || cell[-dz] == kEmpty || cell[dz] == kEmpty)
                        *cell = kWasSet;
                }
            }
        }
        });
        settle(grid);
        if (!any)
            return;
    }
}

void cubeClose(std::span<std::uint8_t> grid, GridSize size, int radius)
{
    if (radius < 0 || !checked(grid, size))
        return;
    sweep(grid, size, radius, kSet);
    sweep(grid, size, radius, kEmpty);
}

void despeckle(std::span<std::uint8_t> grid, GridSize size, int maxPasses)
{
    if (maxPasses <= 0 || size.nx <= 2 || size.ny <= 2 || size.nz <= 2 || !checked(grid, size))
        return;
    const std::ptrdiff_t dy = size.nx;
    const std::ptrdiff_t dz = std::ptrdiff_t(size.nx) * size.ny;
    // Set at the start of the pass: kSet, or kWasSet for a cell already listed for clearing.
    const auto wasSet = [](std::uint8_t cell) { return cell == kSet || cell == kWasSet; };
    // Interior layers 1 … nz − 2, shared out over the cores as in erode(); each range of
    // layers lists the cells it tagged.
    const std::size_t layers = std::size_t(size.nz - 2);
    const std::size_t parts = detail::rangeCount(layers, 4);
    std::vector<std::vector<std::size_t>> changed(2 * parts);
    for (int pass = 0; pass < maxPasses; ++pass) {
        for (auto& list : changed)
            list.clear();
        detail::forEachRangeAlternating(layers, parts, [&](std::size_t firstLayer, std::size_t lastLayer, std::size_t range) {
            std::vector<std::size_t>& tagged = changed[range];
            for (int z = 1 + int(firstLayer); z < 1 + int(lastLayer); ++z) {
                for (int y = 1; y < size.ny - 1; ++y) {
                    const std::size_t rowStart = size.index(0, y, z);
                    for (int x = 1; x < size.nx - 1; ++x) {
                        std::uint8_t* cell = grid.data() + rowStart + std::size_t(x);
                        const int neighbours = wasSet(cell[-1]) + wasSet(cell[1]) + wasSet(cell[-dy]) + wasSet(cell[dy])
                                               + wasSet(cell[-dz]) + wasSet(cell[dz]);
                        if (*cell == kSet && neighbours <= 1) {
                            *cell = kWasSet;
                            tagged.push_back(rowStart + std::size_t(x));
                        } else if (*cell == kEmpty && neighbours >= 5) {
                            *cell = kWasEmpty;
                            tagged.push_back(rowStart + std::size_t(x));
                        }
                    }
                }
            }
        });
        bool any = false;
        for (const auto& list : changed) {
            any = any || !list.empty();
            for (const std::size_t cell : list)
                grid[cell] = grid[cell] == kWasEmpty ? kSet : kEmpty;
        }
        if (!any)
            return;
    }
}

std::size_t keepLargestComponent(std::span<std::uint8_t> grid, GridSize size)
{
    if (!checked(grid, size))
        return 0;
    // Label each piece by filling it with kWasSet, noting its first cell and its size.
    std::vector<std::size_t> stack;
    std::size_t largestSeed = 0;
    std::size_t largestCount = 0;
    std::size_t pieceCount = 0;
    for (std::size_t cell = 0; cell < grid.size(); ++cell) {
        if (grid[cell] != kSet)
            continue;
        const std::size_t count = fillRegion(grid, size, cell, kSet, kWasSet, stack);
        ++pieceCount;
        if (count > largestCount) {
            largestCount = count;
            largestSeed = cell;
        }
    }
    if (pieceCount == 0)
        return 0;
    // Refill the winner as set; every other piece still holds kWasSet and is cleared.
    fillRegion(grid, size, largestSeed, kWasSet, kSet, stack);
    if (pieceCount > 1)
        std::replace(grid.begin(), grid.end(), kWasSet, kEmpty);
    return pieceCount - 1;
}

std::size_t clearSpecks(std::span<std::uint8_t> grid, GridSize size, int minimumSpan)
{
    if (minimumSpan <= 1 || !checked(grid, size))
        return 0;
    // Label each piece by filling it with kWasSet, noting its first cell and its span.
    struct Piece {
        std::size_t seed;
        int span;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> stack;
    for (std::size_t cell = 0; cell < grid.size(); ++cell) {
        if (grid[cell] != kSet)
            continue;
        CellBox box;
        fillRegion(grid, size, cell, kSet, kWasSet, stack, &box);
        pieces.push_back({cell, box.span()});
    }
    if (pieces.empty())
        return 0;
    const auto widest = std::max_element(pieces.begin(), pieces.end(),
                                         [](const Piece& a, const Piece& b) { return a.span < b.span; });
    // Refill the pieces that stay as set; the specks still hold kWasSet and are cleared.
    std::size_t cleared = 0;
    for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
        if (piece == widest || piece->span >= minimumSpan)
            fillRegion(grid, size, piece->seed, kWasSet, kSet, stack);
        else
            ++cleared;
    }
    if (cleared > 0)
        std::replace(grid.begin(), grid.end(), kWasSet, kEmpty);
    return cleared;
}

bool resolveDiagonalPinches(std::span<std::uint8_t> grid, GridSize size)
{
    if (!checked(grid, size))
        return false;
    // a is the square's lowest cell, c one step along the first axis, d one step along the
    // second and b one step along both. A square's cells all lie in one plane, and a fix
    // changes only that plane, so planes are independent: each orientation's planes are
    // shared out over the cores, and within a plane the squares keep their order (x-rows
    // are swept together, which leaves each plane's order as it was).
    std::atomic<bool> changed = false;
    const auto fix = [&](std::size_t a, std::size_t c, std::size_t d, std::size_t b) {
        if (grid[a] && grid[b] && !grid[c] && !grid[d]) {
            grid[c] = kSet;
            changed.store(true, std::memory_order_relaxed);
        } else if (grid[c] && grid[d] && !grid[a] && !grid[b]) {
            grid[a] = kSet;
            changed.store(true, std::memory_order_relaxed);
        }
    };
    const std::size_t dx = 1;
    const std::size_t dy = std::size_t(size.nx);
    const std::size_t dz = std::size_t(size.nx) * std::size_t(size.ny);
    // Squares in the x-y planes (one per z) and the x-z planes (one per y): a run of eight
    // squares whose two rows are uniform needs nothing.
    forEachLayers(size.nz, [&](int first, int last) {
        for (int z = first; z < last; ++z)
            for (int y = 0; y + 1 < size.ny; ++y)
                for (int x = 0; x + 1 < size.nx; ++x) {
                    const std::size_t a = size.index(x, y, z);
                    if (x + 9 <= size.nx && uniformRows(grid.data(), {a, a + dy}, 9)) {
                        x += 7;
                        continue;
                    }
                    fix(a, a + dx, a + dy, a + dx + dy);
                }
    });
    forEachLayers(size.ny, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int z = 0; z + 1 < size.nz; ++z)
                for (int x = 0; x + 1 < size.nx; ++x) {
                    const std::size_t a = size.index(x, y, z);
                    if (x + 9 <= size.nx && uniformRows(grid.data(), {a, a + dz}, 9)) {
                        x += 7;
                        continue;
                    }
                    fix(a, a + dx, a + dz, a + dx + dz);
                }
    });
    // Squares in the y-z planes (one per x): z, then y within a plane, as before; the planes
    // are independent, so x runs innermost and each core takes a range of planes.
    forEachLayers(size.nx, [&](int first, int last) {
        for (int z = 0; z + 1 < size.nz; ++z)
            for (int y = 0; y + 1 < size.ny; ++y) {
                const std::size_t row = size.index(0, y, z);
                for (int x = first; x < last; ++x) {
                    const std::size_t a = row + std::size_t(x);
                    if (x + 8 <= last && uniformRows(grid.data(), {a, a + dy, a + dz, a + dy + dz}, 8)) {
                        x += 7;
                        continue;
                    }
                    fix(a, a + dy, a + dz, a + dy + dz);
                }
            }
    });
    return changed;
}

bool resolveVertexPinches(std::span<std::uint8_t> grid, GridSize size)
{
    if (size.nz <= 1 || size.ny <= 1 || size.nx <= 1 || !checked(grid, size))
        return false;
    const auto& table = manifoldBlock();
    const std::size_t dy = std::size_t(size.nx);
    const std::size_t dz = std::size_t(size.nx) * std::size_t(size.ny);
    const std::array<std::size_t, 8> offsets{0, 1, dy, dy + 1, dz, dz + 1, dz + dy, dz + dy + 1};
    bool changed = false;
    for (int z = 0; z + 1 < size.nz; ++z)
        for (int y = 0; y + 1 < size.ny; ++y)
            for (int x = 0; x + 1 < size.nx; ++x) {
                // Eight blocks over uniform rows are whole already; the blocks stay in
                // order, as a repair may change what a later block sees.
                const std::size_t at = size.index(x, y, z);
                if (x + 9 <= size.nx && uniformRows(grid.data(), {at, at + dy, at + dz, at + dy + dz}, 9)) {
                    x += 7;
                    continue;
                }
                std::uint8_t* block = grid.data() + at;
                unsigned configuration = 0;
                for (unsigned bit = 0; bit < 8; ++bit)
                    configuration |= unsigned(block[offsets[bit]] != kEmpty) << bit;
                const unsigned repaired = table[configuration];
                if (repaired == configuration)
                    continue;
                for (unsigned bit = 0; bit < 8; ++bit)
                    if (repaired & (1u << bit))
                        block[offsets[bit]] = kSet;
                changed = true;
            }
    return changed;
}

} // namespace sculptory::mesh::MeshSolidify
