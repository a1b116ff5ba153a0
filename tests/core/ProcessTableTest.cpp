/*
 * Checks how process entries are read from the kernel's stat text and how a table of them is
 * walked as a tree. Reading is tried on fixed text and on the running test process, while walking
 * uses a made-up table, so its results do not depend on what the machine is running. A process is
 * identified by its pid together with its start time, because a pid can be given to a later
 * process.
 */
#include "engines/EngineProcessController.h"
#include "core/ProcessTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sculptory::core;

namespace {

// The start time is the base plus the pid, so with the default base pid 10 started at 1010 and no
// two entries share a time.
ProcessInfo process(pid_t pid, pid_t parent, pid_t group, quint64 start = 1000)
{
    return ProcessInfo{pid, parent, group, 'S', start + static_cast<quint64>(pid)};
}

TEST(ProcessStat, ReadsTheFieldsAfterTheCommandName)
{
    // The command name holds spaces and a closing parenthesis of its own, so the fields can be
    // counted only from the last ")". The start time is the 22nd field, here 987654.
    const char* line = "4242 (python3 (gen) x) T 17 4242 4242 0 -1 4194560 1 0 0 0 3 1 0 0 20 0 4 0 987654 "
                       "123 45 18446744073709551615 1 1 0 0 0 0 0 16781312 2 0 0 0 17 3 0 0 0 0 0\n";
    const std::optional<ProcessInfo> info = parseProcessStat(line);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pid, 4242);
    EXPECT_EQ(info->parentPid, 17);
    EXPECT_EQ(info->groupId, 4242);
    EXPECT_EQ(info->state, 'T');
    EXPECT_EQ(info->startTime, 987654u);

    // In turn: no text, a name that is never closed, a pid that is no number, and too few fields.
    for (const char* broken : {"", "12 (name", "x (name) S 1 2", "12 (name) S 1 2 3"})
        EXPECT_FALSE(parseProcessStat(broken).has_value()) << broken;
}

TEST(ProcessStat, ReadsThisProcess)
{
    const std::optional<ProcessInfo> self = readProcessInfo(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->parentPid, ::getppid());
    EXPECT_EQ(self->groupId, ::getpgrp());
    EXPECT_GT(self->startTime, 0u);
    EXPECT_FALSE(readProcessInfo(0).has_value());
}

// 10 ─┬─ 11 ── 14
//     └─ 12
// 13 is elsewhere; 20 ── 21 ── 22 ── 23 ── 24 ── 25 ── 26 is a chain six generations deep
// below 20, whose last member left the group with setsid().
ProcessTable sampleTable()
{
    // Children stand before their parents and 12 before 11, so the sorted results below cannot
    // come from the input order.
    return ProcessTable({process(14, 11, 10), process(12, 10, 10), process(11, 10, 10), process(10, 1, 10),
                         process(13, 1, 13), process(20, 1, 20), process(21, 20, 20), process(22, 21, 20),
                         process(23, 22, 20), process(24, 23, 20), process(25, 24, 20), process(26, 25, 26)});
}

TEST(ProcessTable, WalksDescendantsNearestGenerationFirst)
{
    const ProcessTable table = sampleTable();
    EXPECT_EQ(table.children(10), (QList<pid_t>{11, 12}));
    EXPECT_EQ(table.descendants(10), (QList<pid_t>{11, 12, 14}));
    EXPECT_EQ(table.descendants(13), QList<pid_t>());
    // Every generation, including one in a session of its own.
    EXPECT_EQ(table.descendants(20), (QList<pid_t>{21, 22, 23, 24, 25, 26}));
    // 26 is missing here because it has a group of its own, although it is a descendant of 20.
    EXPECT_EQ(table.groupMembers(20), (QList<pid_t>{20, 21, 22, 23, 24, 25}));
}

TEST(ProcessTable, TreeTargetsAreTheRootThenItsDescendantsThenTheRestOfItsGroup)
{
    const ProcessTable table = sampleTable();
    const auto pids = [](const QList<ProcessIdentity>& identities) {
        QList<pid_t> result;
        for (const ProcessIdentity& identity : identities)
            result << identity.pid;
        return result;
    };
    EXPECT_EQ(pids(table.treeTargets(table.find(10)->identity())),
              (QList<pid_t>{10, 11, 12, 14}));
    EXPECT_EQ(pids(table.treeTargets(table.find(20)->identity())),
              (QList<pid_t>{20, 21, 22, 23, 24, 25, 26}));
    // 21 belongs to group 20 but does not lead it, so its parent 20 must stay out of the targets.
    EXPECT_EQ(pids(table.treeTargets(table.find(21)->identity())),
              (QList<pid_t>{21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(pids(table.treeTargets(table.find(22)->identity())),
              (QList<pid_t>{22, 23, 24, 25, 26}));
    // A root whose id now belongs to a later process reaches nothing.
    EXPECT_TRUE(table.treeTargets(ProcessIdentity{10, 1}).isEmpty());
    // 1099 is the start time the helper would give pid 99, so this is about a process absent from
    // the table, not about a time that differs.
    EXPECT_TRUE(table.treeTargets(ProcessIdentity{99, 1099}).isEmpty());
}

} // namespace
