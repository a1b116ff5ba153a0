/*
 * Checks the records that describe engine packs without installing one. The first test fixes the
 * order of version names, the second which JSON stamps are accepted. The third builds a release
 * source from a shipped data file, the user's preferences and a compute device, and asks
 * releaseFor for the address, checksum and capabilities of a pack. A release counts as published
 * only if the source yields what is needed to fetch it, which the test shows by leaving out the
 * checksum or the server.
 */
#include "engines/EnginePackRecords.h"
#include "engines/PackVersionOrder.h"

#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace support = sculptory::testing;
namespace core = sculptory::core;
using namespace sculptory::engines;

TEST(EnginePackVersionOrder, RanksLeadingNumbersNumericallyThenTheRestAsText)
{
    // Both directions are stated for each pair. False in both means equal rank, which is not the
    // same as equal text: "3.11" and "3.11.0" tie, as a missing part counts like zero.
    struct Case {
        const char* a;
        const char* b;
        bool aOlder;
        bool bOlder;
    };
    // Names are compared part by part between the dots. For "3.9" and "3.11-tex" the first parts
    // tie, then 9 is less than 11 and the suffix no longer matters. For "3.11" and "3.11-tex" the
    // numbers tie as well, and the empty rest sorts before "-tex". In the last row the long number
    // does not fit, so the parts are compared as text and "9" sorts after "1", which makes the
    // first name the newer one.
    const Case cases[] = {
        {"3.9", "3.11", true, false},
        {"3.11", "3.11-tex", true, false},
        {"2026.09.14", "2026.11.12", true, false},
        {"3.11", "2026.11.12", true, false},
        {"3.11", "3.11.0", false, false},
        {"3.11", "3.11.1", true, false},
        {"3.11", "3.11", false, false},
        {"+1", "1", false, false},
        {"09", "9", false, false},
        {"1.9a", "1.10a", true, false},   // a leading number ranks first
        {"3.9", "3.11-tex", true, false},
        {"3.11-tex", "3.11-u2026.09.14", true, false}, // same number: the rest as text
        {"3.a", "3.1", false, true},      // a part without a number compares as text
        {"3..11", "3.0.11", true, false}, // an empty part sorts before "0" as text
        {"", "0", true, false},
        {"3.11", "3.11-u2026.09.14", true, false},
        {"3.11-u2026.09.14", "3.11-u2026.11.12", true, false},
        {"99999999999999999999", "1", false, true}, // beyond 64 bits: text order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(packVersionLess(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.aOlder);
        // The swapped call catches an order that says "less" both ways, which would break sorting.
        EXPECT_EQ(packVersionLess(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), c.bOlder);
    }
}

TEST(EnginePackStamp, DecodesOnlyCompleteStamps)
{
    const auto stamp = EnginePackStamp::fromJson(
        R"({"engine":"trellis2","packVersion":"2026.11.12","capabilities":["geometry_only","geometry_high"],"minAppBuild":42})");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->engine, "trellis2");
    EXPECT_EQ(stamp->packVersion, "2026.11.12");
    EXPECT_EQ(stamp->capabilities, QStringList({"geometry_only", "geometry_high"}));
    EXPECT_EQ(stamp->minAppBuild, 42);
    // The module list is optional: a stamp without it is still complete and gives an empty list.
    EXPECT_TRUE(stamp->engineModules.isEmpty());
    // What the self-test imports and runs, when the builder named them.
    const auto named = EnginePackStamp::fromJson(R"({"engine":"tripoSR","packVersion":"","capabilities":[],
        "minAppBuild":1,"engineModules":["tsr","tsr.system"],"runner":"triposr_generate.py"})");
    ASSERT_TRUE(named);
    // This stamp also has an empty packVersion and no capabilities. Those keys must be present,
    // but their values may be empty.
    EXPECT_EQ(named->engineModules, QStringList({"tsr", "tsr.system"}));
    EXPECT_EQ(named->runner, "triposr_generate.py");

    // Each text must be refused as a whole, not decoded with the bad field left out. Most rows
    // differ from a valid stamp in one respect, so that a failure points at one rule.
    const char* rejected[] = {
        // Both end up on the probe's command line: plain module and script names only.
        R"({"engine":"e","packVersion":"1","capabilities":[],"minAppBuild":1,"engineModules":["os'); x('"]})",
        R"({"engine":"e","packVersion":"1","capabilities":[],"minAppBuild":1,"engineModules":"tsr"})",
        R"({"engine":"e","packVersion":"1","capabilities":[],"minAppBuild":1,"runner":"../../bin/evil.py"})",
        R"({"engine":"e","packVersion":"1","capabilities":[]})",                       // no minAppBuild
        R"({"engine":"e","packVersion":"1","minAppBuild":1})",                         // no capabilities
        R"({"engine":"e","packVersion":1,"capabilities":[],"minAppBuild":1})",         // wrong kind
        R"({"engine":"e","packVersion":"1","capabilities":[1],"minAppBuild":1})",      // non-text word
        R"({"engine":"e","packVersion":"1","capabilities":"a","minAppBuild":1})",      // not a list
        R"({"engine":"e","packVersion":"1","capabilities":[],"minAppBuild":1.5})",     // not whole
        R"([1,2,3])",
        "not json",
        "",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(EnginePackStamp::fromJson(text));
    }
}

TEST(EnginePackRelease, RecordsFollowTheConfiguredServerAndChecksums)
{
    support::TempDir temp;
    core::UserDefaults defaults(temp.filePath("defaults.json"));
    // The data file a release ships: its server and two checksums.
    const QString dataFile = temp.writeFile("engine-packs.json", R"({"releaseServer": "https://packs.example.org",
        "checksums": {"sf3d-engine-3.11-linux-cpu": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                      "triposg-texture-engine-3.11-linux-cpu": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"}})");
    // The preferences are still empty, so this source shows what the data file gives by itself.
    const auto shipped = EnginePackReleaseSource::fromConfiguration(dataFile, defaults, ComputeDevice::cpu);
    // The address is the server, then releases/download, then the tag, then the archive. The tag
    // carries the version and the archive name does not.
    EXPECT_EQ(releaseFor(core::EngineKind::sf3d, shipped)->url.toString(),
              "https://packs.example.org/releases/download/sf3d-engine-3.11-linux-cpu/sf3d-engine-linux-cpu.tar.gz");
    EXPECT_TRUE(releaseFor(core::EngineKind::sf3d, shipped)->isPublished());

    // The preferences win: another server, and a checksum of their own for one tag.
    defaults.setValue(kReleaseServerKey, "http://127.0.0.1:8000/packs/");
    // The server set above ends in a slash, and the address expected below has no doubled one. The
    // 7 is there on purpose as a checksum of the wrong kind.
    defaults.setValue(kReleaseChecksumsKey,
                      QVariantMap{{"triposg-texture-engine-3.11-linux-cpu", QString(64, u'a')},
                                  {"engine-3.11-2026.11.12-linux-cpu", 7}});
    // Built anew from the same data file, now that the preferences hold values.
    const auto source = EnginePackReleaseSource::fromConfiguration(dataFile, defaults, ComputeDevice::cpu);

    const auto triposG = releaseFor(core::EngineKind::triposG, source);
    ASSERT_TRUE(triposG);
    EXPECT_EQ(triposG->url.toString(), "http://127.0.0.1:8000/packs/releases/download/"
                                       "triposg-texture-engine-3.11-linux-cpu/triposg-texture-engine-linux-cpu.tar.gz");
    EXPECT_EQ(triposG->version, "3.11-tex");
    // Both places have a checksum for this tag, and the one from the preferences is used.
    EXPECT_EQ(triposG->sha256, QString(64, u'a'));
    EXPECT_TRUE(triposG->packVersion.isEmpty());
    // The preferences say nothing about this tag, so the data file's checksum still applies. The
    // two sets are merged tag by tag; one does not replace the other.
    EXPECT_EQ(releaseFor(core::EngineKind::sf3d, source)->sha256, QString(64, u'b'));

    // A checksum that is not text is no checksum, and an unpublished record says so.
    const auto trellis = releaseFor(core::EngineKind::trellis2MLX, source);
    ASSERT_TRUE(trellis);
    EXPECT_TRUE(trellis->sha256.isEmpty());
    // A server is configured, so the missing checksum alone makes the release unpublished.
    EXPECT_FALSE(trellis->isPublished());
    EXPECT_EQ(trellis->packVersion, "2026.11.12");
    // Every Linux pack runs on PyTorch.
    EXPECT_EQ(trellis->capabilities, QStringList({"geometry_only", "geometry_high", "torch_core"}));

    const auto lato = releaseFor(core::EngineKind::lato2, source);
    ASSERT_TRUE(lato);
    EXPECT_EQ(lato->capabilities, QStringList({"vertex_budget", "artist_topology", "big_machine", "torch_core"}));

    // The CUDA build is its own archive and says that it needs CUDA.
    const auto cuda = releaseFor(core::EngineKind::sf3d,
                                 EnginePackReleaseSource::fromConfiguration(dataFile, defaults, ComputeDevice::cuda));
    EXPECT_TRUE(cuda->url.toString().endsWith("/sf3d-engine-3.11-linux-cuda/sf3d-engine-linux-cuda.tar.gz"));
    // The data file has a checksum for the CPU tag of this engine only. It must not be borrowed
    // for the CUDA archive, whose tag is different.
    EXPECT_FALSE(cuda->isPublished());
    EXPECT_EQ(cuda->capabilities, QStringList({"torch_core", "cuda"}));

    // Without a server anywhere, nothing is published.
    core::UserDefaults bare(temp.filePath("bare.json"));
    // Neither a data file nor a preference names a server here.
    const auto none = EnginePackReleaseSource::fromConfiguration(std::nullopt, bare, ComputeDevice::cpu);
    EXPECT_FALSE(releaseFor(core::EngineKind::sf3d, none)->isPublished());

    // These kinds have no release record at all, which differs from a record that is not
    // published: the result is empty and must be tested before use.
    EXPECT_FALSE(releaseFor(core::EngineKind::hunyuan3D, source));
    EXPECT_FALSE(releaseFor(core::EngineKind::objectCapture, source));
    EXPECT_FALSE(packNameFor(core::EngineKind::objectCapture));

    // Counts the kinds that have a pack name. Adding a kind with a pack, or taking one away, means
    // changing the expected number too.
    int packs = 0;
    for (core::EngineKind kind : core::kAllEngineKinds)
        packs += packNameFor(kind) ? 1 : 0;
    EXPECT_EQ(packs, 10);
    EXPECT_EQ(packNameFor(core::EngineKind::sam3DObjects), "engine-sam3d");
}
