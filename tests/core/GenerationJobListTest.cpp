/*
 * Compares two ways of reading a stored list of jobs: readGenerationJobList, which works on the
 * bytes, and a small reader here that parses the whole text with nlohmann and decodes its elements
 * with GenerationJob::fromJson. The texts come from editing the JSON of one complete job. They are
 * read as a whole and then, through a device, in pieces of several sizes. Records, the partial
 * flag and the refusal of unreadable text must agree. A counting buffer also shows whether the
 * reader went back, which must not depend on the piece size.
 */
#include "core/GenerationJobList.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTimeZone>

using namespace sculptory::core;
using nlohmann::json;

namespace {

// Sets the optional fields as well as the required ones, so that a case can take a key away or
// null it and know that it was there before.
GenerationJob fullJob()
{
    GenerationJob job;
    job.id = "job-20260304-050607-abcd";
    job.name = "Théière « bleue » 🫖";
    // A whole second in UTC: the written date holds no fraction, so a time with milliseconds would
    // not read back equal.
    job.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    job.preset = GenerationPreset::fast;
    job.seed = 4294967295u;
    job.status = JobStatus::completed;
    job.backendID = "trellis2-mlx";
    job.runtimeSeconds = 84.3;
    job.jobFolderPath = "/media/me/Studio/Jobs/job-1";
    job.glbPath = "/media/me/Studio/Jobs/job-1/théière.glb"; // not ASCII after the first sixteen bytes
    job.inputImagePath = "/w/input.png";
    job.preparedImagePath = "/w/prepared.png";
    job.usdzPath = "/w/model.usdz";
    job.previewImagePath = "/w/preview.png";
    job.errorMessage = "nothing";
    job.meshStats = MeshStats{123456, 2048, 4400000};
    job.outputMode = OutputMode::arWeb;
    job.optimizedModelPath = "/w/optimized.glb";
    job.generatorID = "microsoft-trellis2-4b";
    job.imported = true;
    return job;
}

// Gives the job as indented JSON text. The edit works on the JSON value, so it can drop a key or
// change a type but cannot repeat a key. Without an edit the std::function is empty, and calling
// it would throw.
std::string record(const std::function<void(json&)>& edit = {})
{
    json value = fullJob().toJson();
    if (edit)
        edit(value);
    return value.dump(2);
}

// A file in memory that counts the times it is taken back towards its start.
class RewindCountingFile : public QBuffer {
public:
    bool seek(qint64 position) override
    {
        // The comparison has to come before the base call, since afterwards pos() already equals
        // the new position. Going forwards or staying in place does not count.
        rewinds += position < pos() ? 1 : 0;
        return QBuffer::seek(position);
    }
    int rewinds = 0;
};

// What reading through a document gives: the record decodings of GenerationJob::fromJson.
std::optional<GenerationJobList> throughDocument(const std::string& text, SecondFraction fraction)
{
    // With exceptions off, a syntax error gives a discarded value, which is no array, so broken
    // text and a valid non-list both end as nullopt.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    GenerationJobList list;
    for (const json& element : document) {
        // One bad element costs that element alone: the rest are still read and the loss shows in
        // partial. A list of 3, {} and a good record gives one job with partial set.
        if (auto job = GenerationJob::fromJson(element, fraction))
            list.jobs.push_back(*job);
        else
            list.partial = true;
    }
    return list;
}

TEST(GenerationJobList, AFullRecordAsWrittenReadsBackEqual)
{
    const std::string text = "[\n" + record() + ",\n" + record([](json& j) { j["id"] = "second"; }) + "\n]";
    const auto list = readGenerationJobList(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->partial);
    ASSERT_EQ(list->jobs.size(), 2);
    EXPECT_EQ(list->jobs[0], fullJob());
    // QDateTime's == compares moments, so a local time for the same instant would pass the line
    // above; the time specification needs its own check.
    EXPECT_EQ(list->jobs[0].createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(list->jobs[1].id, "second");
}

// The plain form is read straight from the bytes, the rest through a document; both must
// give what the document gives, to the same records, the same dates and the same `partial`.
TEST(GenerationJobList, ReadsEveryFileAsTheDocumentReadsIt)
{
    // The columns readable and jobs hold for reading with SecondFraction::dropped. A record that
    // fails leaves the list readable with fewer jobs, while bad JSON makes the whole text
    // unreadable.
    struct Case {
        const char* name;
        std::string text;
        bool readable;
        int jobs;
    };
    const auto array = [](std::initializer_list<std::string> elements) {
        std::string text = "[";
        for (const std::string& element : elements)
            text += (text.size() > 1 ? "," : "") + element;
        return text + "]";
    };
    const auto edited = [](const std::function<void(json&)>& edit) { return record(edit); };
    // Works on the text, so the value goes in raw and may be malformed, and the key may repeat one
    // already there. The last closing brace is the record's own, so the new key ends up behind the
    // others.
    const auto withKey = [](const std::string& key, const std::string& value) {
        std::string text = record();
        return text.insert(text.rfind('}'), ",\"" + key + "\":" + value);
    };
    // Seeds 5.0 and 1e3 are whole numbers and pass; 4294967296, one more than 32 bits hold, costs
    // the record, as does a repeated seed of -1. Text inserted at index 1 goes right behind the
    // opening brace. Numbers under unknown keys count too: 1e400 overflows a double and spoils the
    // document, 1e-400 does not. Where engines change, trellis2 and trellis2-ml are beginnings of
    // trellis2-mlx, so a value carried over from the record before, or matched by its beginning,
    // would show.
    const Case cases[] = {
        {"empty", "[]", true, 0},
        {"spaces around", " \r\n\t[ ] \n", true, 0},
        {"minimal", array({edited([](json& j) {
             for (const char* key : {"runtimeSeconds", "inputImagePath", "meshStats", "imported", "outputMode"})
                 j.erase(key);
         })}), true, 1},
        {"nulls for optionals", array({edited([](json& j) {
             j["glbPath"] = nullptr;
             j["meshStats"] = nullptr;
             j["imported"] = nullptr;
             j["outputMode"] = nullptr;
             j["runtimeSeconds"] = nullptr;
         })}), true, 1},
        {"escapes in a text", array({edited([](json& j) { j["name"] = "a \"quoted\"\tname\\ \u00e9"; })}), true, 1},
        {"escaped slashes", array({withKey("glbPath", "\"\\/w\\/escaped.glb\"")}), true, 1},
        {"unicode escape", array({withKey("note", "\"\\ud83e\\uded6\"")}), true, 1},
        {"lone surrogate", array({withKey("note", "\"\\ud83e\"")}), false, 0},
        {"invalid UTF-8", array({withKey("note", "\"\xc3\"")}), false, 0},
        {"overlong UTF-8", array({withKey("note", "\"\xe0\x80\x80\"")}), false, 0},
        {"control character", array({withKey("note", "\"a\x01\"")}), false, 0},
        {"unknown keys nested", array({withKey("extra", "[1,{\"a\":[true,null,-0.5e-3]},\"x\"]")}), true, 1},
        {"repeated key: the last holds", array({withKey("name", "\"Second name\"")}), true, 1},
        {"repeated key: the last fails", array({withKey("seed", "-1")}), true, 0},
        {"whole float seed", array({edited([](json& j) { j["seed"] = 5.0; })}), true, 1},
        {"seed as 1e3", array({edited([](json& j) { j.erase("seed"); }).insert(1, "\"seed\":1e3,")}), true, 1},
        {"seed above 32 bits", array({edited([](json& j) { j["seed"] = 4294967296LL; })}), true, 0},
        {"seed of 19 digits", array({edited([](json& j) { j["seed"] = 1234567890123456789LL; })}), true, 0},
        {"negative zero seed", array({edited([](json& j) { j.erase("seed"); }).insert(1, "\"seed\":-0,")}), true, 1},
        {"whole runtime", array({edited([](json& j) { j["runtimeSeconds"] = 40; })}), true, 1},
        {"text for runtime", array({edited([](json& j) { j["runtimeSeconds"] = "40"; })}), true, 0},
        {"mesh stats as floats", array({edited([](json& j) { j["meshStats"]["textureSize"] = 2048.0; })}), true, 1},
        {"mesh stats missing a key", array({edited([](json& j) { j["meshStats"].erase("triangles"); })}), true, 0},
        {"mesh stats as a list", array({edited([](json& j) { j["meshStats"] = json::array({1, 2, 3}); })}), true, 0},
        {"unknown output mode", array({edited([](json& j) { j["outputMode"] = "web"; })}), true, 0},
        {"text for imported", array({edited([](json& j) { j["imported"] = "true"; })}), true, 0},
        {"fraction of a second", array({edited([](json& j) { j["createdAt"] = "2026-03-04T05:06:07.250Z"; })}), true, 1},
        {"offset date", array({edited([](json& j) { j["createdAt"] = "2026-03-04T07:06:07+02:00"; })}), true, 1},
        {"bad date", array({edited([](json& j) { j["createdAt"] = "yesterday"; })}), true, 0},
        {"missing name", array({edited([](json& j) { j.erase("name"); })}), true, 0},
        {"engines and generators that change between records", array({
             record(),
             edited([](json& j) { j["generatorID"] = nullptr; }),
             edited([](json& j) { j["backendID"] = "hunyuan3d-21"; j.erase("generatorID"); }),
             edited([](json& j) { j["backendID"] = "trellis2"; j["generatorID"] = "microsoft-trellis2"; }),
             record(),
             edited([](json& j) { j["backendID"] = ""; j["generatorID"] = ""; }),
             edited([](json& j) { j["backendID"] = "trellis2-ml"; }),
         }), true, 7},
        {"elements that are no records", array({"3", "\"x\"", "null", "[1,[2]]", "{}", record()}), true, 1},
        {"a huge number anywhere", array({withKey("x", "1e400")}), false, 0},
        {"a long whole number anywhere", array({withKey("x", "184467440737095516160")}), true, 1},
        {"a tiny number anywhere", array({withKey("x", "1e-400")}), true, 1},
        {"byte order mark", "\xef\xbb\xbf" + array({record()}), true, 1},
        {"trailing comma", "[" + record() + ",]", false, 0},
        {"text after the list", array({record()}) + " x", false, 0},
        {"leading zero", array({withKey("x", "01")}), false, 0},
        {"cut short", array({record()}).substr(0, 100), false, 0},
        {"an object", record(), false, 0},
        {"not JSON", "not json", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both treatments of a fractional second are held against the document; the numbers in the
        // table are checked after this loop.
        for (const SecondFraction fraction : {SecondFraction::refused, SecondFraction::dropped}) {
            const auto read = readGenerationJobList(QByteArrayView(c.text.data(), qsizetype(c.text.size())), fraction);
            const auto expected = throughDocument(c.text, fraction);
            ASSERT_EQ(read.has_value(), expected.has_value());
            if (!read)
                continue;
            EXPECT_EQ(read->jobs, expected->jobs);
            EXPECT_EQ(read->partial, expected->partial);
            // In the offset date case, 07:06:07+02:00 must come out as 05:06:07 in UTC, not as an
            // equal moment with another offset.
            for (qsizetype i = 0; i < read->jobs.size(); ++i)
                EXPECT_EQ(read->jobs[i].createdAt.timeSpec(), Qt::UTC);
        }
        const auto read = readGenerationJobList(QByteArrayView(c.text.data(), qsizetype(c.text.size())),
                                                SecondFraction::dropped);
        EXPECT_EQ(read.has_value(), c.readable);
        if (read) {
            EXPECT_EQ(read->jobs.size(), c.jobs);
        }

        // Read from a file a piece at a time: pieces that cut every token, record and space,
        // pieces a record overruns, and one piece for the whole text. The file's first bytes
        // are not the list's: reading starts where the device stands, also when the text is
        // read again whole through the document. The pieces go back for the document exactly
        // when the whole text in one piece does: where the text ends a piece changes nothing.
        const QByteArray prefix = "ignored";
        RewindCountingFile file;
        // QBuffer takes new data only while closed, so this must come before open().
        file.setData(prefix + QByteArray(c.text.data(), qsizetype(c.text.size())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::optional<bool> wholeWentBack;
        // The big piece comes first: 65536 bytes take in a whole text of the table, and that
        // result is what the pieces of 1, 7 and 300 bytes are compared with.
        for (const qsizetype pieceBytes : {1 << 16, 1, 7, 300}) {
            SCOPED_TRACE(pieceBytes);
            ASSERT_TRUE(file.seek(prefix.size()));
            // Reset after the seek, because returning to byte 7 from the end of the last read is
            // itself a step back.
            file.rewinds = 0;
            const auto inPieces = readGenerationJobList(file, SecondFraction::dropped, pieceBytes);
            ASSERT_EQ(inPieces.has_value(), read.has_value());
            if (inPieces) {
                EXPECT_EQ(inPieces->jobs, read->jobs);
                EXPECT_EQ(inPieces->partial, read->partial);
            }
            const bool wentBack = file.rewinds > 0;
            // In the first pass nothing is stored yet and the value is compared with itself; from
            // then on wholeWentBack keeps that first answer.
            EXPECT_EQ(wentBack, wholeWentBack.value_or(wentBack));
            wholeWentBack = wholeWentBack.value_or(wentBack);
        }
    }
}

TEST(GenerationJobList, ARepeatedKeyKeepsItsLastValue)
{
    std::string text = "[" + record() + "]";
    // The record already has both keys, so they now occur twice, and the later null must clear the
    // statistics read before it.
    text.insert(text.rfind('}'), ",\"name\":\"Second name\",\"meshStats\":null");
    const auto list = readGenerationJobList(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->jobs.size(), 1);
    EXPECT_EQ(list->jobs[0].name, "Second name");
    EXPECT_FALSE(list->jobs[0].meshStats);
}

} // namespace
