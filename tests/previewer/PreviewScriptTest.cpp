// The statement the previewer runs in its page: window.loadSculptory("<Base64>", "<ext>");

#include "PreviewScript.h"

#include <gtest/gtest.h>

namespace sculptory::preview {
namespace {

TEST(PreviewScript, HandsThePageTheFileAsBase64AndTheLowerCaseExtension)
{
    // Four bytes make one full Base64 group, "Z2xU" for "glT", and a padded one, "Rg==" for "F".
    EXPECT_EQ(loadStatement("glTF", QStringLiteral("glb")), QStringLiteral(R"(window.loadSculptory("Z2xURg==", "glb");)"));
    // Empty data still gives a complete call, with an empty first argument.
    EXPECT_EQ(loadStatement({}, QStringLiteral("stl")), QStringLiteral(R"(window.loadSculptory("", "stl");)"));
}

TEST(PreviewScript, ExtensionsAreLowerCaseWithoutTheDot)
{
    // Only what follows the last dot counts, and a leading dot alone makes no extension. The last
    // case keeps its quote and backslash, since escaping is left to javaScriptString.
    const std::pair<const char*, const char*> cases[] = {
        {"/models/Bunny.GLB", "glb"}, {"/models/scan.Ply", "ply"}, {"/models/README", ""},
        {"/models/a.tar.gz", "gz"},   {"/models/.hidden", ""},     {"/models/odd.o\"b\\j", "o\"b\\j"},
    };
    for (const auto& [path, extension] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pageExtension(QString::fromUtf8(path)), QString::fromUtf8(extension));
    }
}

TEST(PreviewScript, AnyCharacterOfTheExtensionArrivesAsAWellFormedString)
{
    EXPECT_EQ(javaScriptString(QStringLiteral("o\"b\\j")), QStringLiteral(R"("o\"b\\j")"));
    EXPECT_EQ(javaScriptString(QStringLiteral("a\nb\x01")), QStringLiteral(R"("a\nb\u0001")"));
    // U+2028 ends a line in JavaScript, and older engines reject it unescaped inside a string.
    EXPECT_EQ(javaScriptString(QString(QChar(0x2028))), QStringLiteral(R"("\u2028")"));
    EXPECT_EQ(loadStatement("x", QStringLiteral("o\"bj")), QStringLiteral(R"(window.loadSculptory("eA==", "o\"bj");)"));
}

} // namespace
} // namespace sculptory::preview
