/*
 * Checks the voxel clean-up steps on small grids whose right answer can be worked out by hand, or
 * by a plain second method in the case of the region fill. A test draws shapes into a grid, hands
 * its cell vector and size to a clean-up function that edits the vector in place, then compares
 * the cells, the number of set cells or the return value. Because the call overwrites its input, a
 * test that needs the earlier state copies it first. The tests build their own grids and share no
 * state.
 */
#include "mesh/VoxelGridCleanup.h"

#include <gtest/gtest.h>

#include <array>
#include <queue>
#include <random>
#include <tuple>

using namespace sculptory::mesh::MeshSolidify;

namespace {

struct Grid {
    // Must be declared before cells: members are initialised in declaration order, and the length
    // of cells comes from size.cellCount().
    GridSize size;
    std::vector<std::uint8_t> cells;

    Grid(int nx, int ny, int nz) : size{nx, ny, nz}, cells(size.cellCount(), 0) {}

    std::uint8_t& at(int x, int y, int z) { return cells[size.index(x, y, z)]; }
    // Both corners are inclusive, so {2, 2, 2} to {4, 4, 4} sets 27 cells. There is no range
    // check; the box has to lie inside the grid. A value of 0 cuts a hole.
    void fillBox(std::array<int, 3> from, std::array<int, 3> to, std::uint8_t value = 1)
    {
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x)
                    at(x, y, z) = value;
    }
    // Counts cells that hold exactly 1, whereas setCells() lists any non-zero cell.
    int count() const { return int(std::count(cells.begin(), cells.end(), 1)); }
    // Lists x fastest, then y, then z. Expected lists must be written in this order, since they
    // are compared as vectors.
    std::vector<std::tuple<int, int, int>> setCells() const
    {
        std::vector<std::tuple<int, int, int>> out;
        for (int z = 0; z < size.nz; ++z)
            for (int y = 0; y < size.ny; ++y)
                for (int x = 0; x < size.nx; ++x)
                    if (cells[size.index(x, y, z)])
                        out.emplace_back(x, y, z);
        return out;
    }
};

using Cells = std::vector<std::tuple<int, int, int>>;

TEST(VoxelGridCleanup, ErodeKeepsOnlyCellsWithAllSixNeighboursAndClearsTheBorder)
{
    Grid grid(7, 7, 7);
    grid.fillBox({2, 2, 2}, {4, 4, 4});
    grid.at(0, 1, 1) = 1; // a border cell and its neighbour
    grid.at(1, 1, 1) = 1;

    Grid unchanged = grid;
    erode(unchanged.cells, unchanged.size, 0);
    EXPECT_EQ(unchanged.cells, grid.cells);

    erode(grid.cells, grid.size, 1);
    // Of the 3 x 3 x 3 box only the centre has all six neighbours set. The cell at (1, 1, 1) goes
    // because (2, 1, 1), among others, is empty.
    EXPECT_EQ(grid.setCells(), (Cells{{3, 3, 3}}));

    Grid full(4, 4, 4);
    full.fillBox({0, 0, 0}, {3, 3, 3});
    erode(full.cells, full.size, 1);
    EXPECT_EQ(full.setCells(), (Cells{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {2, 2, 1}, {1, 1, 2}, {2, 1, 2}, {1, 2, 2}, {2, 2, 2}}))
        << "every border cell goes, even inside a full grid";
}

TEST(VoxelGridCleanup, CubeClosingFillsHolesAndNotchesButKeepsABox)
{
    // A slab 6 cells thick with a one-cell hole and a notch 4 cells wide cut into its top.
    Grid slab(20, 20, 16);
    // Leaves three empty cells at the x and y sides and more in z, so growth by two cells stays
    // inside the grid.
    slab.fillBox({3, 3, 4}, {16, 16, 9});
    Grid expected = slab;
    slab.at(8, 8, 6) = 0;
    // The notch runs through the whole y depth, so it can only be bridged from its two x sides:
    // two cells from each cover x = 6 to 9.
    slab.fillBox({6, 3, 8}, {9, 16, 9}, 0);
    cubeClose(slab.cells, slab.size, 2);
    EXPECT_EQ(slab.cells, expected.cells);

    Grid box(16, 16, 16);
    box.fillBox({4, 5, 6}, {9, 10, 11});
    const auto before = box.cells;
    cubeClose(box.cells, box.size, 2);
    EXPECT_EQ(box.cells, before);

    // A notch 5 cells wide is wider than the cube and stays open.
    Grid wide(20, 20, 16);
    wide.fillBox({3, 3, 4}, {16, 16, 9});
    // Two cells from each side reach x = 7 and x = 9, which leaves x = 8 open above the slab. All
    // notch cells lie within two cells of that gap, so none may be filled.
    wide.fillBox({6, 3, 8}, {10, 16, 9}, 0);
    const int cellsBefore = wide.count();
    cubeClose(wide.cells, wide.size, 2);
    EXPECT_EQ(wide.count(), cellsBefore);
}

TEST(VoxelGridCleanup, DespeckleClearsLoneCellsAndFillsPits)
{
    Grid grid(12, 12, 12);
    grid.at(2, 2, 2) = 1;                    // alone
    grid.fillBox({5, 5, 5}, {9, 9, 9});
    grid.at(7, 7, 7) = 0;                    // a pit with six set neighbours
    grid.at(0, 0, 0) = 1;                    // border cells are never touched
    despeckle(grid.cells, grid.size, 4);
    EXPECT_EQ(grid.at(2, 2, 2), 0);
    EXPECT_EQ(grid.at(7, 7, 7), 1);
    EXPECT_EQ(grid.at(0, 0, 0), 1);
    // 125 cells for the box with its pit filled, plus the grid corner. The full 125 also shows
    // that the box's own corners, with three set neighbours each, survive.
    EXPECT_EQ(grid.count(), 5 * 5 * 5 + 1);

    // With only two layers in z every cell is a border cell, so even a lone one stays.
    Grid flat(5, 5, 2);
    flat.at(2, 2, 1) = 1;
    despeckle(flat.cells, flat.size, 4);
    EXPECT_EQ(flat.count(), 1) << "a grid two cells thick is left alone";
}

TEST(VoxelGridCleanup, KeepLargestComponentKeepsTheBiggerPieceOrTheFirstOnATie)
{
    Grid tie(12, 4, 4);
    tie.fillBox({7, 1, 1}, {11, 2, 1}); // 10 cells; its first cell comes first in index order
    tie.fillBox({0, 1, 2}, {4, 2, 2});  // 10 cells
    // The return value is the number of pieces removed, not of pieces found.
    EXPECT_EQ(keepLargestComponent(tie.cells, tie.size), 1u);
    EXPECT_EQ(tie.count(), 10);
    EXPECT_EQ(tie.at(7, 1, 1), 1);
    EXPECT_EQ(tie.at(0, 1, 2), 0);

    Grid bigger(12, 4, 4);
    bigger.fillBox({0, 0, 0}, {2, 0, 0});
    bigger.fillBox({5, 1, 1}, {10, 2, 2});
    // Touches the large box only corner to corner at (10, 2, 2), which does not join them, so it
    // counts as a piece of its own.
    bigger.at(11, 3, 3) = 1;
    EXPECT_EQ(keepLargestComponent(bigger.cells, bigger.size), 2u) << "the bar and the lone cell";
    EXPECT_EQ(bigger.count(), 24);
    EXPECT_EQ(bigger.at(0, 0, 0), 0);

    Grid one(5, 5, 5);
    one.fillBox({1, 1, 1}, {3, 3, 1});
    const auto before = one.cells;
    EXPECT_EQ(keepLargestComponent(one.cells, one.size), 0u);
    EXPECT_EQ(one.cells, before);
}

// A speck is told by its span, not its volume: a thin leg of few cells is a part of the
// model, a compact clump of more cells is not when it is short.
TEST(VoxelGridCleanup, ClearSpecksKeepsEveryWidePieceAndTheWidest)
{
    Grid parts(16, 8, 8);
    parts.fillBox({0, 0, 0}, {9, 0, 0}); // a leg: 10 cells long, 10 cells in all
    parts.fillBox({2, 3, 3}, {5, 6, 6}); // a body: 4 cells wide, 64 cells
    parts.fillBox({12, 5, 5}, {14, 7, 7}); // a clump: 3 cells wide, 27 cells
    parts.at(15, 0, 7) = 1;              // a lone cell
    // The limit is inclusive: the body is exactly 4 cells wide and stays. What remains is 10 + 64
    // = 74 cells.
    EXPECT_EQ(clearSpecks(parts.cells, parts.size, 4), 2u) << "the clump and the lone cell";
    EXPECT_EQ(parts.count(), 74);
    EXPECT_EQ(parts.at(9, 0, 0), 1);
    EXPECT_EQ(parts.at(2, 3, 3), 1);
    EXPECT_EQ(parts.at(13, 6, 6), 0);

    Grid specks(12, 4, 4);
    specks.fillBox({0, 0, 0}, {1, 1, 1}); // 2 cells wide, the first of the widest
    specks.fillBox({8, 2, 2}, {9, 3, 3});
    specks.at(5, 0, 3) = 1;
    // Both cubes are 2 cells wide, below the limit of 6. One must remain, and the tie goes to the
    // first, so the other cube and the lone cell are the two removed.
    EXPECT_EQ(clearSpecks(specks.cells, specks.size, 6), 2u) << "the widest piece always stays";
    EXPECT_EQ(specks.count(), 8);
    EXPECT_EQ(specks.at(0, 0, 0), 1);

    // No piece is narrower than one cell, so limits of 0 and 1 have nothing to remove.
    for (const int span : {0, 1}) {
        Grid untouched(12, 4, 4);
        untouched.fillBox({0, 0, 0}, {1, 1, 1});
        untouched.at(5, 0, 3) = 1;
        const auto before = untouched.cells;
        EXPECT_EQ(clearSpecks(untouched.cells, untouched.size, span), 0u) << span;
        EXPECT_EQ(untouched.cells, before);
    }
}

TEST(VoxelGridCleanup, FillRegionMatchesAPlainBreadthFirstFill)
{
    // A fixed seed and the raw generator output, without a library distribution, give the same
    // grid on every platform.
    std::mt19937 random(7);
    Grid grid(23, 17, 13);
    for (auto& cell : grid.cells)
        cell = random() % 100 < 62 ? 1 : 0;

    // Reference: breadth-first over face neighbours.
    std::vector<std::uint8_t> reference = grid.cells;
    const std::size_t seed = grid.size.index(11, 8, 6);
    reference[seed] = 1;
    // The random pattern may have left the seed cell empty, and a fill that starts on a cell
    // without the wanted value does nothing.
    grid.cells[seed] = 1;
    std::queue<std::array<int, 3>> queue;
    queue.push({11, 8, 6});
    reference[seed] = 5;
    std::size_t expectedCount = 1;
    while (!queue.empty()) {
        const auto [x, y, z] = queue.front();
        queue.pop();
        const std::array<std::array<int, 3>, 6> steps{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
        for (const auto& step : steps) {
            const int nx = x + step[0], ny = y + step[1], nz = z + step[2];
            if (nx < 0 || ny < 0 || nz < 0 || nx >= grid.size.nx || ny >= grid.size.ny || nz >= grid.size.nz)
                continue;
            auto& cell = reference[grid.size.index(nx, ny, nz)];
            if (cell == 1) {
                // Marked when queued, not when taken out, so a cell reached from several
                // neighbours is queued and counted once.
                cell = 5;
                ++expectedCount;
                queue.push({nx, ny, nz});
            }
        }
    }

    std::vector<std::size_t> stack;
    EXPECT_EQ(fillRegion(grid.cells, grid.size, seed, 1, 5, stack), expectedCount);
    // Compares whole grids, so cells holding 1 that the seed cannot reach must still hold 1.
    EXPECT_EQ(grid.cells, reference);
    EXPECT_EQ(fillRegion(grid.cells, grid.size, seed, 1, 5, stack), 0u) << "the seed no longer holds the value";
}

TEST(VoxelGridCleanup, DiagonalPinchesGetAFaceInCommon)
{
    Grid grid(3, 3, 3);
    grid.at(0, 0, 0) = 1;
    grid.at(1, 1, 0) = 1;
    EXPECT_TRUE(resolveDiagonalPinches(grid.cells, grid.size));
    // The two cells share only an edge. Setting (1, 0, 0) gives each a face in common with it; (0,
    // 1, 0) would also do, but the choice is fixed here.
    EXPECT_EQ(grid.setCells(), (Cells{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));

    // c and d of an x-z square set, a and b empty: a is set.
    Grid antiSquare(2, 1, 2);
    antiSquare.at(1, 0, 0) = 1;
    antiSquare.at(0, 0, 1) = 1;
    EXPECT_TRUE(resolveDiagonalPinches(antiSquare.cells, antiSquare.size));
    EXPECT_EQ(antiSquare.setCells(), (Cells{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));

    Grid clean(4, 4, 4);
    clean.fillBox({1, 1, 1}, {2, 2, 2});
    EXPECT_FALSE(resolveDiagonalPinches(clean.cells, clean.size));
}

TEST(VoxelGridCleanup, VertexPinchesFollowTheBlockTable)
{
    struct Row {
        unsigned configuration;
        unsigned repaired;
    };
    // Bit x + 2y + 4z stands for a cell of the 2 x 2 x 2 block. 0x81 sets bits 0 and 7, opposite
    // corners; 0x8B adds bits 1 and 3, giving a path of faces 0-1-3-7. 0xFE has a single empty
    // cell and needs no repair.
    const Row rows[] = {{0x09, 0x0B}, {0x81, 0x8B}, {0x06, 0x07}, {0x16, 0x17}, {0x69, 0x7F}, {0x7E, 0x7F}, {0xFE, 0xFE}};
    const auto blockGrid = [](unsigned configuration) {
        Grid grid(2, 2, 2);
        for (int bit = 0; bit < 8; ++bit)
            grid.at(bit & 1, (bit >> 1) & 1, (bit >> 2) & 1) = (configuration >> bit) & 1;
        return grid;
    };
    const auto configurationOf = [](Grid& grid) {
        unsigned configuration = 0;
        for (int bit = 0; bit < 8; ++bit)
            configuration |= unsigned(grid.at(bit & 1, (bit >> 1) & 1, (bit >> 2) & 1)) << bit;
        return configuration;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.configuration);
        Grid grid = blockGrid(row.configuration);
        // The return value must say whether anything changed, so it is false for the row whose two
        // values are equal.
        EXPECT_EQ(resolveVertexPinches(grid.cells, grid.size), row.repaired != row.configuration);
        EXPECT_EQ(configurationOf(grid), row.repaired);
    }

    int differing = 0;
    for (unsigned configuration = 0; configuration < 256; ++configuration) {
        Grid grid = blockGrid(configuration);
        // The bool adds 0 or 1, so this counts the configurations reported as changed.
        differing += resolveVertexPinches(grid.cells, grid.size);
        EXPECT_EQ(configurationOf(grid) & configuration, configuration) << "cells are only added";
    }
    EXPECT_EQ(differing, 128);

    Grid slab(4, 4, 1);
    slab.at(0, 0, 0) = 1;
    slab.at(1, 1, 0) = 1;
    EXPECT_FALSE(resolveVertexPinches(slab.cells, slab.size)) << "no block fits a grid one cell deep";
}

} // namespace
