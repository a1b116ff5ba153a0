#include "core/SystemMemory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using sculptory::core::physicalMemoryGB;
using sculptory::core::physicalMemoryGBFromMeminfo;
using sculptory::core::physicalMemoryGBFromMemoryBlocks;
using sculptory::testing::TempDir;

namespace {

TEST(SystemMemory, RoundsMemTotalUpToTheInstalledGiB)
{
    struct Case {
        const char* meminfo;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"MemTotal:       16777216 kB\nMemFree: 1 kB\n", 16},
        // What a 16 GB machine reports once the kernel has taken its share.
        {"MemTotal:       16318420 kB\n", 16},
        {"MemTotal:       66850000 kB\n", 64},
        {"MemTotal:       16148070 kB\n", 16},
        // A 32 GB machine's MemTotal, 2.3 % below what is installed: rounding to the nearest
        // GiB would give 31 and lose the tier.
        {"MemTotal:       32766788 kB\n", 32},
        {"MemTotal:       49576673 kB\n", 48},
        {"MemTotal:        1572864 kB\n", 2},
        {"MemTotal:        1048577 kB\n", 2},
        {"MemFree:  100 kB\nMemTotal: 33554432 kB", 32},
        {"MemFree:  100 kB\n", std::nullopt},
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal: 1048576 MB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meminfo);
        EXPECT_EQ(physicalMemoryGBFromMeminfo(c.meminfo), c.expected);
    }
}

TEST(SystemMemory, CountsTheOnlineMemoryBlocksAtEveryTier)
{
    // Machines with 32, 48, 64 and 96 GB installed, in 128 MiB blocks, plus one offline
    // block that is not counted.
    for (int installed : {32, 48, 64, 96}) {
        SCOPED_TRACE(installed);
        TempDir sysfs;
        sysfs.writeFile("block_size_bytes", "8000000\n");
        for (int i = 0; i < installed * 8; ++i)
            sysfs.writeFile(QString("memory%1/state").arg(i), "online\n");
        sysfs.writeFile("memory9999/state", "offline\n");
        EXPECT_EQ(physicalMemoryGBFromMemoryBlocks(sysfs.path()), installed);
    }

    TempDir empty;
    EXPECT_EQ(physicalMemoryGBFromMemoryBlocks(empty.path()), std::nullopt);
    empty.writeFile("block_size_bytes", "8000000\n");
    EXPECT_EQ(physicalMemoryGBFromMemoryBlocks(empty.path()), std::nullopt);
}

TEST(SystemMemory, ReadsThisComputersMemory)
{
    EXPECT_GT(physicalMemoryGB(), 0);
    EXPECT_EQ(physicalMemoryGB(), physicalMemoryGB());
}

} // namespace
