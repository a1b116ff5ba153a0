#include "core/PluginLibrary.h"

#include "core/detail/HeifReader.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sculptory::core;

namespace {

// Whether a shared library whose file name starts with `name` is mapped into this process.
bool isMapped(const QByteArray& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/" + name);
}

} // namespace

TEST(PluginLibrary, FindsEntriesAndSaysWhyOneIsMissing)
{
    struct Case {
        const char* name;
        const char* file;
        const char* symbol;
        bool found;
        const char* reasonMentions; // when not found
    };
    const Case cases[] = {
        {"an entry of a built plug-in", "sculptory-heif.so", detail::kReadHeifSymbol, true, ""},
        {"an entry the plug-in lacks", "sculptory-heif.so", "sculptoryNoSuchEntry", false, "sculptoryNoSuchEntry"},
        {"a plug-in that is not there", "sculptory-missing.so", "sculptoryReadHeif", false, "sculptory-missing.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked twice: the answer is kept, failures included.
        for (int call = 0; call < 2; ++call) {
            std::string why;
            const void* entry = pluginEntry(c.file, c.symbol, &why);
            EXPECT_EQ(entry != nullptr, c.found);
            if (c.found)
                EXPECT_EQ(entry, pluginEntry(c.file, c.symbol));
            else
                EXPECT_NE(why.find(c.reasonMentions), std::string::npos) << why;
        }
    }
}

// The point of a plug-in: its library comes into the process only when the plug-in does.
TEST(PluginLibrary, APluginsLibraryIsMappedOnlyOnceThePluginIsLoaded)
{
    if (isMapped("libheif.so"))
        GTEST_SKIP() << "an earlier test in this process loaded the HEIF plug-in";
    EXPECT_FALSE(detail::isHeif(QByteArrayView("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    EXPECT_FALSE(isMapped("libheif.so")) << "telling a PNG from a HEIF file needs no plug-in";
    ASSERT_TRUE(pluginEntry("sculptory-heif.so", detail::kIsHeifSymbol));
    EXPECT_TRUE(isMapped("libheif.so"));
}
