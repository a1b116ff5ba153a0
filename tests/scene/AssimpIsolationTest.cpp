/*
 * Runs small jobs and whole model files through code that may fail badly, and checks that the test
 * process sees an ordinary result each time. The isolation tests hand a callable and its limits to
 * runIsolated and compare the outcome that comes back. The reader tests write a model into a
 * temporary directory, read it by path through SceneReader, and then look at either the scene's
 * bounds or the error text.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "scene/SceneReader.h"
#include "scene/detail/IsolatedRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;
using sculptory::scene::detail::IsolatedOutcome;

TEST(IsolatedRun, CrashesHangsAndExhaustedMemoryStayInTheChild)
{
    // One job and the outcome it must be reported as; the name labels the failure message.
    struct Case {
        const char* name;
        std::function<bool()> work;
        IsolatedOutcome expected;
    };
    // A returned false and an ordinary exception both count as failed, while std::bad_alloc is
    // told apart as outOfMemory. That case throws the exception directly and allocates nothing
    // itself.
    const std::vector<Case> cases = {
        {"returns true", [] { return true; }, IsolatedOutcome::succeeded},
        {"returns false", [] { return false; }, IsolatedOutcome::failed},
        {"throws", []() -> bool { throw std::runtime_error("no"); }, IsolatedOutcome::failed},
        {"aborts", []() -> bool { std::abort(); }, IsolatedOutcome::crashed},
        {"never ends",
         []() -> bool {
             // The volatile flag is read on each pass, so the compiler has to keep the loop. It
             // could assume that a loop without side effects ends, and remove it.
             for (volatile bool spinning = true; spinning;) {
             }
             return true;
         },
         IsolatedOutcome::timedOut},
        {"runs out of memory", []() -> bool { throw std::bad_alloc(); }, IsolatedOutcome::outOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the endless case waits for the deadline; the others get time to spare on a busy machine.
        detail::IsolationLimits limits;
        // Both durations convert to milliseconds, so the longer one is 20000. The endless case
        // uses up its whole deadline on each run, which is why that one is short.
        limits.timeout = c.expected == IsolatedOutcome::timedOut ? std::chrono::milliseconds(300) : std::chrono::seconds(20);
        EXPECT_EQ(detail::runIsolated(c.work, limits), c.expected);
    }
}

TEST(IsolatedRun, TheMemoryLimitCountsFromWhatTheProcessAlreadyMaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit allows";
#else
    detail::IsolationLimits limits;
    limits.memoryBytes = std::uint64_t(64) << 20;
    // A little fits however much the process maps already; a gigabyte does not.
    const auto allocate = [](std::size_t bytes) {
        // The size is captured by value because the returned callable runs after the outer
        // lambda's parameter is gone.
        return [bytes]() {
            // Filling the block with ones writes to all of it, and the result depends on its last
            // byte, so the allocation is really used.
            std::vector<char> block(bytes, 1);
            return block.back() == 1;
        };
    };
    EXPECT_EQ(detail::runIsolated(allocate(std::size_t(8) << 20), limits), IsolatedOutcome::succeeded);
    // 1 GiB is sixteen times the 64 MiB limit, while the 8 MiB above is an eighth of it.
    EXPECT_EQ(detail::runIsolated(allocate(std::size_t(1) << 30), limits), IsolatedOutcome::outOfMemory);
#endif
}

TEST(AssimpReader, ThreeMfIsTurnedFromZUpToYUp)
{
    // A triangle standing 30 mm tall on the print bed.
    const QByteArray model = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">
 <resources>
  <object id="1" type="model">
   <mesh>
    <vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="0" z="30"/></vertices>
    <triangles><triangle v1="0" v2="1" v3="2"/></triangles>
   </mesh>
  </object>
 </resources>
 <build><item objectid="1"/></build>
</model>)";
    const QByteArray types = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
 <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
 <Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>
</Types>)";
    const QByteArray relationships = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>
</Relationships>)";
    namespace zip = sculptory::core::ZipWriter;
    // The relationship's target, /3D/3dmodel.model, has to name the same part as the archive
    // entry, which is written without the leading slash.
    const QByteArray package = zip::archive({{QStringLiteral("[Content_Types].xml"), types},
                                             {QStringLiteral("_rels/.rels"), relationships},
                                             {QStringLiteral("3D/3dmodel.model"), model}});
    st::TempDir dir;
    auto result = SceneReader::read(dir.writeFile(QStringLiteral("upright.3mf"), package));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const auto bounds = result->boundingBox();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->max.y(), 30.0f, 1e-4); // the file's Z = 30 is the scene's height
    EXPECT_NEAR(bounds->max.x(), 10.0f, 1e-4);
    // The triangle has y = 0 throughout in the file, so once turned it has no depth in the scene.
    EXPECT_NEAR(bounds->min.z(), 0.0f, 1e-4);
    EXPECT_NEAR(bounds->max.z(), 0.0f, 1e-4);
}

TEST(AssimpReader, FailuresSayWhatWentWrongWithoutTheLibrarysWords)
{
    st::TempDir dir;
    // The first file has points but no faces. The explicit lengths make the byte arrays
    // independent of string termination: 17 takes in the literal's closing zero, 11 stops before
    // it. The last one starts with a zip signature, so it looks like an archive until it is
    // opened.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("points.obj"), "v 0 0 0\nv 1 0 0\n"},
        {QStringLiteral("noise.obj"), QByteArray("\x01\x02 not a model \x7f", 17)},
        {QStringLiteral("noise.3mf"), QByteArray("PK\x03\x04 broken", 11)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name.toStdString());
        auto result = SceneReader::read(dir.writeFile(name, bytes));
        // A file without usable faces may also be read as a scene, as long as that scene has no
        // triangles.
        if (result.ok()) {
            EXPECT_EQ(triangleCount(*result), 0);
            continue;
        }
        const QString why = result.error().explanation();
        EXPECT_TRUE(why.contains(name)) << why.toStdString();
        // The slash catches a leaked directory path: the bare file name has none, so the message
        // can contain the name and still pass.
        for (const char* internal : {"aiScene", "mNum", "Mesh contains", "/"})
            EXPECT_FALSE(why.contains(QLatin1String(internal))) << internal << ": " << why.toStdString();
    }
}
