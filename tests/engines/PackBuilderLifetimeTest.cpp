// The pack builder never outlives the program: it dies with a program killed without warning
// (a child copy of this test program runs it and is killed with SIGKILL), and a builder left
// running by some other way is ended by the next start's clean-up before its folders go.

#include "engines/EngineInstaller.h"
#include "engines/detail/PackBuilderRun.h"

#include "core/ProcessTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <nlohmann/json.hpp>

#include <csignal>
#include <unistd.h>

using namespace sculptory;
using namespace sculptory::engines;
using sculptory::testing::TempDir;
using sculptory::testing::readFile;

namespace {

constexpr const char* kBuilderChildVariable = "SCULPTORY_BUILDER_CHILD_ROOT";

// A silent build step: the builder starts a worker of its own, says who is who
// ("guard builder worker") in "pids" and then waits without a word.
const QByteArray kSilentBuilder = R"(sleep 300 &
echo "$PPID $$ $!" > "$PIDS.tmp" && mv "$PIDS.tmp" "$PIDS"
sleep 300
)";

bool builderProcessRunning(pid_t pid)
{
    const std::optional<core::ProcessInfo> info = core::readProcessInfo(pid);
    return info && !info->hasExited();
}

bool waitForBuilder(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QList<pid_t> builderPids(const QString& file)
{
    QList<pid_t> pids;
    for (const QByteArray& word : readFile(file).trimmed().split(' '))
        pids << pid_t(word.toInt());
    return pids;
}

// The program's side: runs the builder in the pack folder below the root and waits for it,
// until the parent kills this process. Skipped in an ordinary run of the suite.
TEST(PackBuilderLifetimeChild, Role)
{
    const QString root = qEnvironmentVariable(kBuilderChildVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the builder lifetime test's child";
    detail::runPackTool(QStringLiteral("/bin/sh"), {QDir(root).filePath("builder.sh")},
                        QDir(root).filePath("pack/.builder.json"), {}, {}, {});
    FAIL() << "the builder ended on its own";
}

TEST(PackBuilderLifetime, TheBuilderAndWhatItStartedDieWithAProgramKilledWithoutWarning)
{
    TempDir root;
    root.writeFile("builder.sh", kSilentBuilder);
    root.makeDir("pack");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kBuilderChildVariable, root.path());
    environment.insert("PIDS", root.filePath("pids"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PackBuilderLifetimeChild.Role"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitForBuilder([&] { return QFile::exists(root.filePath("pids")); }, 30000));
    const QList<pid_t> pids = builderPids(root.filePath("pids"));
    ASSERT_EQ(pids.size(), 3);
    // While it runs, the pack folder names its guard, the leader of its group. The program
    // records the guard once it has started, so the builder may speak before the record exists.
    const QString recordFile = root.filePath("pack/.builder.json");
    ASSERT_TRUE(waitForBuilder([&] { return QFile::exists(recordFile); }, 30000))
        << "the running builder's pack folder names no guard";
    const QByteArray recordBytes = readFile(recordFile);
    const nlohmann::json record = nlohmann::json::parse(recordBytes.begin(), recordBytes.end(), nullptr, false);
    ASSERT_TRUE(record.is_object()) << "the builder record is not a JSON object: " << recordBytes.toStdString();
    EXPECT_EQ(record.value("pid", 0), pids[0]);
    EXPECT_EQ(core::readProcessInfo(pids[1])->groupId, pids[0]);

    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));
    // Gone within moments, not after the silent step (300 s).
    const bool allGone = waitForBuilder([&] { return std::none_of(pids.begin(), pids.end(), builderProcessRunning); }, 5000);
    for (pid_t pid : pids) {
        if (builderProcessRunning(pid))
            ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(allGone) << "guard, builder and worker: " << readFile(root.filePath("pids")).toStdString();
}

// A builder group as a killed program of an older version left it: a leader with a worker,
// both using the staging folder, and the record naming the leader.
class RecordedBuilder : public ::testing::Test {
protected:
    void start(const QString& leaderScript)
    {
        leader.setChildProcessModifier([] { ::setpgid(0, 0); });
        leader.start("/bin/sh", {"-c", leaderScript, "sh", root.filePath("worker.pid")});
        ASSERT_TRUE(leader.waitForStarted());
        ASSERT_TRUE(waitForBuilder([&] { return !readFile(root.filePath("worker.pid")).isEmpty(); }, 10000));
        group = {pid_t(leader.processId()), pid_t(readFile(root.filePath("worker.pid")).trimmed().toInt())};
    }

    void writeRecord(quint64 startTime)
    {
        const nlohmann::json record{{"pid", group[0]}, {"startTime", startTime}};
        root.writeFile("pack/.builder.json", QByteArray::fromStdString(record.dump()));
    }

    bool groupRunning() const { return std::any_of(group.begin(), group.end(), builderProcessRunning); }

    void TearDown() override
    {
        if (!group.isEmpty())
            ::kill(-group[0], SIGKILL);
        leader.waitForFinished(5000);
    }

    TempDir root;
    QString packFolder = root.makeDir("pack");
    QProcess leader;
    QList<pid_t> group;
};

TEST_F(RecordedBuilder, TheStartUpCleanUpEndsItBeforeRemovingItsFolders)
{
    root.writeFile("pack/.staging/build-work/pack/bin/python3.11", "#!/bin/sh\n");
    root.writeFile("pack/.staging/build-out/triposr-engine-linux-cpu.tar", "partial");
    start(R"(sleep 300 & echo $! > "$1"; wait)");
    writeRecord(core::readProcessInfo(group[0])->startTime);

    EngineInstaller::removeInterruptedInstalls(packFolder);

    EXPECT_FALSE(groupRunning());
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/.staging"));
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/.builder.json"));
}

TEST_F(RecordedBuilder, OneThatIgnoresSIGTERMIsKilledAndAnotherProcessWithItsIdIsLeftAlone)
{
    start(R"(trap '' TERM; sleep 300 & echo $! > "$1"; while :; do sleep 1; done)");
    const quint64 startTime = core::readProcessInfo(group[0])->startTime;

    // The id now belongs to another process (another start time): not ours to end.
    writeRecord(startTime + 1);
    EXPECT_FALSE(detail::endRecordedBuilder(packFolder + "/.builder.json", 200));
    EXPECT_TRUE(std::all_of(group.begin(), group.end(), builderProcessRunning));
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/.builder.json"));

    writeRecord(startTime);
    EXPECT_TRUE(detail::endRecordedBuilder(packFolder + "/.builder.json", 200));
    EXPECT_FALSE(groupRunning());
}

} // namespace
