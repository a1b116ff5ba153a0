/*
 * Checks how an engine's text output and its way of exiting become something a user can read. The
 * first test feeds lines into an ErrorCapture and reads back the last one that counted as an
 * error. The second passes such a line, together with an exit status and the job's image paths, to
 * friendlyFailure and compares the whole sentence that comes back. The last pins down what the
 * trimming helper may remove. Exits, lines and paths are all literals here, so no engine has to
 * run.
 */
#include "engines/EngineOutput.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace sculptory::engines;

namespace {

TEST(ErrorCapture, KeepsTheLastMeaningfulLineTrimmed)
{
    // A plain search for "error" or "exception" would not satisfy this table: the two stack frame
    // rows have those words in their file names and must be refused, while "Killed" and the
    // uncached model line have neither and must be accepted.
    const struct {
        const char* line;
        bool meaningful;
    } cases[] = {
        {"  RuntimeError: MPS backend out of memory\t", true},
        {"ModuleNotFoundError: No module named 'mlx'", true},
        {"huggingface_hub: model not cached locally", true},
        {"FileNotFoundError: [Errno 2] No such file or directory: 'x'", true},
        {"Killed", true},
        {"ValueError: bad shape", true},
        {"Loading weights 3/4", false},
        {"Traceback (most recent call last):", false},
        {"  File \"/engine/error_handling.py\", line 3, in <module>", false},
        {"file \"/x/exception.py\", line 1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ErrorCapture::isMeaningful(QString::fromUtf8(c.line)), c.meaningful);
    }

    // One capture is used to the end of the test, because the point is what it keeps from one note
    // to the next.
    ErrorCapture capture;
    capture.note(u"Traceback (most recent call last):");
    EXPECT_FALSE(capture.lastMeaningful().has_value());
    capture.note(u"  ImportError: first");
    capture.note(u"  File \"/engine/errors.py\", line 9, in load");
    capture.note(u"progress 40%");
    // The frame and the progress line came later but did not displace the ImportError, and its two
    // leading spaces are gone.
    EXPECT_EQ(capture.lastMeaningful(), QStringLiteral("ImportError: first"));
    // A later meaningful line does replace the one held.
    capture.note(u"  ModuleNotFoundError: No module named 'torch'  ");
    EXPECT_EQ(capture.lastMeaningful(), QStringLiteral("ModuleNotFoundError: No module named 'torch'"));
}

TEST(FriendlyFailure, NamesTheCauseTheLastErrorLinePointsTo)
{
    const QString offline = QStringLiteral(
        "Some of this model's files aren't fully installed yet. Open Settings, reinstall this model, then try again.");
    const QString memory = QStringLiteral(
        "This computer ran low on memory during this run. Close other apps, or pick a lighter preset in the editor, "
        "and try again.");
    const QString runtime =
        QStringLiteral("This engine is missing part of its runtime. Reinstall it in Settings, then try again.");
    const QString image =
        QStringLiteral("The input image couldn't be read. Go back to the editor and re-add your photo.");
    // The exit code is part of the generic sentence, so each such row also shows that the code is
    // passed through.
    const auto unexpected = [](int code) {
        return QStringLiteral("The engine stopped unexpectedly (code %1). The logs below have the details.").arg(code);
    };
    // A missing-file error counts as an unreadable photo only when it names one of these files.
    // VIEW_01.png in the table still matches view_01.png, so letter case is ignored, while a
    // missing model.safetensors gets the generic sentence.
    const QStringList images{"/w/Jobs/job-1/prepared.png", "/w/Jobs/job-1/view_01.png"};

    // Some rows fix an order between causes: "offline mode: out of memory" fits two sentences and
    // must give the offline one. Two rows have no line at all and are judged by the exit alone:
    // status 137, which is 128 plus signal 9 as a shell reports it, and SIGKILL itself.
    const struct {
        const char* name;
        EngineExit exit;
        std::optional<QString> line;
        QString expected;
    } cases[] = {
        {"offline", EngineExit::exited(1), "OfflineModeIsEnabled: no network", offline},
        {"incomplete snapshot", EngineExit::exited(1), "IncompleteSnapshot: weights", offline},
        {"offline wins over memory", EngineExit::exited(1), "offline mode: out of memory", offline},
        {"out of memory", EngineExit::exited(1), "RuntimeError: out of memory", memory},
        {"cannot allocate", EngineExit::exited(1), "OSError: Cannot allocate memory", memory},
        {"status 137", EngineExit::exited(137), std::nullopt, memory},
        {"killed by the out-of-memory killer", EngineExit::signalled(SIGKILL), std::nullopt, memory},
        {"missing module", EngineExit::exited(1), "ModuleNotFoundError: No module named 'mlx'", runtime},
        {"import error", EngineExit::exited(1), "ImportError: cannot import name 'x'", runtime},
        {"shared library", EngineExit::exited(1),
         "OSError: libcuda.so.1: cannot open shared object file: No such file or directory", runtime},
        {"input image not found", EngineExit::exited(1), "ValueError: Input image not found", image},
        {"the photo is missing", EngineExit::exited(1),
         "FileNotFoundError: [Errno 2] No such file or directory: '/w/Jobs/job-1/prepared.png'", image},
        {"a view is missing", EngineExit::exited(1),
         "FileNotFoundError: [Errno 2] No such file or directory: '/w/Jobs/job-1/VIEW_01.png'", image},
        {"another file is missing", EngineExit::exited(1),
         "FileNotFoundError: [Errno 2] No such file or directory: '/w/Models/model.safetensors'", unexpected(1)},
        {"no line", EngineExit::exited(2), std::nullopt, unexpected(2)},
        {"an unknown error", EngineExit::exited(3), "ValueError: bad shape", unexpected(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(friendlyFailure(c.exit, c.line, images), c.expected);
    }
}

TEST(TrimmedSpacesAndTabs, LeavesOtherWhiteSpace)
{
    EXPECT_EQ(trimmedSpacesAndTabs(u" \t x \t "), u"x");
    // Carriage return and newline stay, unlike with QString's own trimmed().
    EXPECT_EQ(trimmedSpacesAndTabs(u"\rx\n"), u"\rx\n");
    EXPECT_TRUE(trimmedSpacesAndTabs(u"   ").isEmpty());
}

} // namespace
