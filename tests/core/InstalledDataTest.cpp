// Where a program finds the data its installation ships: "<prefix>/share/sculptory" when
// installed, "share/sculptory" beside itself in the build tree.

#include "core/InstalledData.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

using sculptory::testing::TempDir;
namespace InstalledData = sculptory::core::InstalledData;

namespace {

TEST(InstalledData, TheFolderHoldingAnItemIsFoundWhereTheInstallOrTheBuildPutsIt)
{
    struct Case {
        const char* name;
        QStringList files; // below the temporary folder
        bool installed;    // else the build tree's folder
    };
    const Case cases[] = {
        {"neither: the installed place, for its message", {}, true},
        {"only the build tree", {"prefix/bin/share/sculptory/engine-packs.json"}, false},
        {"both: the installation", {"prefix/bin/share/sculptory/engine-packs.json", "prefix/share/sculptory/engine-packs.json"}, true},
        // The build tree's folder holding other things is not where the item is.
        {"another item in the build tree", {"prefix/bin/share/sculptory/engines/run.py", "prefix/share/sculptory/engine-packs.json"}, true},
        {"the item only in the build tree, others installed", {"prefix/bin/share/sculptory/engine-packs.json", "prefix/share/sculptory/engines/run.py"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QString program = root.makeDir("prefix/bin");
        for (const QString& file : c.files)
            root.writeFile(file, "x");
        const QString expected = c.installed ? root.filePath("prefix/share/sculptory") : program + "/share/sculptory";
        EXPECT_EQ(InstalledData::folderHolding("engine-packs.json", program), QDir::cleanPath(expected));
    }
}

} // namespace
