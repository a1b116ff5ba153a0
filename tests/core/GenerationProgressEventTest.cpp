/*
 * Checks the line protocol of progress events in both directions: writing an event as one line of
 * JSON, and reading a line back as an event or as nothing. The writer tests compare exact text, so
 * key order, escapes and number form are part of the contract. The reader tests separate what is
 * filled in with a default from what is no event at all, then feed damaged input, where returning
 * without a throw or crash is what counts.
 */
#include "core/GenerationProgressEvent.h"

#include <gtest/gtest.h>

#include <random>

using namespace sculptory::core;
using Event = GenerationProgressEvent;

namespace sculptory::core {
// Failures print the event's wire form.
void PrintTo(const GenerationProgressEvent& event, std::ostream* out) { *out << event.jsonLine().toStdString(); }
} // namespace sculptory::core

namespace {

struct WrittenCase {
    const char* name;
    Event event;
    const char* line;
};

TEST(ProgressProtocolWriter, WritesTheWireFormOfEveryCase)
{
    // The expected lines have sorted keys, no spaces between tokens and slashes written as \/; a
    // change in one of these breaks the comparison even if the JSON means the same.
    const WrittenCase cases[] = {
        {"job started", Event::JobStarted{"job-1"}, R"({"job_id":"job-1","type":"job_started"})"},
        {"stage started", Event::StageStarted{GenerationStage::loadingModel, "Loading"},
         R"({"message":"Loading","stage":"loading_model","type":"stage_started"})"},
        {"progress", Event::Progress{GenerationStage::generatingStructure, 42, 65, "Sampling"},
         R"({"message":"Sampling","percent":42,"stage":"generating_structure","stage_percent":65,"type":"progress"})"},
        {"artifact", Event::Artifact{ArtifactKind::glb, "/tmp/job/model.glb"},
         R"({"kind":"glb","path":"\/tmp\/job\/model.glb","type":"artifact"})"},
        {"log", Event::Log{"hello"}, R"({"message":"hello","type":"log"})"},
        {"finished", Event::JobFinished{84.27}, R"({"duration_seconds":84.3,"type":"job_finished"})"},
        {"error", Event::Error{"Out of memory", true}, R"({"message":"Out of memory","recoverable":true,"type":"error"})"},
        {"cancelled", Event::JobCancelled{}, R"({"type":"job_cancelled"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.jsonLine(), QString::fromUtf8(c.line));
        // Reading back gives the same event; a duration comes back at one decimal.
        Event expected = c.event;
        // 84.27 was written as 84.3, so the original event cannot come back; the other kinds must
        // return unchanged.
        if (c.event.as<Event::JobFinished>())
            expected = Event::JobFinished{84.3};
        EXPECT_EQ(Event::fromJsonLine(QString::fromUtf8(c.line)), expected);
    }
}

TEST(ProgressProtocolWriter, RoundsTheDurationToOneDecimalAwayFromZero)
{
    // 12.35 is stored slightly below its decimal value, so plain formatting to one decimal would
    // give 12.3, and 2.25 is an exact tie that rounding to even would take to 2.2; here both must
    // go up. Whole results have no decimal point, 84.0 giving 84, and -0.04 becomes 0 without a
    // minus sign.
    const std::pair<double, const char*> cases[] = {
        {12.34, "12.3"}, {12.35, "12.4"}, {0.05, "0.1"}, {2.25, "2.3"},
        {0.04, "0"},     {-0.05, "-0.1"}, {84.0, "84"},  {-0.04, "0"},
    };
    for (const auto& [seconds, written] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(Event(Event::JobFinished{seconds}).jsonLine(),
                  QStringLiteral("{\"duration_seconds\":%1,\"type\":\"job_finished\"}").arg(QLatin1String(written)));
    }
}

TEST(ProgressProtocolWriter, KeepsAwkwardTextOnOneLineAndReadsItBack)
{
    const QString message = QStringLiteral("line one\nline \"two\" caf\u00E9 \u6A21\u578B / \\ \t end");
    const Event event = Event::Log{message};
    const QString line = event.jsonLine();
    // The message has a real line break. Written raw it would split the event over two lines, so
    // it must appear as an escape.
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.contains(QStringLiteral("caf\u00E9"))) << "non-ASCII stays UTF-8, not \\u escapes";
    EXPECT_TRUE(line.contains(QStringLiteral("\\/")));
    EXPECT_EQ(Event::fromJsonLine(line), event);
}

struct ReadCase {
    const char* line;
    std::optional<Event> expected;
};

TEST(ProgressProtocolReader, FillsDefaultsAndRejectsWhatIsNoEvent)
{
    using S = GenerationStage;
    // An unknown or missing stage makes stage_started no event, but progress falls back to
    // generatingStructure. The percentages 12.5 and the text 50 read as 0, while 100.0 reads as
    // 100 and -3 is kept, not clamped. For stage_started, a message that is no text gives way to
    // the title of the stage. For recoverable, 1 counts as true and the text true as false.
    // Unknown keys and outer spaces are ignored; anything else after the object, even a second
    // event, spoils the line.
    const ReadCase cases[] = {
        {R"({"type":"stage_started","stage":"baking_textures"})", Event::StageStarted{S::bakingTextures, "Baking textures"}},
        {R"({"type":"stage_started","stage":"exporting_glb","message":7})", Event::StageStarted{S::exportingGLB, "Exporting model"}},
        {R"({"type":"stage_started","stage":"sculpting"})", std::nullopt},
        {R"({"type":"stage_started"})", std::nullopt},
        {R"({"type":"progress","percent":12.5})", Event::Progress{S::generatingStructure, 0, 0, ""}},
        {R"({"type":"progress","stage":"Loading_Model","percent":100.0})", Event::Progress{S::generatingStructure, 100, 0, ""}},
        {R"({"type":"progress","stage":"loading_model","percent":"50","stage_percent":42})", Event::Progress{S::loadingModel, 0, 42, ""}},
        {R"({"type":"progress","percent":-3})", Event::Progress{S::generatingStructure, -3, 0, ""}},
        {R"({"type":"artifact","kind":"mesh","path":"/a"})", std::nullopt},
        {R"({"type":"artifact","kind":"step_points"})", Event::Artifact{ArtifactKind::stepPoints, ""}},
        {R"({"type":"artifact","kind":"stepPoints","path":"/a"})", std::nullopt},
        {R"({"type":"error"})", Event::Error{"Unknown backend error", false}},
        {R"({"type":"error","message":"x","recoverable":"true"})", Event::Error{"x", false}},
        {R"({"type":"error","message":"x","recoverable":1})", Event::Error{"x", true}},
        {R"({"type":"error","message":"x","recoverable":0})", Event::Error{"x", false}},
        {R"({"type":"job_started"})", Event::JobStarted{""}},
        {R"({"type":"job_finished","duration_seconds":84})", Event::JobFinished{84}},
        {R"({"type":"job_finished","duration_seconds":"84"})", Event::JobFinished{0}},
        {R"({"type":"log","message":"hi","stage":"finished","extra":[1,2]})", Event::Log{"hi"}},
        {R"({"type":"job_cancelled","message":"ignored"})", Event::JobCancelled{}},
        {R"(   {"type":"log","message":"padded"}   )", Event::Log{"padded"}},
        {R"({"type":"Progress"})", std::nullopt},
        {R"({"type":3})", std::nullopt},
        {R"({"message":"no type"})", std::nullopt},
        {R"({"type":"log"}{"type":"log"})", std::nullopt},
        {R"({"type":"log"} trailing)", std::nullopt},
        {R"(["type","log"])", std::nullopt},
        {R"("log")", std::nullopt},
        {"Loading weights... 50%", std::nullopt},
        {"", std::nullopt},
        {R"({"type":"log","message":"cut)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Event::fromJsonLine(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(ProgressProtocolReader, SurvivesRandomAndTruncatedInput)
{
    // A fixed seed keeps failures reproducible; the point is that nothing throws or crashes.
    std::mt19937 random(20261216);
    // JSON punctuation, digits and the letters of true, false and null, then a control character,
    // the two bytes of é, which are drawn singly, and 0xFF, which UTF-8 never uses.
    const std::string alphabet = "{}[]\":,0123456789.-+eE truefalsnul\\/\n\t\x01\xC3\xA9\xFF";
    const QString samples[] = {
        Event(Event::Progress{GenerationStage::bakingTextures, 5, 50, "m\u00E9ssage"}).jsonLine(),
        Event(Event::Artifact{ArtifactKind::preview, "/a/b.png"}).jsonLine(),
        Event(Event::Error{"e", true}).jsonLine(),
    };
    for (const QString& sample : samples) {
        const std::string line = sample.toStdString();
        // Runs from the empty text to the complete line. Cutting by bytes can also end the text
        // inside the two-byte é of the first sample.
        for (std::size_t length = 0; length <= line.size(); ++length)
            (void)Event::fromJsonLine(line.substr(0, length));
    }
    for (int round = 0; round < 20000; ++round) {
        std::string line = samples[round % 3].toStdString();
        // One to six edits a round; the samples take turns by round % 3, which must match their
        // number.
        const int edits = 1 + int(random() % 6);
        // Erasing can use up the line, and a remainder by a size of zero is undefined, so the
        // edits stop there.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = random() % line.size();
            switch (random() % 3) {
            case 0: line[at] = alphabet[random() % alphabet.size()]; break;
            case 1: line.erase(at, 1 + random() % 4); break;
            default: line.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            }
        }
        (void)Event::fromJsonLine(line);
    }
    // A parser that calls itself for a nested list would go 100000 levels deep here; the answer
    // must be no event, not a stack overflow.
    std::string deep(100000, '[');
    EXPECT_FALSE(Event::fromJsonLine(deep));
}

} // namespace
