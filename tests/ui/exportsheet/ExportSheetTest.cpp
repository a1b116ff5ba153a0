// The export sheet driven as a person would: destinations and format cards export files that
// outside readers accept, the print preview shows the watertight solid, a cancelled panel
// leaves nothing behind, and every pane state is photographed in light and dark.

#include "ExportSheetFixture.h"
#include "OutsideReaders.h"

#include "core/Formatting.h"
#include "core/LongWorkPool.h"
#include "core/MeshStats.h"
#include "export/PlyWriter.h"
#include "export/VersionOptimizer.h"
#include "mesh/BakedMesh.h"
#include "support/LongWorkHold.h"
#include "support/MnemonicText.h"
#include "mesh/MeshBuilders.h"
#include "mesh/ModelVersions.h"
#include "scene/GlbWriter.h"
#include "scene/SceneReader.h"
#include "ui/exportsheet/DestinationGrid.h"
#include "ui/exportsheet/ExportPreviewPipeline.h"
#include "ui/exportsheet/LicencePopover.h"
#include "ui/exportsheet/LivePreview.h"
#include "ui/exportsheet/ModelExportSection.h"
#include "ui/exportsheet/PrintQualitySlider.h"
#include "ui/result/ResultView.h"
#include "ui/shell/ViewSlots.h"
#include "viewer/ModelViewport.h"
#include "ui/theme/PillGroup.h"
#include "ui/theme/Theme.h"

#include <QCheckBox>
#include <QFutureWatcherBase>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

namespace sculptory::ui {
void installExportSheetViews();
}

namespace sculptory::testing {
namespace {

using exporting::ExportFormat;
using ui::ExportDestination;

constexpr const char* kArea = "exportsheet";

// Whether a mesh is closed: after welding equal positions, every edge has exactly one twin
// running the other way.
bool watertight(const mesh::BakedMesh& mesh)
{
    std::map<std::tuple<float, float, float>, std::uint32_t> welded;
    std::vector<std::uint32_t> id(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& v = mesh.vertices[i];
        id[i] = welded.emplace(std::make_tuple(v.x, v.y, v.z), std::uint32_t(welded.size())).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{id[mesh.indices[t + k]], id[mesh.indices[t + (k + 1) % 3]]}];
    for (const auto& [edge, count] : edges) {
        const auto twin = edges.find({edge.second, edge.first});
        if (count != 1 || twin == edges.end() || twin->second != 1)
            return false;
    }
    return !edges.empty();
}

class ExportSheetTest : public ExportSheetFixture {
protected:
    // The sheet on the Custom destination: its model export section.
    ui::ModelExportSection* openCustom()
    {
        open();
        pick(ExportDestination::custom);
        return sheet->findChild<ui::ModelExportSection*>();
    }

    // The sheet on the Custom destination with the optimise card open and on.
    ui::ModelExportSection* openOptimising()
    {
        auto* section = openCustom();
        if (section) {
            section->setShowAdvanced(true);
            section->setOptimize(true);
        }
        return section;
    }

    // Shows the end of the options column (the advanced area).
    static void scrollToEnd(ui::ModelExportSection& section)
    {
        QCoreApplication::processEvents();
        QScrollBar* bar = section.pane()->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

    // Each written file, checked by the reader that fits its format.
    void expectOutsideReadersAccept(const QStringList& files)
    {
        QStringList threeJs;
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            ASSERT_TRUE(QFileInfo(file).size() > 0);
            const QString extension = QFileInfo(file).suffix();
            if (extension == QLatin1String("glb")) {
                EXPECT_TRUE(gltfValidatorErrors(file).startsWith(QStringLiteral("errors 0"))) << gltfValidatorErrors(file).toStdString();
            } else if (extension == QLatin1String("stl")) {
                EXPECT_EQ(admeshComplaints(file), QStringList());
                threeJs << file;
            } else if (extension == QLatin1String("3mf")) {
                EXPECT_GT(lib3mfTriangles(file), 0);
            } else {
                threeJs << file;
            }
        }
        const QMap<QString, long> counts = threeJsTriangles(threeJs);
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            GTEST_SKIP() << "Node.js is not installed";
        for (const QString& file : threeJs)
            EXPECT_GT(counts.value(file, -1), 0) << file.toStdString();
    }
};

TEST_F(ExportSheetTest, EveryDestinationExportsFilesOutsideReadersAccept)
{
    open();
    // A first opening picks "Game engine" and its GLB.
    EXPECT_EQ(page().destination(), ExportDestination::gameEngine);
    EXPECT_EQ(page().format(), ExportFormat::glb);
    EXPECT_EQ(page().footer()->actionButton()->text(), "Export GLB");
    EXPECT_EQ(page().footer()->summaryLabel()->fullText(), "Garden gnome.glb · saves to exports");

    const std::vector<std::pair<ExportDestination, std::vector<QString>>> runs = {
        {ExportDestination::gameEngine, {QStringLiteral("GLB")}},
        {ExportDestination::web, {QStringLiteral("GLB")}},
        {ExportDestination::ar, {QStringLiteral("USDZ")}},
        {ExportDestination::editing, {QStringLiteral("OBJ"), QStringLiteral("PLY"), QStringLiteral("GLB")}},
        {ExportDestination::printing, {QStringLiteral("3MF"), QStringLiteral("STL")}},
    };
    QStringList files;
    for (const auto& [destination, formats] : runs) {
        pick(destination);
        EXPECT_EQ(defaults.stringValue(QStringLiteral("export.destination")), ui::toRaw(destination));
        for (const QString& format : formats) {
            SCOPED_TRACE(format.toStdString());
            if (formats.size() > 1)
                chooseInMenu(QStringLiteral("formatMenu"), format);
            const std::optional<QString> written = pressExport();
            ASSERT_TRUE(written);
            EXPECT_EQ(QFileInfo(*written).absolutePath(), exports);
            EXPECT_TRUE(QFileInfo(*written).fileName().startsWith(QStringLiteral("Garden gnome 20")));
            EXPECT_EQ(QFileInfo(*written).suffix().toUpper(), format);
            files << *written;
        }
    }
    // Each run recorded itself as the last export; the sheet is still open.
    EXPECT_EQ(sheet->exporter().lastExport()->url, files.last());
    EXPECT_TRUE(sheet->isVisible());
    expectOutsideReadersAccept(files);
}

TEST_F(ExportSheetTest, EveryFormatCardExportsFilesOutsideReadersAccept)
{
    auto* section = openCustom();
    ASSERT_TRUE(section);
    // The GLB card is recommended and chosen at once.
    EXPECT_EQ(section->selected(), ExportFormat::glb);
    QStringList files;
    for (const ExportFormat format : {ExportFormat::glb, ExportFormat::usdz, ExportFormat::obj, ExportFormat::stl,
                                      ExportFormat::ply, ExportFormat::threeMF}) {
        SCOPED_TRACE(exporting::displayName(format).toStdString());
        QTest::mouseClick(section->formatCard(format), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(section->currentFormat(), format);
        EXPECT_EQ(section->exportButton()->text(), QStringLiteral("Export ") + exporting::displayName(format));
        // Untextured exports show the viewer in clay; textured ones in the sheet's material.
        EXPECT_EQ(sheet->material() == render::PreviewMode::clay,
                  format == ExportFormat::stl || format == ExportFormat::ply || format == ExportFormat::threeMF);
        const std::optional<QString> written = pressExport();
        ASSERT_TRUE(written);
        files << *written;
    }
    expectOutsideReadersAccept(files);

    // Leaving the Custom destination gives the sheet its material back.
    pick(ExportDestination::gameEngine);
    EXPECT_EQ(sheet->material(), render::PreviewMode::textured);
}

TEST_F(ExportSheetTest, PrintPreviewShowsTheWatertightSolid)
{
    auto* section = openCustom();
    ASSERT_TRUE(section);
    ui::ExportPreviewPipeline& pipeline = section->pipeline();
    ASSERT_TRUE(waitFor([&] { return !pipeline.thumbnail().isNull(); }, 60000));
    const qint64 textured = pipeline.thumbnail().cacheKey();
    QTest::mouseClick(section->formatCard(ExportFormat::stl), Qt::LeftButton);
    EXPECT_TRUE(pipeline.isBuilding());
    ASSERT_TRUE(waitFor([&] { return !pipeline.isBuilding() && pipeline.printPreviewTriangles(); }, 60000));
    ASSERT_TRUE(pipeline.solidPreviewPath());
    const QString preview = *pipeline.solidPreviewPath();
    const auto solid = mesh::BakedMesh::load(preview);
    ASSERT_TRUE(solid);
    EXPECT_TRUE(watertight(solid.value()));
    EXPECT_EQ(std::int64_t(solid->triangleCount()), *pipeline.printPreviewTriangles());
    EXPECT_EQ(section->previewTitleLabel()->text(),
              ui::ModelExportRules::previewTitle(pipeline.printPreviewTriangles()).toUpper()); // section titles are capitals
    // The thumbnail follows: a clay picture of the solid in place of the textured one.
    ASSERT_TRUE(waitFor([&] { return !pipeline.thumbnail().isNull() && pipeline.thumbnail().cacheKey() != textured; }, 60000));
    EXPECT_EQ(pipeline.thumbnail().size(), QSize(320, 320));
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, kArea, QStringLiteral("custom-print-preview")); });

    // A textured format drops the solid and its file.
    QTest::mouseClick(section->formatCard(ExportFormat::glb), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pipeline.printPreviewTriangles());
    EXPECT_FALSE(QFileInfo::exists(preview));
}

// The sheet closed while its print preview is still being built: the build finishes with no
// one to take its file, and removes it.
TEST_F(ExportSheetTest, APreviewBuiltAfterTheSheetClosedLeavesNoFile)
{
    // A temporary folder of the test's own: the other tests' previews come and go in the
    // shared one.
    const QString ownTemporary = temp.makeDir(QStringLiteral("tmp"));
    const QByteArray sharedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", ownTemporary.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", sharedTemporary); });
    ASSERT_EQ(QDir::tempPath(), ownTemporary);
    auto* section = openCustom();
    ASSERT_TRUE(section);
    ui::ExportPreviewPipeline& pipeline = section->pipeline();
    ASSERT_TRUE(waitFor([&] { return !pipeline.thumbnail().isNull(); }, 60000));
    core::longWorkPool()->waitForDone();
    QCoreApplication::processEvents();

    // The pool for long work is held, so the build waits in it until the sheet is gone.
    LongWorkHold hold;
    QTest::mouseClick(section->formatCard(ExportFormat::stl), Qt::LeftButton);
    const bool asked = waitFor([&] { return !pipeline.findChildren<QFutureWatcherBase*>().isEmpty(); }, 60000);
    sheet.reset();
    hold.release();
    core::longWorkPool()->waitForDone();
    ASSERT_TRUE(asked) << "the preview was never built";
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(ownTemporary).entryList({QStringLiteral("printpreview-*")}, QDir::Files), QStringList());
}

// A generated model's floating specks are left out of a print, and the person is told so
// before (under the preview) and after (on the export's chip).
TEST_F(ExportSheetTest, ThePrintPreviewAndTheExportNameTheSpecksLeftOut)
{
    mesh::BakedMesh noisy = sphere(1.0f, 32, 16);
    append(noisy, cube({2.5f, 0.0f, 0.0f}, 0.03f)); // two specks, 0.6 % of the model each
    append(noisy, cube({-2.5f, 0.0f, 0.0f}, 0.03f));
    const QString ply = temp.writeFile(QStringLiteral("noisy.ply"), exporting::PlyWriter::encode(noisy));
    auto noisyScene = scene::SceneReader::read(ply);
    ASSERT_TRUE(noisyScene.ok());
    ASSERT_TRUE(scene::GlbWriter::write(noisyScene.value(), *job.glbPath).ok());

    auto* section = openCustom();
    ASSERT_TRUE(section);
    ui::ExportPreviewPipeline& pipeline = section->pipeline();
    EXPECT_FALSE(section->droppedNoteLabel()->isVisible());
    QTest::mouseClick(section->formatCard(ExportFormat::stl), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !pipeline.isBuilding() && pipeline.printPreviewTriangles(); }, 60000));
    EXPECT_EQ(pipeline.printPreviewDroppedPieces(), 2u);
    EXPECT_TRUE(section->droppedNoteLabel()->isVisible());
    EXPECT_EQ(section->droppedNoteLabel()->text(), QStringLiteral("2 loose specks left out"));
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, kArea, QStringLiteral("custom-print-preview-specks")); });

    const std::optional<QString> written = pressExport();
    ASSERT_TRUE(written);
    ASSERT_TRUE(sheet->exporter().lastExport());
    EXPECT_EQ(sheet->exporter().lastExport()->note, QStringLiteral("2 loose specks left out"));
    EXPECT_EQ(admeshComplaints(*written), QStringList());
}

TEST_F(ExportSheetTest, CancelledPanelsLeaveNoFile)
{
    core::ExportDestination::shared().setAskWhereToSave(true);
    model->settings().setAskWhereToSaveExports(true);
    chooser->folder.reset(); // every panel is cancelled
    open();
    EXPECT_TRUE(page().footer()->summaryLabel()->fullText().endsWith(QStringLiteral("asks where to save")));

    // The plain export, and the lighter copy in STL (its work folder included).
    EXPECT_EQ(pressExport(), std::nullopt);
    pick(ExportDestination::printing);
    chooseInMenu(QStringLiteral("formatMenu"), QStringLiteral("STL"));
    chooseInMenu(QStringLiteral("simplifyMenu"), QStringLiteral("528 triangles · keep 50%"));
    EXPECT_EQ(page().simplifyRatio(), 0.5f);
    EXPECT_EQ(pressExport(), std::nullopt);
    EXPECT_EQ(chooser->asked, 2);
    EXPECT_EQ(exported(), QStringList());
    const QString versions = job.jobFolderPath + QStringLiteral("/optimized");
    EXPECT_EQ(QDir(versions).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(page().isExporting());
    EXPECT_FALSE(state->error()) << state->error()->explanation().toStdString();

    // Confirmed, the lighter copy is written, converted from the copy, and its work folder goes.
    chooser->folder = exports;
    const std::optional<QString> written = pressExport();
    ASSERT_TRUE(written);
    EXPECT_TRUE(QFileInfo(*written).fileName().startsWith(QStringLiteral("Garden gnome simplified 20")));
    EXPECT_EQ(QDir(versions).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(admeshComplaints(*written), QStringList());
}

// The images a model file's materials show, counted over every slot of every material.
int imagesIn(const QString& file)
{
    auto read = scene::SceneReader::read(file);
    EXPECT_TRUE(read) << file.toStdString();
    if (!read)
        return -1;
    int images = 0;
    read->rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        for (const scene::MaterialPtr& material : node.geometry->materials)
            for (const scene::MaterialProperty* slot :
                 {&material->diffuse, &material->metalness, &material->roughness, &material->normal,
                  &material->emission, &material->ambientOcclusion, &material->specular, &material->multiply})
                images += slot->isImage() ? 1 : 0;
    });
    return images;
}

// A lighter USDZ copy follows the Texture row: embedded, it carries the texture; geometry
// only, it carries no image.
TEST_F(ExportSheetTest, ALighterUsdzFollowsTheTextureChoice)
{
    open();
    pick(ExportDestination::ar);
    ASSERT_EQ(page().format(), ExportFormat::usdz);
    chooseInMenu(QStringLiteral("simplifyMenu"), QStringLiteral("528 triangles · keep 50%"));
    for (const bool geometryOnly : {false, true}) {
        SCOPED_TRACE(geometryOnly ? "geometry only" : "embedded");
        chooseInMenu(QStringLiteral("textureMenu"), geometryOnly ? QStringLiteral("Geometry only") : QStringLiteral("Embedded"));
        const std::optional<QString> written = pressExport();
        ASSERT_TRUE(written) << (state->error() ? state->error()->explanation().toStdString() : "");
        EXPECT_TRUE(QFileInfo(*written).fileName().startsWith(QStringLiteral("Garden gnome simplified 20")));
        EXPECT_EQ(imagesIn(*written) > 0, !geometryOnly);
    }
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("geom-*.glb")}), QStringList())
        << "the untextured source is removed";
}

TEST_F(ExportSheetTest, SourcePhotoAndSavedVersion)
{
    model->settings().setIncludeSourceWith3D(true);
    // A saved version with its GLB and USDZ, shown in the viewer when the sheet opens.
    const QString folder = QDir(job.jobFolderPath).filePath(QStringLiteral("optimized/web_app"));
    QDir().mkpath(folder);
    QFile::copy(*job.glbPath, folder + QStringLiteral("/model.glb"));
    QFile::copy(*job.glbPath, folder + QStringLiteral("/model.usdz"));
    state->setPreviewOverride(folder + QStringLiteral("/model.usdz"));
    open();
    // The version is chosen; the sheet's viewer goes back to the job's model.
    EXPECT_FALSE(state->previewOverride());
    auto* version = shown<QToolButton>(QStringLiteral("versionMenu"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "Web/App");
    pick(ExportDestination::editing);
    EXPECT_EQ(page().format(), ExportFormat::glb); // OBJ and PLY are not among the version's files
    auto* note = shown<QLabel>(QStringLiteral("optionsNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Saved versions export as they are, with their own texture.");
    const std::optional<QString> copied = pressExport();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(QFileInfo(*copied).fileName().startsWith(QStringLiteral("Garden gnome Web App 20")));
    EXPECT_EQ(QFile(*copied).size(), QFile(folder + QStringLiteral("/model.glb")).size());
    EXPECT_EQ(exported().size(), 1); // no source photo for a saved version

    // Back to the generated model: the model and its photo side by side.
    chooseInMenu(QStringLiteral("versionMenu"), QStringLiteral("Generated model"));
    pick(ExportDestination::gameEngine);
    const std::optional<QString> model = pressExport();
    ASSERT_TRUE(model);
    const QString photo = QFileInfo(*model).absolutePath() + QLatin1Char('/') + QFileInfo(*model).completeBaseName()
        + QStringLiteral(" source.png");
    EXPECT_TRUE(QFileInfo::exists(photo)) << exported().join(", ").toStdString();
}

TEST_F(ExportSheetTest, OptionsFollowTheChoicesAndThePrintDetailPreference)
{
    open();
    pick(ExportDestination::printing);
    EXPECT_EQ(page().format(), ExportFormat::threeMF);
    auto* slider = shown<ui::PrintQualitySlider>(QStringLiteral("printQualitySlider"));
    ASSERT_TRUE(slider);
    // A click on the last stop writes the preference; the caption follows.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 5, 10));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("printQuality")), "ultra");
    auto* caption = shown<QLabel>(QStringLiteral("printDetailCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Rebuilt as one watertight solid, so slicers accept it. Finest surface. Largest file, slowest.");
    // A click on a name writes its tier.
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->nameRect(1).center().toPoint());
    EXPECT_EQ(model->settings().printQuality(), core::PrintQuality::high);
    slider->increment();
    EXPECT_EQ(model->settings().printQuality(), core::PrintQuality::ultra);

    // Geometry only stays chosen while the Texture row is hidden.
    pick(ExportDestination::gameEngine);
    chooseInMenu(QStringLiteral("textureMenu"), QStringLiteral("Geometry only"));
    pick(ExportDestination::printing);
    EXPECT_FALSE(shown<QToolButton>(QStringLiteral("textureMenu")));
    pick(ExportDestination::web);
    EXPECT_EQ(shown<QToolButton>(QStringLiteral("textureMenu"))->text(), "Geometry only");
    // The simplify row is closed for GLB and says why.
    auto* reason = shown<QLabel>(QStringLiteral("simplifySubtitle"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->text(), "Not for GLB yet. Use USDZ, STL, 3MF or PLY, or Shape › Simplify.");
    EXPECT_FALSE(shown<QToolButton>(QStringLiteral("simplifyMenu"))->isEnabled());
    // The engine's licence terms are recalled.
    auto* reminder = shown<ui::LicenceReminder>(QStringLiteral("licenceReminder"));
    if (reminder) {
        QTest::mouseClick(reminder->termsButton(), Qt::LeftButton);
        EXPECT_TRUE(reminder->popover());
    }
}

TEST_F(ExportSheetTest, OptimisationPreviewsTheCopyAndTheTargetIsChecked)
{
    auto* section = openOptimising();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->exportButton()->text(), "Optimize & Export GLB");
    auto* field = shown<QLineEdit>(QStringLiteral("triangleTarget"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "844");
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("triangleTargetProblem"))->text(),
              "Type a whole number of triangles, like 20000.");
    EXPECT_FALSE(section->exportButton()->isEnabled());
    scrollToEnd(*section);
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, kArea, QStringLiteral("custom-optimise-problem")); });
    field->clear();
    QTest::keyClicks(field, QStringLiteral("528"));
    EXPECT_TRUE(section->exportButton()->isEnabled());

    auto* previewButton = shown<ui::ThemedButton>(QStringLiteral("previewOptimized"));
    ASSERT_TRUE(previewButton && previewButton->isEnabled());
    QTest::mouseClick(previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !section->isOptimizing(); }, 60000));
    ASSERT_TRUE(section->lastResult()) << (state->error() ? state->error()->explanation().toStdString() : "");
    EXPECT_TRUE(section->isUpToDate());
    // The sheet's viewer shows the optimised copy.
    EXPECT_EQ(state->previewOverride(), section->lastResult()->usdzPath);
    // A preview is no saved version: the job's own optimised copies stay as they were.
    EXPECT_TRUE(mesh::ModelVersions::list(job).empty());
    EXPECT_EQ(QFileInfo(QFileInfo(*section->lastResult()->usdzPath).absolutePath()).fileName(),
              exporting::VersionOptimizer::previewFolderName());
    EXPECT_EQ(shown<ui::ThemedButton>(QStringLiteral("previewOptimized"))->text(), "Preview is up to date");
    settle();
    scrollToEnd(*section);
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, kArea, QStringLiteral("custom-optimised")); });
    // The sizes use the byte counts every other line uses ("41 KB"), never KiB.
    auto* sizes = shown<QLabel>(QStringLiteral("optimizeResultSizes"));
    ASSERT_TRUE(sizes);
    const auto& result = *section->lastResult();
    EXPECT_EQ(sizes->text(), ui::ModelExportRules::compactCount(result.beforeTriangles) + QStringLiteral(" \u2192 ")
                                 + ui::ModelExportRules::compactCount(result.afterTriangles) + QStringLiteral(" tris \u00B7 ")
                                 + core::formatByteCount(result.beforeBytes) + QStringLiteral(" \u2192 ")
                                 + core::formatByteCount(result.afterBytes));
    EXPECT_FALSE(sizes->text().contains(QStringLiteral("iB")));
    // A new strength, picked from its pills, drops the result and the viewer goes back to the
    // job's model.
    auto* strengths = shown<ui::PillGroup>(QStringLiteral("optimizeStrengths"));
    ASSERT_TRUE(strengths);
    ASSERT_EQ(strengths->selectedIndex(), 0);
    QTest::mouseClick(strengths->pill(1), Qt::LeftButton);
    settle();
    strengths = shown<ui::PillGroup>(QStringLiteral("optimizeStrengths"));
    ASSERT_TRUE(strengths);
    EXPECT_EQ(strengths->selection(), QVariant(int(mesh::OptimizeStrength::balanced)));
    EXPECT_FALSE(section->lastResult());
    EXPECT_FALSE(state->previewOverride());
}

// After "Preview optimized" the viewer shows the optimised copy and the stat line its figures;
// however the person leaves the Custom page, the viewer shows the job's own model again.
TEST_F(ExportSheetTest, LeavingAfterPreviewOptimizedShowsTheOriginalAgain)
{
    const QString original = ui::ModelExportRules::statLine(job);
    for (const char* way : {"another destination", "the Image kind", "Cancel"}) {
        SCOPED_TRACE(way);
        auto* section = openOptimising();
        ASSERT_TRUE(section);
        auto* stat = shown<QLabel>(QStringLiteral("exportStatLine"));
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->text(), original);
        QTest::mouseClick(shown<ui::ThemedButton>(QStringLiteral("previewOptimized")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !section->isOptimizing(); }, 60000));
        ASSERT_TRUE(section->lastResult()) << (state->error() ? state->error()->explanation().toStdString() : "");
        const auto& result = *section->lastResult();
        ASSERT_TRUE(state->previewOverride());
        // While the copy is shown, the stat line describes the copy.
        const QString copy = core::MeshStats{result.afterTriangles, result.afterTexture, result.afterBytes}.summary();
        EXPECT_EQ(stat->text(), copy);
        EXPECT_NE(stat->text(), original);
        auto* compare = shown<QCheckBox>(QStringLiteral("showOriginal"));
        ASSERT_TRUE(compare);
        QTest::mouseClick(compare, Qt::LeftButton, {}, QPoint(6, compare->height() / 2));
        EXPECT_FALSE(state->previewOverride());
        EXPECT_EQ(stat->text(), original);
        QTest::mouseClick(compare, Qt::LeftButton, {}, QPoint(6, compare->height() / 2));
        EXPECT_TRUE(state->previewOverride());
        EXPECT_EQ(stat->text(), copy);

        if (std::string(way) == "another destination")
            pick(ExportDestination::gameEngine);
        else if (std::string(way) == "the Image kind")
            sheet->setKind(ui::ExportSheet::Kind::image);
        else
            QTest::mouseClick(shown<ui::ThemedButton>(QStringLiteral("exportCancel")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(state->previewOverride()) << "the viewer shows the job's own model again";
        sheet.reset();
        defaults.setValue(QStringLiteral("export.destination"), ui::toRaw(ExportDestination::gameEngine));
    }
}

// Return writes the export from every page of the 3D Model kind, wherever the focus is.
TEST_F(ExportSheetTest, ReturnExportsOnEveryPage)
{
    open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    const auto pressReturn = [&](QWidget* focus, Qt::Key key) {
        std::optional<std::optional<QString>> finished;
        auto* section = sheet->findChild<ui::ModelExportSection*>();
        auto connection = section ? QObject::connect(section, &ui::ModelExportSection::exportFinished,
                                                     [&](const std::optional<QString>& path) { finished = path; })
                                  : QObject::connect(&page(), &ui::DestinationExportView::exportFinished,
                                                     [&](const std::optional<QString>& path) { finished = path; });
        focus->setFocus();
        QTest::keyClick(focus, key);
        EXPECT_TRUE(waitFor([&] { return finished.has_value(); }, 120000)) << "Return did not export";
        QObject::disconnect(connection);
        return finished ? *finished : std::nullopt;
    };
    // The destination page, the focus on a destination card.
    QWidget* card = sheet->findChild<QWidget*>(QStringLiteral("destination-") + ui::toRaw(ExportDestination::ar));
    ASSERT_TRUE(card);
    const std::optional<QString> first = pressReturn(card, Qt::Key_Return);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).suffix(), QStringLiteral("glb")) << "the focus only, not a click: still Game engine";
    // The printing page, the focus on its format menu and the keypad's Enter.
    pick(ExportDestination::printing);
    const std::optional<QString> solid = pressReturn(shown<QToolButton>(QStringLiteral("formatMenu")), Qt::Key_Enter);
    ASSERT_TRUE(solid);
    EXPECT_EQ(QFileInfo(*solid).suffix(), QStringLiteral("3mf"));
    // The Custom page, the focus on a format card.
    pick(ExportDestination::custom);
    auto* section = sheet->findChild<ui::ModelExportSection*>();
    ASSERT_TRUE(section);
    const std::optional<QString> glb = pressReturn(section->formatCard(ExportFormat::glb), Qt::Key_Return);
    ASSERT_TRUE(glb);
    EXPECT_EQ(QFileInfo(*glb).suffix(), QStringLiteral("glb"));
    EXPECT_EQ(exported().size(), 3);
}

// Every file of a folder by name, with its bytes.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(QDir(folder).filePath(name)));
    return files;
}

// "Optimize & Export GLB" writes the optimised GLB where every export goes; pressed again
// while that copy is up to date, it writes it again without optimising again. The job's own
// optimised copy of that preset, which the viewer and the image exports show, stays as the
// generation wrote it.
TEST_F(ExportSheetTest, OptimizeAndExportWritesTheOptimisedGlbWhereExportsGo)
{
    mesh::SmartOptimizer::Options own;
    own.preset = mesh::OptimizePreset::webApp;
    own.strength = mesh::OptimizeStrength::balanced;
    own.createdAt = QDateTime::currentDateTime();
    const auto generated = exporting::VersionOptimizer::optimize(job, own);
    ASSERT_TRUE(generated) << generated.error().explanation().toStdString();
    const QString ownFolder = QFileInfo(generated->metadataPath).absolutePath();
    const QMap<QString, QByteArray> ownFiles = folderBytes(ownFolder);
    ASSERT_TRUE(ownFiles.contains(QStringLiteral("model.usdz")));

    auto* section = openCustom();
    ASSERT_TRUE(section);
    section->select(ExportFormat::glb);
    section->setShowAdvanced(true);
    section->setOptimize(true);
    section->setTriangleTargetText(QStringLiteral("528"));
    QSignalSpy optimised(section, &ui::ModelExportSection::optimizeFinished);

    const std::optional<QString> first = pressExport();
    ASSERT_TRUE(first) << (state->error() ? state->error()->explanation().toStdString() : "");
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(exports).absoluteFilePath());
    EXPECT_TRUE(first->endsWith(QStringLiteral(".glb")));
    EXPECT_EQ(optimised.count(), 1);
    ASSERT_TRUE(section->lastResult() && section->lastResult()->glbPath);
    EXPECT_EQ(readFile(*first), readFile(*section->lastResult()->glbPath)) << "the optimised copy, not the original";
    EXPECT_LT(QFileInfo(*first).size(), QFileInfo(*job.glbPath).size());
    expectOutsideReadersAccept({*first});
    ASSERT_TRUE(sheet->exporter().lastExport());
    EXPECT_EQ(sheet->exporter().lastExport()->url, *first);

    const QDateTime optimisedAt = QFileInfo(section->lastResult()->metadataPath).lastModified();
    const std::optional<QString> second = pressExport();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(optimised.count(), 1) << "the up-to-date copy is reused";
    EXPECT_EQ(QFileInfo(section->lastResult()->metadataPath).lastModified(), optimisedAt);
    EXPECT_EQ(readFile(*second), readFile(*first));
    EXPECT_TRUE(folderBytes(ownFolder) == ownFiles) << "the job's own optimised copy was replaced";
    ASSERT_EQ(mesh::ModelVersions::list(job).size(), 1u);
    EXPECT_EQ(mesh::ModelVersions::list(job).front().triangles, generated->afterTriangles);
}

TEST_F(ExportSheetTest, KindsShowTheirSectionsAndTheSlotServesTheRequest)
{
    ui::installExportSheetViews();
    // The result screen asks the slot for a sheet on the requested kind.
    ui::ResultView view(*model, job);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    model->setExportSheetRequest(app::AppModel::ExportKind::video);
    ASSERT_TRUE(waitFor([&] { return view.exportSheet() != nullptr; }));
    auto* served = qobject_cast<ui::ExportSheet*>(view.exportSheet());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->kind(), ui::ExportSheet::Kind::video);
    EXPECT_FALSE(model->exportSheetRequest());
    EXPECT_EQ(served->size(), QSize(900, 660));
    // Cancel closes it through the shared close action.
    served->setKind(ui::ExportSheet::Kind::model);
    auto* cancel = served->findChild<ui::ThemedButton*>(QStringLiteral("exportCancel"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view.exportSheet() == nullptr; }));
    ui::viewSlots().exportSheet = nullptr;
}

TEST_F(ExportSheetTest, ScreenshotsOfEveryPane)
{
    ui::viewSlots().imageExportSection = nullptr;
    ui::viewSlots().videoExportSection = nullptr;
    open();
    auto* viewport = sheet->livePreviewView()->viewport();
    ASSERT_TRUE(waitFor([&] { return viewport->hasModel() && !viewport->isLoading(); }, 30000));
    const auto shoot = [&](const QString& name) {
        EXPECT_EQ(eatenAmpersands(*sheet), QStringList()) << name.toStdString();
        inBothAppearances([&](bool) {
            QTest::qWait(60);
            saveViewScreenshot(*sheet, kArea, name);
        });
    };
    shoot(QStringLiteral("model-game-engine"));
    pick(ExportDestination::printing);
    shoot(QStringLiteral("model-printing"));
    pick(ExportDestination::editing);
    chooseInMenu(QStringLiteral("formatMenu"), QStringLiteral("PLY"));
    shoot(QStringLiteral("model-editing-ply"));
    pick(ExportDestination::custom);
    auto* section = sheet->findChild<ui::ModelExportSection*>();
    ASSERT_TRUE(section);
    ASSERT_TRUE(waitFor([&] { return !section->pipeline().thumbnail().isNull(); }, 60000));
    shoot(QStringLiteral("custom-formats"));
    section->setShowAdvanced(true);
    section->setOptimize(true);
    settle();
    scrollToEnd(*section);
    shoot(QStringLiteral("custom-advanced"));
    sheet->setKind(ui::ExportSheet::Kind::image);
    shoot(QStringLiteral("image-placeholder"));
    sheet->setKind(ui::ExportSheet::Kind::video);
    shoot(QStringLiteral("video-placeholder"));
}

} // namespace
} // namespace sculptory::testing
