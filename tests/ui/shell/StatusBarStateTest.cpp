/*
 * Checks the texts, colours, warnings and storage layout that the shell derives from plain input
 * structs, without making a window or a model. Each test fills a struct or passes byte counts,
 * calls one of the free functions and compares what comes back. The status bar tests start from
 * one healthy baseline and change a few fields at a time, so a changed result points to its field.
 * Sizes are in bytes and shown in decimal units, and many cases sit exactly on a threshold or just
 * under it.
 */
#include "ui/shell/StatusBarState.h"

#include <gtest/gtest.h>

using namespace sculptory::ui;
using sculptory::core::BackendHealth;
using Kind = WorkspaceState::Kind;

namespace {

// The baseline has no condition that warns: 100 GB free on the internal disk is well above the 30
// GB limit. Load, engine, job and update fields keep their defaults, so a test that needs one sets
// it.
StatusInputs readyInputs()
{
    StatusInputs in;
    in.workspace = {Kind::ok, 400'000'000'000};
    in.volumeName = QString("Studio SSD");
    in.internalFreeBytes = 100'000'000'000;
    in.health = {BackendHealth::State::ready, ""};
    in.activeModelName = "TRELLIS.2";
    in.chipName = "AMD Ryzen 7";
    return in;
}

} // namespace

TEST(StatusBarState, HealthTextAndDot)
{
    // One struct is carried through the whole test, so the order of the steps matters: each
    // expectation also depends on the fields set before it.
    StatusInputs in = readyInputs();
    EXPECT_EQ(statusTexts(in).healthText, "TRELLIS.2 ready · AMD Ryzen 7");
    EXPECT_EQ(statusTexts(in).healthColor, ThemeColor::success);

    // A degraded backend shows its own message in place of "ready", and the chip name is dropped.
    in.health = {BackendHealth::State::degraded, "weights missing"};
    EXPECT_EQ(statusTexts(in).healthText, "TRELLIS.2: weights missing");
    EXPECT_EQ(statusTexts(in).healthColor, ThemeColor::warning);
    in.health = {BackendHealth::State::unavailable, "no engine"};
    EXPECT_EQ(statusTexts(in).healthColor, ThemeColor::danger);

    // The health is still unavailable with "no engine" here, so this also checks that a
    // disconnected workspace comes before the backend's message. Without a volume name the text
    // falls back to "Internal disk".
    in.workspace = {Kind::disconnected, 0};
    in.volumeName.reset();
    EXPECT_EQ(statusTexts(in).healthText, "Waiting for Internal disk · not connected");

    // A run without a current job: the dot is already the accent, the text falls through.
    in.generating = true;
    EXPECT_EQ(statusTexts(in).healthColor, ThemeColor::accent);
    EXPECT_EQ(statusTexts(in).healthText, "Waiting for Internal disk · not connected");
    in.currentJobName = QString("Mug");
    in.percent = 42;
    EXPECT_EQ(statusTexts(in).healthText, "Generating Mug · 42%");
    // Generating stays true: pausing changes only the verb, while the job name and percentage
    // remain.
    in.isPaused = true;
    EXPECT_EQ(statusTexts(in).healthText, "Paused Mug · 42%");
}

TEST(StatusBarState, WorkspaceChipByStateAndInternalDisk)
{
    const struct {
        const char* name;
        WorkspaceState state;
        std::int64_t internalFree;
        const char* icon;
        const char* text;
        ThemeColor color;
        // True if the tooltip is exactly the standard sentence. A false row only requires some
        // other text, so its wording is not checked here.
        bool shortHelp;
    } cases[] = {
        {"ok roomy", {Kind::ok, 400'000'000'000}, 30'000'000'000, "externaldrive", "Studio SSD · 400 GB free", ThemeColor::inkSecondary, true},
        {"ok internal low", {Kind::ok, 400'000'000'000}, 29'999'999'999, "externaldrive.badge.exclamationmark", "Studio SSD · 400 GB free", ThemeColor::warning, false},
        {"low", {Kind::low, 12'000'000'000}, 50'000'000'000, "externaldrive", "Studio SSD · 12 GB free · low", ThemeColor::warning, true},
        {"blocked", {Kind::blocked, 5'000'000'000}, 50'000'000'000, "externaldrive", "Studio SSD · 5 GB free · full", ThemeColor::danger, true},
        {"disconnected", {Kind::disconnected, 0}, 10'000'000'000, "externaldrive.badge.xmark", "Studio SSD · not connected", ThemeColor::danger, false},
        {"none", {Kind::notConfigured, 0}, 50'000'000'000, "externaldrive.badge.questionmark", "no workspace", ThemeColor::danger, true},
    };
    // Exactly 30'000'000'000 bytes free on the internal disk is still fine; one byte less changes
    // icon, colour and help, while the text goes on reporting the workspace's 400 GB. In the
    // disconnected row the internal disk is low too, at 10 GB, but the missing drive decides icon
    // and colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusInputs in = readyInputs();
        in.workspace = c.state;
        in.internalFreeBytes = c.internalFree;
        const StatusTexts texts = statusTexts(in);
        EXPECT_EQ(texts.chipIcon, c.icon);
        EXPECT_EQ(texts.chipText, c.text);
        EXPECT_EQ(texts.chipColor, c.color);
        EXPECT_EQ(texts.chipHelp == "Storage. Click for per-drive usage", c.shortHelp);
    }
}

TEST(StatusBarState, LoadChipAndUpdateNotice)
{
    StatusInputs in = readyInputs();
    EXPECT_FALSE(statusTexts(in).loadText); // no chip before the first sample
    // One reading of 90 is enough to be hot, whichever the other is. The pair 89 and 89 below is
    // not, so the two are judged singly and not added up.
    in.load = StatusInputs::Load{90, 10};
    EXPECT_TRUE(statusTexts(in).loadHot);
    EXPECT_EQ(*statusTexts(in).loadText, "CPU 90% · RAM 10%");
    EXPECT_EQ(statusTexts(in).loadAccessibleName, "Load: CPU 90 percent, memory 10 percent");
    in.load = StatusInputs::Load{89, 89};
    EXPECT_FALSE(statusTexts(in).loadHot);
    // An engine without a GPU reading leaves the chip text alone; its memory appears only in the
    // help, as 3 GB of 32 GB.
    in.engine = StatusInputs::Engine{3'000'000'000, std::nullopt};
    in.physicalMemoryBytes = 32'000'000'000;
    EXPECT_EQ(*statusTexts(in).loadText, "CPU 89% · RAM 89%");
    EXPECT_NE(statusTexts(in).loadHelp.indexOf("the engine is using 3 GB of 32 GB"), -1);
    in.engine->gpuPercent = 55;
    EXPECT_EQ(*statusTexts(in).loadText, "CPU 89% · RAM 89% · GPU 55%");
    EXPECT_FALSE(statusTexts(in).updateNotice);
    in.pendingUpdateVersion = QString("1.2");
    EXPECT_EQ(*statusTexts(in).updateNotice, "Update 1.2 installs after the queue");
}

TEST(Warnings, DriveAndInternalWarningsInOrder)
{
    // Reduces the warnings to their ids, so that one list comparison checks which are present and
    // in what order.
    auto ids = [](const QList<AppWarning>& warnings) {
        QStringList list;
        for (const auto& w : warnings)
            list << w.id;
        return list;
    };
    // Both limits are crossed, and the workspace warning has to come before the internal one.
    EXPECT_EQ(ids(activeWarnings({Kind::low, 12'000'000'000}, 20'000'000'000)), (QStringList{"workspace-low", "internal-low"}));
    EXPECT_TRUE(activeWarnings({Kind::ok, 500'000'000'000}, 30'000'000'000).isEmpty());
    EXPECT_TRUE(activeWarnings({Kind::notConfigured, 0}, 40'000'000'000).isEmpty());
    EXPECT_EQ(ids(activeWarnings({Kind::ok, 500'000'000'000}, 29'999'999'999)), QStringList{"internal-low"});
    // The 99 free bytes left in a disconnected state must not add a second warning about space.
    EXPECT_EQ(ids(activeWarnings({Kind::disconnected, 99}, 40'000'000'000)), QStringList{"ssd-disconnected"});
    const auto full = activeWarnings({Kind::blocked, 4'000'000'000}, 40'000'000'000);
    // Only the first 46 characters are compared, which ends inside a word; the advice after them
    // can change without breaking this test.
    EXPECT_EQ(full.first().message.left(46), "Workspace drive is almost full (4 GB free). Ge");
    EXPECT_TRUE(full.first().isDriveWarning());
    // With false both the workspace and the internal warning are held back; with true the list
    // comes back unchanged.
    EXPECT_TRUE(shownWarnings(activeWarnings({Kind::low, 12'000'000'000}, 20'000'000'000), false).isEmpty());
    EXPECT_EQ(shownWarnings(full, true), full);
}

TEST(StoragePopoverState, BarColoursAndSections)
{
    // The arguments are free bytes, then total bytes. With a known total the share decides: 30 GB
    // of 1 TB is 3 % and danger, though the same 30 GB is accent when the total is 0. With a total
    // of 0 the free bytes alone decide.
    EXPECT_EQ(barColor(500'000'000'000, 1'000'000'000'000), ThemeColor::accent);
    EXPECT_EQ(barColor(30'000'000'000, 1'000'000'000'000), ThemeColor::danger); // 3 %
    EXPECT_EQ(barColor(20'000'000'000, 100'000'000'000), ThemeColor::warning);
    EXPECT_EQ(barColor(9'000'000'000, 0), ThemeColor::danger);
    EXPECT_EQ(barColor(20'000'000'000, 0), ThemeColor::warning);
    EXPECT_EQ(barColor(30'000'000'000, 0), ThemeColor::accent);

    // More free than total, 200 against 100, would make -100 bytes used; both the used bytes and
    // the fraction must stop at 0.
    DriveSection stale{"X", "externaldrive", 200, 100, ""};
    EXPECT_EQ(stale.usedBytes(), 0);
    EXPECT_EQ(stale.fraction(), 0.0);
    DriveSection empty{"X", "externaldrive", 0, 0, ""};
    EXPECT_FALSE(empty.usedText());
    DriveSection half{"X", "externaldrive", 500'000'000'000, 1'000'000'000'000, ""};
    EXPECT_EQ(*half.usedText(), "500 GB of 1 TB used");

    // The separate-drive flag keeps its default, so there is no section for a workspace drive and
    // the internal disk's subtitle mentions the workspace.
    StorageInputs internal;
    internal.workspace = {Kind::ok, 100};
    internal.workspacePath = QString("/home/me/Sculptory");
    internal.isVolumeMounted = true;
    StorageLayout layout = storageLayout(internal);
    EXPECT_FALSE(layout.workspaceDrive);
    EXPECT_FALSE(layout.unmountedRow);
    EXPECT_EQ(layout.internalDisk.subtitle, "System disk. Your workspace is on this drive too.");
    EXPECT_EQ(*layout.pathLine, "Workspace: /home/me/Sculptory");
    EXPECT_TRUE(layout.revealEnabled);

    StorageInputs unplugged;
    unplugged.workspace = {Kind::disconnected, 0};
    unplugged.workspacePath = QString("/media/me/Studio/Sculptory");
    unplugged.volumeName = QString("Studio");
    layout = storageLayout(unplugged);
    EXPECT_EQ(*layout.unmountedRow, "Studio not connected");
    // The workspace is not on the internal disk just because its drive is unplugged.
    EXPECT_EQ(layout.internalDisk.subtitle, "System disk. Sculptory keeps heavy files off it.");
    EXPECT_FALSE(layout.revealEnabled);

    // Zero free bytes is a real reading: the drive's section must still be there and show 0.
    StorageInputs separate;
    separate.workspaceIsSeparateDrive = true;
    separate.workspace = {Kind::ok, 0};
    separate.volumeName = QString("Studio");
    separate.workspacePath = QString("/media/me/Studio/Sculptory");
    layout = storageLayout(separate);
    ASSERT_TRUE(layout.workspaceDrive);
    EXPECT_EQ(layout.workspaceDrive->freeBytes, 0);
    EXPECT_EQ(layout.workspaceDrive->name, "Studio");

    StorageInputs none;
    layout = storageLayout(none);
    EXPECT_FALSE(layout.pathLine);
}
