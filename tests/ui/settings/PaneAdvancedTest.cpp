// The Advanced pane, the Developer Tools sheet with its Debug tab, and the engine validation
// run against fake interpreters.

#include "PaneTestSupport.h"

#include "core/AppSettings.h"
#include "core/ChildProcessSetup.h"
#include "core/ProcessSignals.h"
#include "core/ProcessTable.h"
#include "engines/EngineProcessController.h"
#include "ui/settings/panes/AdvancedPane.h"
#include "ui/settings/panes/AdvancedSheets.h"
#include "ui/settings/panes/DebugTab.h"
#include "ui/settings/panes/EngineValidation.h"
#include "support/TestPaths.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>

namespace sculptory::testing {
namespace {

using namespace ui::settings;

// A stand-in interpreter: a shell script with `body`, executable unless told otherwise.
QString fakePython(TempDir& temp, const QString& name, const QString& body, bool executable = true)
{
    const QString path = temp.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

TEST(PaneEngineValidation, ReportsForEachKindOfInterpreter)
{
    TempDir temp;
    using EngineValidation::Inputs;
    using EngineValidation::run;
    const QString ready = fakePython(temp, "ready", "echo 'cuda True'");
    EXPECT_EQ(run(Inputs{ready, true, false}), "ZOVI.2 runner is not bundled in this build.") << "the runner is tested first";
    EXPECT_EQ(run(Inputs{ready, true, true}), "ZOVI.2 looks ready on this computer.\nPack Python OK (torch, numpy, trimesh "
                                              "import).\nCUDA available.\nWeights present in Models, LATO2.");
    const QString noGpu = fakePython(temp, "nogpu", "echo 'cuda False'");
    EXPECT_EQ(run(Inputs{noGpu, true, true}).section(u'\n', 0, 0), "ZOVI.2 is not ready yet.");
    EXPECT_EQ(run(Inputs{noGpu, true, true}).section(u'\n', 2, 2), "CUDA not available; ZOVI.2 needs an NVIDIA GPU.");
    EXPECT_EQ(run(Inputs{ready, false, true}).section(u'\n', 3, 3), "Weights not installed. Install ZOVI.2 in Settings, Engines.");

    const QString notInstalled = "Engine pack not installed. Install ZOVI.2 in Settings, Engines, then validate again.";
    EXPECT_EQ(run(Inputs{fakePython(temp, "plain", "exit 0", false), true, true}), notInstalled);
    EXPECT_EQ(run(Inputs{QString(), true, true}), notInstalled);

    // A failing import: only the last 300 characters of its error output.
    const QString failing = fakePython(temp, "failing", "printf 'x%.0s' $(seq 1 1700) >&2; printf 'TAIL%.0s' $(seq 1 75) >&2; exit 1");
    const QString report = run(Inputs{failing, true, true});
    EXPECT_TRUE(report.startsWith("Engine Python import failed:\n"));
    EXPECT_EQ(report.section(u'\n', 1), QString("TAIL").repeated(75));
    EXPECT_EQ(run(Inputs{fakePython(temp, "silent", "exit 3"), true, true}), "Engine Python import failed:\n");

    // Far more error output than a pipe holds does not stall the run.
    const QString flood = fakePython(temp, "flood", "head -c 400000 /dev/zero | tr '\\0' 'e' >&2; echo 'cuda True'");
    EXPECT_TRUE(run(Inputs{flood, true, true}).startsWith("ZOVI.2 looks ready"));

    // A Python that hangs is stopped at the time limit.
    const QString hangs = fakePython(temp, "hangs", "exec sleep 30");
    EXPECT_EQ(run(Inputs{hangs, true, true}, std::chrono::milliseconds(500)),
              "Engine Python did not answer within 0 seconds and was stopped.");
}

TEST(PaneEngineValidation, ErrorTailCountsCharactersAsReadersDo)
{
    EXPECT_EQ(EngineValidation::errorTail("  short \n"), "short");
    EXPECT_EQ(EngineValidation::errorTail(QByteArray("\xff\xfe bad")), "");
    // 300 flags (each two code units long) are kept whole.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    const QString tail = EngineValidation::errorTail(("a" + flag.repeated(301)).toUtf8());
    EXPECT_EQ(tail, flag.repeated(300));
}

class PaneAdvancedTest : public PaneTest {
protected:
    AdvancedPane& openPane()
    {
        auto* pane = new AdvancedPane(*model, &search);
        host(pane);
        return *pane;
    }
};

TEST_F(PaneAdvancedTest, RestartEndsThePausedEngineTreeWithSigtermAfterContinuingIt)
{
    configureWorkspace();
    start();
    QProcess engine;
    QProcessEnvironment gentle = QProcessEnvironment::systemEnvironment();
    gentle.insert(QStringLiteral("FAKE_GENTLE"), QStringLiteral("1"));
    engine.setProcessEnvironment(gentle);
    core::prepareChildProcess(engine);
    engine.start(QStringLiteral("python3"), {fixturePath(QStringLiteral("engines/tree_engine.py"))});
    ASSERT_TRUE(engine.waitForStarted());
    const core::ProcessIdentity root{pid_t(engine.processId()), core::readProcessInfo(pid_t(engine.processId()))->startTime};
    // The engine names its worker and their child once both run. Counting the processes
    // below it instead could count helpers of a "python3" launcher that are about to go.
    QByteArray output;
    QRegularExpressionMatch tree;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += engine.readAllStandardOutput();
        tree = QRegularExpression(QStringLiteral("tree (\\d+) (\\d+) (\\d+)")).match(QString::fromUtf8(output));
        return tree.hasMatch();
    }, 60000)) << output.toStdString();
    ASSERT_EQ(tree.captured(1).toInt(), root.pid);
    ASSERT_EQ(core::ProcessTable::read().descendants(root.pid),
              (QList<pid_t>{tree.captured(2).toInt(), tree.captured(3).toInt()}));
    const QList<core::ProcessIdentity> members = core::ProcessTable::read().treeTargets(root);
    // However the test ends, no member of the tree outlives it, stopped or not.
    const auto endTree = qScopeGuard([&] {
        engines::EngineProcessController::shared().untrack(root.pid);
        for (const core::ProcessIdentity& member : members)
            core::sendSignal(member, SIGKILL);
    });
    for (const core::ProcessIdentity& member : members)
        ASSERT_TRUE(core::sendSignal(member, SIGSTOP));
    engines::EngineProcessController::shared().track(root);

    AdvancedPane& pane = openPane();
    pane.findChild<QAbstractButton*>("restartRuntime")->click();
    EXPECT_FALSE(messageBox("confirmRestart")) << "no question while nothing generates";
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(engine.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(engine.exitCode(), SIGTERM) << "continued, then ended by SIGTERM";
}

TEST_F(PaneAdvancedTest, RepairCheckWithoutPacksAndTheDeveloperTools)
{
    configureWorkspace();
    start();
    AdvancedPane& pane = openPane();
    EXPECT_FALSE(pane.findChild<QWidget*>("developerTools")->isVisibleTo(&pane));
    QSignalSpy finished(&pane, &AdvancedPane::repairFinished);
    pane.findChild<QAbstractButton*>("checkEngineFiles")->click();
    ASSERT_TRUE(finished.count() || finished.wait(60000));
    EXPECT_EQ(pane.repairLines(), QStringList{"No engines installed yet."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.findChild<QLabel*>("repairLine") != nullptr; }, 20000));

    // Searching the status text or its keywords tints the status row; the repair row only by its title.
    search.setText("restart");
    EXPECT_TRUE(pane.findChild<SearchableRow*>("row-runtimeStatus")->isTinted());
    EXPECT_FALSE(pane.findChild<SearchableRow*>("row-repair")->isTinted());

    model->settings().setDebugMode(true);
    EXPECT_TRUE(pane.findChild<QWidget*>("developerTools")->isVisibleTo(&pane));
    inBothAppearances([&](bool) { saveViewScreenshot(pane, "settings", "pane-advanced-developer"); });
    pane.findChild<QAbstractButton*>("developerTools")->click();
    auto* sheet = pane.findChild<DeveloperToolsSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tab(), 0) << "the sheet opens on Engine backend";
    sheet->setTab(1);
    auto* debug = qobject_cast<DebugTab*>(sheet->shownTab());
    ASSERT_TRUE(debug);
    QTest::qWait(30);
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, "settings", "pane-debug-tab"); });

    // Validate: "Validating…" at once, then the report (no runner in a test build).
    QSignalSpy validated(debug, &DebugTab::validationFinished);
    debug->findChild<QAbstractButton*>("validateEngine")->click();
    EXPECT_TRUE(debug->isValidating());
    EXPECT_FALSE(debug->findChild<QAbstractButton*>("validateEngine")->isEnabled());
    ASSERT_TRUE(validated.wait(10000));
    EXPECT_FALSE(debug->isValidating());
    EXPECT_EQ(debug->findChild<QLabel*>("validationReport")->text(), "ZOVI.2 runner is not bundled in this build.");

    // Debug mode and the replay buttons write their keys.
    debug->findChild<QAbstractButton*>("debugModeSwitch")->click();
    EXPECT_EQ(storedDefaults().value("debugMode"), false);
    model->settings().setOnboardingComplete(true);
    debug->findChild<QAbstractButton*>("showOnboardingAgain")->click();
    EXPECT_EQ(storedDefaults().value("onboardingComplete"), false);
    debug->findChild<QAbstractButton*>("openLogsFolder")->click();
    EXPECT_EQ(opened.size() + revealed.size(), 1);
    sheet->findChild<QAbstractButton*>("closeSheet")->click();
    QTest::qWait(20);
    EXPECT_FALSE(pane.findChild<QWidget*>("developerTools")->isVisibleTo(&pane)) << "developer mode went off";
}

TEST_F(PaneAdvancedTest, ResetAsksThenQuitsToRelaunch)
{
    configureWorkspace();
    start();
    AdvancedPane& pane = openPane();
    pane.findChild<QAbstractButton*>("resetSettings")->click();
    QMessageBox* confirm = messageBox("confirmReset");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Reset all settings?");
    press(confirm, "Cancel");
    EXPECT_EQ(quits, 0);
    pane.findChild<QAbstractButton*>("resetSettings")->click();
    press(messageBox("confirmReset"), "Reset and Restart");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(relaunches, 0) << "the keys go and the relaunch starts only once quitting is certain";
}

// The reset quits through the application's own road, which can be cancelled ("Keep
// Generating"): a cancelled reset leaves every preference as it was, also when the application
// quits later; only the reset whose quit went ahead takes effect, once.
TEST_F(PaneAdvancedTest, AResetWhoseQuitIsCancelledResetsNothing)
{
    configureWorkspace();
    start();
    defaults.setValue("detailedLogging", true);
    AdvancedPane& pane = openPane();
    const auto resetAndRestart = [&] {
        pane.findChild<QAbstractButton*>("resetSettings")->click();
        press(messageBox("confirmReset"), "Reset and Restart");
    };

    quitGoesAhead = false;
    resetAndRestart();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(storedDefaults().contains("detailedLogging"));

    quitGoesAhead = true;
    resetAndRestart();
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(storedDefaults().contains("detailedLogging")) << "the keys stay until quitting is certain";

    // The application's event loop ends: the application quits.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(storedDefaults().contains("detailedLogging"));
    EXPECT_TRUE(storedDefaults().contains("onboardingComplete")) << "a kept key";
}

} // namespace
} // namespace sculptory::testing
