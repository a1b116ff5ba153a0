// The previewer's web view under a real X server: the page receives the model, draws it,
// and reaches nothing outside its own folder.

#include "PreviewView.h"
#include "PreviewWindow.h"

#include "export/SnapshotFixtures.h"
#include "support/ImageChecks.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using preview::PreviewView;
using preview::PreviewWindow;

class PreviewViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the program starts: run as root (as CI runs), these tests end at the first
        // view unless the program's own switch lets Chromium start.
        PreviewView::allowSoftwareWebGl();
        PreviewView::allowRunningAsRoot();
    }

    // Prepares `file` in a shown view and returns the error the view reported.
    QString prepare(PreviewView& view, const QString& file)
    {
        QSignalSpy prepared(&view, &PreviewView::prepared);
        view.prepare(file);
        if (prepared.isEmpty() && !prepared.wait(PreviewView::kTimeoutMilliseconds + 5000))
            return QStringLiteral("no answer");
        EXPECT_EQ(prepared.size(), 1);
        return prepared.first().first().toString();
    }

    // What the page made of the model, once it has finished with it.
    nlohmann::json pageState(PreviewView& view)
    {
        nlohmann::json state;
        for (int attempt = 0; attempt < 300; ++attempt) {
            bool answered = false;
            view.page()->runJavaScript(QStringLiteral("JSON.stringify(window.sculptoryPreview)"), [&](const QVariant& value) {
                state = nlohmann::json::parse(value.toString().toStdString(), nullptr, false);
                answered = true;
            });
            if (!QTest::qWaitFor([&] { return answered; }, 10'000))
                return {};
            if (state.is_object() && state.value("status", "") != "loading" && state.value("status", "") != "waiting")
                break;
            QTest::qWait(100);
        }
        return state;
    }

    PreviewView* shownView()
    {
        m_view = std::make_unique<PreviewView>(buildPath(QStringLiteral("share/sculptory/preview")));
        m_view->resize(480, 360);
        m_view->show();
        return m_view.get();
    }

    std::unique_ptr<PreviewView> m_view;
};

TEST_F(PreviewViewTest, ThePageReceivesTheModelAndDrawsIt)
{
    TempDir dir;
    const QString model = writeSnapshotModel(dir, QStringLiteral("Model.GLB"));
    PreviewView& view = *shownView();
    ASSERT_EQ(prepare(view, model), QString());

    const nlohmann::json state = pageState(view);
    ASSERT_EQ(state.value("status", ""), "shown") << state.dump();
    EXPECT_EQ(state.value("extension", ""), "glb");
    EXPECT_EQ(state.value("byteLength", 0), QFileInfo(model).size());
    EXPECT_GT(state.value("triangles", 0), 1000);

    // The model sits in the middle of the view: its pixels differ from the corner's. The page's
    // first frames reach the widget a moment after it reports the model shown (longer on a
    // busy machine), so look again for a while.
    QImage shot;
    QRect middle;
    int drawn = 0;
    const auto middleDrawn = [&] {
        shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb corner = shot.pixel(2, 2);
        middle = QRect(shot.width() / 3, shot.height() / 3, shot.width() / 3, shot.height() / 3);
        drawn = 0;
        for (int y = middle.top(); y <= middle.bottom(); y += 2)
            for (int x = middle.left(); x <= middle.right(); x += 2)
                drawn += shot.pixel(x, y) != corner;
        return drawn > middle.width() * middle.height() / 4 / 4;
    };
    QTest::qWait(500);
    (void)QTest::qWaitFor(middleDrawn, 10000);
    saveTestOutput(shot, QStringLiteral("previewer-glb"));
    EXPECT_GT(drawn, middle.width() * middle.height() / 4 / 4) << "the middle of the preview is empty";
}

TEST_F(PreviewViewTest, AHostileGltfMakesNoRequest)
{
    TempDir served;
    served.writeFile(QStringLiteral("payload.bin"), QByteArray(64, '\0'));
    LoopbackHttpServer server(served.path());
    TempDir dir;
    const std::string remote = server.url(QStringLiteral("/payload.bin")).toString().toStdString();
    const QString model = dir.writeFile(
        QStringLiteral("hostile.gltf"),
        QByteArray::fromStdString(nlohmann::json{
            {"asset", {{"version", "2.0"}}},
            {"buffers", {{{"uri", remote}, {"byteLength", 64}}}},
            {"images", {{{"uri", remote}}}},
            {"scene", 0},
            {"scenes", {{{"nodes", {0}}}}},
            {"nodes", {{{"name", "n"}}}},
        }.dump()));

    PreviewView& view = *shownView();
    ASSERT_EQ(prepare(view, model), QString());
    const nlohmann::json state = pageState(view);
    EXPECT_EQ(state.value("status", ""), "failed") << state.dump();
    // Even a page that tried could not reach the server: fetch from the page directly.
    view.page()->runJavaScript(QStringLiteral("fetch('%1').catch(() => {}); new Image().src = '%1';")
                                   .arg(QString::fromStdString(remote)));
    QTest::qWait(1500);
    EXPECT_TRUE(server.requests().isEmpty()) << "the preview reached the network";
}

// Files whose parts sit beside them show as the program shows them: the spider's OBJ with its
// material file and texture, and a glTF whose buffer is a file of the same folder.
TEST_F(PreviewViewTest, ModelsWithPartsBesideThemShowWhole)
{
    const QString spider = QStringLiteral("/usr/share/assimp/models/OBJ/spider.obj");
    if (!QFile::exists(spider))
        GTEST_SKIP() << "the assimp test models are not installed";
    PreviewView& view = *shownView();
    ASSERT_EQ(prepare(view, spider), QString());
    nlohmann::json state = pageState(view);
    ASSERT_EQ(state.value("status", ""), "shown") << state.dump();
    EXPECT_EQ(state.value("extension", ""), "glb") << "read by the program's reader";
    EXPECT_GT(state.value("triangles", 0), 1000);
    // Textured, not white: the middle holds coloured, darker pixels. The page's first frames
    // reach the widget a moment after it reports the model shown, so look again for a while.
    QImage shot;
    int coloured = 0;
    const auto textured = [&] {
        shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        coloured = 0;
        for (int y = shot.height() / 3; y < 2 * shot.height() / 3; y += 2)
            for (int x = shot.width() / 3; x < 2 * shot.width() / 3; x += 2) {
                const QColor c = shot.pixelColor(x, y);
                coloured += c.saturation() > 40 && c.value() < 200;
            }
        return coloured > 20;
    };
    QTest::qWait(500);
    (void)QTest::qWaitFor(textured, 10000);
    saveTestOutput(shot, QStringLiteral("previewer-spider-obj"));
    EXPECT_GT(coloured, 20) << "the spider shows its texture";

    // A triangle whose buffer is "tri.bin" in the same folder.
    TempDir dir;
    QByteArray buffer;
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    buffer.append(reinterpret_cast<const char*>(points), sizeof points);
    dir.writeFile(QStringLiteral("tri.bin"), buffer);
    const QString gltf = dir.writeFile(
        QStringLiteral("tri.gltf"),
        QByteArray::fromStdString(nlohmann::json{
            {"asset", {{"version", "2.0"}}},
            {"buffers", {{{"uri", "tri.bin"}, {"byteLength", 36}}}},
            {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
            {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                            {"min", {0, 0, 0}}, {"max", {1, 1, 0}}}}},
            {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
            {"nodes", {{{"mesh", 0}}}},
            {"scenes", {{{"nodes", {0}}}}},
            {"scene", 0},
        }.dump()));
    ASSERT_EQ(prepare(view, gltf), QString());
    state = pageState(view);
    EXPECT_EQ(state.value("status", ""), "shown") << state.dump();
    EXPECT_EQ(state.value("triangles", 0), 1);
}

TEST_F(PreviewViewTest, SaysWhyWhenItCannotPreview)
{
    TempDir dir;
    PreviewView missingPage(dir.path() + QStringLiteral("/nowhere"));
    QSignalSpy missing(&missingPage, &PreviewView::prepared);
    missingPage.prepare(writeSnapshotModel(dir));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.first().first().toString(), QStringLiteral("Preview viewer missing."));

    PreviewView& view = *shownView();
    EXPECT_TRUE(prepare(view, dir.path() + QStringLiteral("/absent.glb")).contains(QStringLiteral("could not be read")));

    // A sparse file past the cap: refused before it is read.
    QFile huge(dir.path() + QStringLiteral("/huge.glb"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(PreviewView::kMaximumFileBytes + 1));
    huge.close();
    EXPECT_TRUE(prepare(view, huge.fileName()).contains(QStringLiteral("too large to preview")));
}

// A glTF document whose nodes form one chain `depth` long, the last holding a triangle.
QByteArray chainGltf(int depth)
{
    QByteArray nodes;
    for (int i = 0; i + 1 < depth; ++i)
        nodes += "{\"children\":[" + QByteArray::number(i + 1) + "]},";
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
           R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)"
           + nodes + R"({"mesh":0}]})";
}

// A file the page cannot read is refused in words, never with a loader's message: an empty
// file before the page is asked, a damaged one by the page itself.
TEST_F(PreviewViewTest, SaysInWordsWhyAFileCannotBePreviewed)
{
    TempDir dir;
    PreviewWindow window{buildPath(QStringLiteral("share/sculptory/preview"))};
    window.resize(480, 360);
    window.show();
    QSignalSpy prepared(window.view(), &PreviewView::prepared);
    window.open(QUrl::fromLocalFile(dir.writeFile(QStringLiteral("empty.glb"), QByteArray())).toString());
    ASSERT_TRUE(!prepared.isEmpty() || prepared.wait(PreviewView::kTimeoutMilliseconds + 5000));
    EXPECT_EQ(window.windowTitle(), "empty.glb");
    EXPECT_EQ(window.message(), QStringLiteral("The file \u201cempty.glb\u201d is empty: it holds no model to preview."));
    saveTestOutput(window.grab().toImage(), QStringLiteral("previewer-empty"));

    const struct {
        const char* name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"cut.glb", QByteArray("glTF\x02\x00\x00\x00", 8),
         "This file could not be read as a GLB model: it is damaged, cut short, or not a GLB file."},
        {"words.stl", QByteArray("solid nothing\n"),
         "This file could not be read as an STL model: it is damaged, cut short, or not an STL file."},
        {"nothing.ply", QByteArray("ply\nformat ascii 1.0\nelement vertex 0\nend_header\n"), "This file holds no model to show."},
        {"broken.gltf", QByteArray("{ not json"),
         "This file could not be read as a glTF model: it is damaged, cut short, or not a glTF file."},
        // three.js walks its scene graph recursively; the page refuses before it builds one.
        {"deep.gltf", chainGltf(100'000), "This model nests its parts more than 150 levels deep, more than Sculptory opens."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewView& view = *shownView();
        ASSERT_EQ(prepare(view, dir.writeFile(QString::fromLatin1(c.name), c.bytes)), QString());
        const nlohmann::json state = pageState(view);
        EXPECT_EQ(state.value("status", ""), "failed") << state.dump();
        EXPECT_EQ(QString::fromStdString(state.value("error", "")), c.error) << state.dump();
        if (QByteArrayView(c.name) == "cut.glb") {
            QTest::qWait(300);
            saveTestOutput(view.grab().toImage(), QStringLiteral("previewer-damaged"));
        }
    }
}

} // namespace
} // namespace sculptory::testing
