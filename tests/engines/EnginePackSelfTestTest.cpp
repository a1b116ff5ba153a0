/*
 * Checks the self-test that decides whether a pack's own Python can do its work. The first test
 * examines the probe program as text; the following ones run selfTestPack on small made-up packs,
 * where no value means a pass and a text says what went wrong. They cover the capabilities given
 * by the caller, the modules and runner named in the pack's stamp, and interpreters that cannot
 * start, talk too much or hang. The last test goes through checkInstalledPack, which finds the
 * installed pack by itself and answers through a callback.
 */
#include "engines/EngineInstaller.h"

#include "engines/EnginePackTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace support = sculptory::testing;
using namespace sculptory::engines;
using namespace std::chrono_literals;

TEST(EnginePackSelfTest, ProbeFollowsTheCapabilities)
{
    // A Linux pack always runs on PyTorch; MLX is never imported. A CUDA build must reach the GPU.
    struct Case {
        // The three texts are whole lines of the generated Python, indentation included, because a
        // wrong indent would change the program or stop it from parsing.
        QStringList capabilities;
        const char* cuda;
        const char* geometry;
        const char* geometryOnly;
    };
    // The capabilities are written into the program as True or False. The first row turns on the
    // geometry check and the narrower one inside it, the second only the outer one, and the third
    // only the GPU check. With no capabilities all three are False and just the imports remain.
    const Case cases[] = {
        {{"geometry_only", "geometry_high"}, "    if False and not torch.cuda.is_available():", "    if True:",
         "        if True:"},
        {{"proj_geometry", "big_machine", "shape_1024"}, "    if False and not torch.cuda.is_available():",
         "    if True:", "        if False:"},
        {{"vertex_budget", "torch_core", "cuda"}, "    if True and not torch.cuda.is_available():", "    if False:",
         "        if False:"},
        {{}, "    if False and not torch.cuda.is_available():", "    if False:", "        if False:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(',').toStdString());
        const QString program = EngineInstaller::selfTestProgram(c.capabilities);
        const QStringList lines = program.split(u'\n');
        // An assert, since the fixed indexes below are valid only for exactly this many lines. A
        // change to the probe that adds or removes a line has to update them.
        ASSERT_EQ(lines.size(), 16);
        EXPECT_EQ(lines[0], "import sys, inspect");
        EXPECT_EQ(lines[2], "    import torch, numpy, trimesh");
        EXPECT_EQ(lines[3], c.cuda);
        EXPECT_EQ(lines[6], c.geometry);
        EXPECT_EQ(lines[9], c.geometryOnly);
        // Any exception ends the probe with status 4 and its repr on standard error. That is where
        // the "exit 4: " answers in the tests below come from.
        EXPECT_EQ(lines[15], "    sys.stderr.write(repr(exc)); sys.exit(4)");
        EXPECT_FALSE(program.contains("mlx"));
        // A final newline would also add an empty seventeenth entry to the split above.
        EXPECT_FALSE(program.endsWith(u'\n'));
    }
}

TEST(EnginePackSelfTest, RunsThePacksOwnPython)
{
    support::TempDir temp;
    struct Case {
        const char* name;
        support::PackCheck check;
        QStringList capabilities;
        std::optional<QString> answer; // none: passes
    };
    // The two "missing option" rows use the same kind of pack and differ only in the capabilities,
    // so the result shows that the word decides whether the check is made.
    const Case cases[] = {
        {"geometry pack", support::PackCheck::passes, {"geometry_only", "geometry_high"}, std::nullopt},
        {"torch pack", support::PackCheck::passes, {"torch_core"}, std::nullopt},
        {"missing option", support::PackCheck::lacksGeometryOnly, {"geometry_only"}, QString("exit 3")},
        // Without the geometry-only word the signatures are not looked at.
        {"missing option unchecked", support::PackCheck::lacksGeometryOnly, {"proj_geometry"}, std::nullopt},
        // A CUDA build on a computer whose PyTorch sees no GPU.
        {"cuda pack without a GPU", support::PackCheck::passes, {"torch_core", "cuda"},
         QString("exit 5: CUDA is not available: the NVIDIA driver or GPU is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so files from one pack cannot make another pass.
        const QString root = temp.filePath(c.name);
        support::writePackFiles(root, support::packFiles(std::nullopt, c.check));
        EXPECT_EQ(EngineInstaller::selfTestPack(root + "/bin/python3.11", c.capabilities), c.answer);
    }

    // An import that fails after a long message is reported with its last 300 characters.
    const QString broken = temp.filePath("broken");
    support::writePackFiles(broken, support::packFiles(std::nullopt, support::PackCheck::failsImport));
    const std::optional<QString> answer = EngineInstaller::selfTestPack(broken + "/bin/python3.11", {});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("exit 4: ")) << answer->toStdString();
    // The prefix has 8 characters, so the whole answer has 308. The ending checked next shows that
    // the tail of the message was kept, which is where Python puts the actual cause.
    EXPECT_EQ(answer->size(), QString("exit 4: ").size() + 300);
    EXPECT_TRUE(answer->endsWith(" END')")) << answer->toStdString();
}

TEST(EnginePackSelfTest, TheEnginesOwnModulesImportAndItsRunnerCheckPasses)
{
    // A pack with torch, numpy and trimesh but not the engine passed before and then failed
    // at the first Generate ("No module named 'tsr'"): its stamp names what must import and
    // which runner's "--check" must pass.
    support::TempDir temp;
    // Starts from the common stamp and puts in the module names. The runner key is left out when
    // no name is given, so that a stamp without a runner can be tested as well.
    const auto stamp = [](const QStringList& modules, const QString& runner) {
        nlohmann::json json = nlohmann::json::parse(support::stampJson("", {"torch_core"}).toStdString());
        json["engineModules"] = nlohmann::json::array();
        for (const QString& module : modules)
            json["engineModules"].push_back(module.toStdString());
        if (!runner.isEmpty())
            json["runner"] = runner.toStdString();
        return QByteArray::fromStdString(json.dump());
    };
    // The runner's check as the runner scripts do it: the pipeline class loads, or one sentence.
    const QByteArray runnerCheck = "import sys\nassert sys.argv[1:] == ['--check']\ntry:\n"
                                   "    from tsr.system import TSR\nexcept Exception as e:\n"
                                   "    print(e, file=sys.stderr); sys.exit(1)\n";
    // With this file alone "import tsr" succeeds but "tsr.system" does not exist. The pipeline
    // file below adds it, which lets the cases separate the module check from the runner check.
    const support::PackFile engine{"lib/tsr/__init__.py", ""};
    const support::PackFile pipeline{"lib/tsr/system.py", "class TSR:\n    pass\n"};
    const support::PackFile runner{"engine/runners/triposr_generate.py", runnerCheck};
    struct Case {
        const char* name;
        QByteArray stamp;
        QList<support::PackFile> extra;
        std::optional<QString> answer; // none: passes
    };
    // In the third case the module import passes and the runner's own check then fails. Its
    // sentence is the answer as it stands, without an "exit" prefix. In the last case everything
    // imports, but a runner that the stamp names and the pack does not contain is still a failure.
    const Case cases[] = {
        {"without the engine's module", stamp({"tsr"}, {}), {},
         QString("exit 4: ModuleNotFoundError(\"No module named 'tsr'\")")},
        {"with it", stamp({"tsr"}, {}), {engine}, std::nullopt},
        {"a runner whose pipeline does not load", stamp({"tsr"}, "triposr_generate.py"), {engine, runner},
         QString("No module named 'tsr.system'")},
        {"a runner whose pipeline loads", stamp({"tsr"}, "triposr_generate.py"), {engine, pipeline, runner},
         std::nullopt},
        {"a runner the pack lacks", stamp({"tsr"}, "triposr_generate.py"), {engine, pipeline},
         QString("the pack lacks its runner script (engine/runners/triposr_generate.py)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = temp.filePath(c.name);
        support::writePackFiles(root, support::packFiles(c.stamp) + c.extra);
        // Only the Python path and the capabilities are passed in, so the modules and the runner
        // have to come from the stamp inside the pack.
        EXPECT_EQ(EngineInstaller::selfTestPack(root + "/bin/python3.11", {"torch_core"}), c.answer);
    }
}

TEST(EnginePackSelfTest, ReportsPythonsThatCannotRun)
{
    support::TempDir temp;
    EXPECT_EQ(EngineInstaller::selfTestPack(temp.filePath("missing/bin/python3.11"), {}),
              "engine python not found or not executable");
    // A valid script, but written without the execute permission, so it gets the same answer as a
    // file that is not there.
    const QString plain = temp.writeFile("plain/bin/python3.11", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(EngineInstaller::selfTestPack(plain, {}), "engine python not found or not executable");

    // Executable but not a program the system can start.
    const QString garbage = temp.writeFile("garbage/bin/python3.11", QByteArray("\x7f" "ELF garbage", 12));
    // The permission is needed to get past the check above and reach the launch itself. The
    // literal is split after \x7f because the E that follows is a hex digit and would be read as
    // part of the escape.
    QFile(garbage).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::optional<QString> answer = EngineInstaller::selfTestPack(garbage, {});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("could not launch engine python: ")) << answer->toStdString();
}

TEST(EnginePackSelfTest, NeitherAFullPipeNorAHangingProbeBlocksIt)
{
    support::TempDir temp;
    // Megabytes on standard output, which nobody reads.
    const QString chatty = temp.writeFile("chatty/bin/python3.11",
                                          "#!/bin/sh\nhead -c 8000000 /dev/zero\necho done >&2\nexit 0\n");
    QFile(chatty).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script writes 8,000,000 bytes, far more than a pipe holds (64 KiB by default on Linux).
    // If its output went to a pipe nobody empties, the script would block before its exit. Text on
    // standard error together with status 0 is still a pass.
    EXPECT_EQ(EngineInstaller::selfTestPack(chatty, {}), std::nullopt);

    // exec replaces the shell with sleep, so stopping the started process stops the sleep too and
    // leaves no child behind.
    const QString hanging = temp.writeFile("hanging/bin/python3.11", "#!/bin/sh\nexec sleep 60\n");
    QFile(hanging).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The limit of 300 ms is reported in whole seconds, hence the 0.
    EXPECT_EQ(EngineInstaller::selfTestPack(hanging, {}, 300ms), "the check did not finish within 0 seconds");

    sculptory::storage::CancelToken cancel;
    // Cancelled before the check begins. The limit is as long as the sleep, so a prompt answer can
    // only come from the token, and its text differs from that of a timeout.
    cancel.cancel();
    EXPECT_EQ(EngineInstaller::selfTestPack(hanging, {}, 60s, cancel), "the check was stopped");
}

TEST(EnginePackSelfTest, CheckInstalledPackUsesTheStampAndCleansTheFolder)
{
    support::TempDir temp;
    support::ScopedDataHome home(temp.makeDir("data"));
    // Asked for after the data home has been redirected, so the path lies inside the temporary
    // folder.
    const QString packFolder = EngineInstaller::legacyEnginesDirectory("engine");

    EngineInstaller none("engine", std::nullopt);
    // The outer optional tells whether the callback has run, the inner one holds its answer, where
    // no value means nothing was found wrong. A single optional could not tell "not answered yet"
    // from "passed".
    std::optional<std::optional<QString>> answer;
    none.checkInstalledPack([&](std::optional<QString> result) { answer = result; });
    // No event loop runs between the call and this line, so without a pack the callback must come
    // before checkInstalledPack returns.
    ASSERT_TRUE(answer); // at once
    EXPECT_EQ(*answer, std::nullopt);

    // The stamp asks for the geometry-only check, which this pack fails.
    const QString root = packFolder + "/3.11";
    support::writePackFiles(root, support::packFiles(support::stampJson("2026.11.12", {"geometry_only"}),
                                                      support::PackCheck::lacksGeometryOnly));
    // Both paths lie in the same version folder as root, spelled relative to temp. They stand for
    // files that macOS leaves behind and that do not belong to a pack.
    temp.writeFile("data/Sculptory/engine/3.11/._python3.11", "resource fork");
    temp.writeFile("data/Sculptory/engine/3.11/lib/.DS_Store", "settings");
    EngineInstaller installed("engine", std::nullopt);
    // Emptied first, or the wait below would end at once on the answer from the earlier call.
    answer.reset();
    installed.checkInstalledPack([&](std::optional<QString> result) { answer = result; });
    // This time a Python has to run, so the event loop is kept going until the answer arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, QString("exit 3"));
    EXPECT_FALSE(QFileInfo::exists(root + "/._python3.11"));
    EXPECT_FALSE(QFileInfo::exists(root + "/lib/.DS_Store"));
    // The failed check is reported only through the callback. It does not change the state, and
    // the pack still counts as installed.
    EXPECT_EQ(installed.state(), EnginePackState::ready("3.11"));
}
