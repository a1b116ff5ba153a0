#include "core/SystemMemory.h"

#include <gtest/gtest.h>

using sculptory::core::physicalMemoryGB;
using sculptory::core::physicalMemoryGBFromMeminfo;

namespace {

TEST(SystemMemory, RoundsMemTotalToTheNearestGiB)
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
        {"MemTotal:       16148070 kB\n", 15},
        // Exactly half a GiB above 1 counts as the next GiB.
        {"MemTotal:        1572864 kB\n", 2},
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

TEST(SystemMemory, ReadsThisComputersMemory)
{
    EXPECT_GT(physicalMemoryGB(), 0);
    EXPECT_EQ(physicalMemoryGB(), physicalMemoryGB());
}

} // namespace
