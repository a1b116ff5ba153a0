// The format an imported project shows in the sidebar comes from the copy of the file it
// came from, read from its folder once: the sidebar asks on every refresh.

#include "ui/shell/ShellBinding.h"

#include "core/GenerationJob.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using sculptory::core::GenerationJob;
using sculptory::ui::shellbinding::ImportedFormats;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

GenerationJob job(const QString& folder, bool imported)
{
    GenerationJob made;
    made.id = QDir(folder).dirName();
    made.jobFolderPath = folder;
    made.usdzPath = folder + "/output.usdz";
    made.glbPath = folder + "/output.glb";
    if (imported)
        made.imported = true;
    return made;
}

TEST(ImportedFormats, TheSourceCopyNamesItAndIsReadOnce)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ImportedFormats formats;

    // An import's folder: the outputs it wrote and the copy of the file it came from.
    const QString spider = root.filePath("job-spider");
    ASSERT_TRUE(QDir().mkpath(spider));
    for (const char* name : {"output.usdz", "output.glb", "spider.obj"})
        touch(spider + "/" + name);
    EXPECT_EQ(formats.of(job(spider, true)), "OBJ");
    // Kept: the folder is not listed again.
    ASSERT_TRUE(QFile::remove(spider + "/spider.obj"));
    touch(spider + "/spider.ply");
    EXPECT_EQ(formats.of(job(spider, true)), "OBJ");

    // A folder that cannot be read now: the model's own file names it, and the folder is
    // read again next time.
    const QString chair = root.filePath("job-chair");
    EXPECT_EQ(formats.of(job(chair, true)), "USDZ");
    ASSERT_TRUE(QDir().mkpath(chair));
    touch(chair + "/chair.ply");
    EXPECT_EQ(formats.of(job(chair, true)), "PLY");

    // No copy in the folder; a generated job, whose folder is not read; no model file.
    const QString bare = root.filePath("job-bare");
    ASSERT_TRUE(QDir().mkpath(bare));
    touch(bare + "/output.glb");
    GenerationJob glbOnly = job(bare, true);
    glbOnly.usdzPath.reset();
    EXPECT_EQ(formats.of(glbOnly), "GLB");
    EXPECT_EQ(formats.of(job(spider, false)), "USDZ");
    GenerationJob noFile = job(root.filePath("job-none"), true);
    noFile.usdzPath.reset();
    noFile.glbPath.reset();
    EXPECT_EQ(formats.of(noFile), std::nullopt);
}

} // namespace
