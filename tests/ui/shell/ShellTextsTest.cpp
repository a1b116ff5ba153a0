// The window's own lines say what is there: an import names its file's format, and a draft says
// "background removed" only when a cutout took the background away.

#include "core/AppSettings.h"
#include "export/ModelImporter.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "generation/QueuedRequest.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/SidebarListModel.h"

#include "ShellFixture.h"

#include <QFile>

namespace {

using namespace sculptory;
using namespace sculptory::ui;

// Checks subtitle texts against a loaded model with a configured workspace. GoogleTest builds a
// new fixture for each test, so imports and settings do not carry over.
class ShellTexts : public sculptory::testing::ShellFixture {
protected:
    void SetUp() override
    {
        configureWorkspace();
        makeModel();
    }

    // Imports `text` written to a file of that name, as File › Import does, into the history.
    void import(const QString& fileName, const QByteArray& text)
    {
        const QString path = temp.filePath(fileName);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing flushes the buffered text to disk, so the importer reads the whole file.
        file.close();
        auto job = exporting::ModelImporter::importModel(path, workspace + "/Jobs", QDateTime::currentDateTime());
        // A failed ASSERT leaves this helper but not the calling test, which then fails at its
        // subtitle check.
        ASSERT_TRUE(job) << job.error().explanation().toStdString();
        model->history().add(job.value());
    }

    QString subtitleOf(ProjectSidebar& sidebar, const QString& name)
    {
        auto* list = sidebar.projectModel();
        for (int i = 0; i < list->rowCount(); ++i) {
            if (list->index(i).data().toString() == name)
                return list->index(i).data(SidebarListModel::SubtitleRole).toString();
        }
        // A missing row gives a null string, which differs from the expected subtitles, so the
        // comparison reports it.
        return {};
    }
};

TEST_F(ShellTexts, AnImportNamesItsFilesOwnFormat)
{
    import("Triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    import("Wedge.stl", "solid wedge\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                        "endloop\nendfacet\nendsolid wedge\n");
    ProjectWindow window(*model);
    window.resize(1060, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The row is found by the file's name without its extension: "Triangle.obj" is listed as
    // "Triangle", and the format moves to the subtitle.
    EXPECT_EQ(subtitleOf(*window.sidebar(), "Triangle"), "Imported \u00B7 OBJ");
    EXPECT_EQ(subtitleOf(*window.sidebar(), "Wedge"), "Imported \u00B7 STL");
}

TEST_F(ShellTexts, BackgroundRemovedOnlyWhereACutoutTookIt)
{
    // Fully transparent pixels stand for a removed background; the RGB32 image below has no alpha
    // channel, so it can only be a crop.
    QImage cutout(40, 40, QImage::Format_ARGB32);
    cutout.fill(Qt::transparent);
    QImage cropped(40, 40, QImage::Format_RGB32);
    cropped.fill(Qt::gray);
    struct Case {
        const char* what;
        QString engine;
        QImage prepared;
        QString subtitle;
    };
    // The cases vary one thing at a time against the first: the second changes the image, the
    // third keeps the cutout but changes the engine, and the fourth takes the image away.
    for (const Case& c : {
             Case{"a cutout for an engine that builds from one photo", "stability-triposr", cutout,
                  "1 photo \u00B7 background removed"},
             Case{"a crop of the whole photo", "stability-triposr", cropped, "1 photo"},
             Case{"Photo Scan, which measures every photo whole", "apple-object-capture", cutout, "1 photo"},
             Case{"no prepared photo", "stability-triposr", QImage(), "1 photo"},
         }) {
        // Engine and image are both set on each turn, because the model is shared by the cases and
        // would otherwise keep the previous ones.
        model->settings().setSelectedGeneratorID(c.engine);
        // An empty QImage is passed on as a null pointer, meaning no prepared image, rather than
        // as a shared image without pixels.
        model->generator().setPreparedImage(c.prepared.isNull() ? nullptr : generation::makeSharedImage(c.prepared));
        EXPECT_EQ(shellbinding::shellSubtitle(*model, ProjectDisplay::composer()), c.subtitle) << c.what;
    }
}

} // namespace
