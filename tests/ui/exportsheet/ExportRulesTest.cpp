// The pure rules of the export sheet's model pages: destinations and the formats they offer,
// the option texts, the lighter copy, the footer, the typed triangle target and the slider.

#include "support/TempDir.h"
#include "ui/exportsheet/DestinationRules.h"
#include "ui/exportsheet/ModelExportRules.h"
#include "ui/exportsheet/PrintQualitySlider.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QtMath>

#include <cmath>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

using exporting::ExportFormat;
using testing::TempDir;
namespace Rules = ModelExportRules;

// A job whose folder holds an (empty) GLB, so that every format counts as available.
core::GenerationJob jobWithGlb(const TempDir& dir, std::optional<std::int64_t> triangles = 120000, int texture = 1024)
{
    // With std::nullopt for the count, meshStats stays empty and the texture argument is ignored.
    // The plain call gives 120000 triangles and a 1024 texture, the figures behind texts such as
    // "From 120k tris" below.
    core::GenerationJob job;
    job.name = QStringLiteral("Chair");
    job.jobFolderPath = dir.makeDir(QStringLiteral("job"));
    // Four bytes are less than a GLB header, so the tests built on this job would fail if a rule
    // began to parse the file.
    job.glbPath = dir.writeFile(QStringLiteral("job/output.glb"), QByteArray("glTF"));
    if (triangles)
        job.meshStats = core::MeshStats{*triangles, texture, 2048};
    return job;
}

// A saved version folder holding the given model files.
mesh::ModelVersion versionWith(const TempDir& dir, const QStringList& extensions)
{
    // The folder lies inside the one jobWithGlb makes, so a test that wants the version to belong
    // to its job must pass the same TempDir to both.
    const QString folder = dir.makeDir(QStringLiteral("job/optimized/web_app"));
    for (const QString& extension : extensions)
        dir.writeFile(QStringLiteral("job/optimized/web_app/model.") + extension, QByteArray("x"));
    // The path names model.usdz whatever the list holds; a list without "usdz" would give a
    // version that points at a file nobody wrote.
    return {QStringLiteral("web_app"), QStringLiteral("Web/App"), folder + QStringLiteral("/model.usdz"), 5000, 1000, {}};
}

TEST(DestinationRules, StoredTextsCardsAndHelp)
{
    // No stored text and an unknown one both fall back to the game engine, so a damaged or
    // outdated setting still opens on a usable page.
    EXPECT_EQ(effectiveDestination(std::nullopt), ExportDestination::gameEngine);
    EXPECT_EQ(effectiveDestination(QStringLiteral("gameengine")), ExportDestination::gameEngine); // case matters
    EXPECT_EQ(effectiveDestination(QStringLiteral("printing")), ExportDestination::printing);
    // Going through the whole list means that a destination added there must also survive the trip
    // to its stored text and back.
    for (const ExportDestination d : kAllExportDestinations)
        EXPECT_EQ(exportDestinationFromRaw(toRaw(d)), d);

    const std::pair<ExportDestination, const char*> subtitles[] = {
        {ExportDestination::printing, "3MF · STL"}, {ExportDestination::gameEngine, "GLB"},
        {ExportDestination::ar, "USDZ"},            {ExportDestination::editing, "OBJ · PLY"},
        {ExportDestination::custom, "Any format"},
    };
    for (const auto& [destination, text] : subtitles)
        EXPECT_EQ(subtitle(destination), QString::fromUtf8(text));
    // With false the help turns into a sentence about the missing file, with the destination in
    // lower case throughout, "3d" and "ar" included. With true it describes what the destination
    // is for.
    EXPECT_EQ(destinationHelp(ExportDestination::printing, false), "This model has no file for 3d printing.");
    EXPECT_EQ(destinationHelp(ExportDestination::ar, false), "This model has no file for ar viewers.");
    EXPECT_EQ(destinationHelp(ExportDestination::editing, true), "Blender, editing");

    // A job whose GLB is gone: the GLB destinations are dimmed, Custom never is.
    TempDir dir;
    // glbPath is set here but no file is written at it, which shows that a recorded path alone
    // does not make a destination available.
    core::GenerationJob missing;
    missing.jobFolderPath = dir.makeDir(QStringLiteral("gone"));
    missing.glbPath = dir.filePath(QStringLiteral("gone/output.glb"));
    EXPECT_FALSE(destinationAvailable(ExportDestination::gameEngine, missing));
    EXPECT_FALSE(destinationAvailable(ExportDestination::web, missing));
    EXPECT_TRUE(destinationAvailable(ExportDestination::custom, missing));
    // The job has only a GLB, yet printing is open although it offers 3MF and STL: for a generated
    // model the other formats need no file of their own.
    EXPECT_TRUE(destinationAvailable(ExportDestination::printing, jobWithGlb(dir)));
}

// syncFormat takes the format chosen so far and answers with the one to use now: the same format
// if the destination offers it, otherwise the destination's default, or nothing when no format is
// left. One choice is changed step by step, so each check depends on the assignments before it.
TEST(DestinationRules, FormatFollowsDestinationAndVersion)
{
    TempDir dir;
    const core::GenerationJob job = jobWithGlb(dir);
    DestinationChoice choice{ExportDestination::gameEngine, std::nullopt, job};
    EXPECT_EQ(choice.syncFormat(std::nullopt), ExportFormat::glb);
    choice.destination = ExportDestination::web; // a valid format survives a change
    EXPECT_EQ(choice.syncFormat(ExportFormat::glb), ExportFormat::glb);
    choice.destination = ExportDestination::gameEngine;
    // OBJ is not offered for a game engine, so the old choice is replaced by GLB instead of being
    // kept.
    EXPECT_EQ(choice.syncFormat(ExportFormat::obj), ExportFormat::glb);
    choice.destination = ExportDestination::printing;
    EXPECT_EQ(choice.syncFormat(std::nullopt), ExportFormat::threeMF);

    // A version with GLB and USDZ: editing offers GLB only; printing offers nothing.
    choice.version = versionWith(dir, {QStringLiteral("glb"), QStringLiteral("usdz")});
    // From here on the version stays set and its files narrow each destination's list. Editing
    // takes OBJ, PLY and GLB, the version has GLB and USDZ, and only GLB is in both.
    choice.destination = ExportDestination::editing;
    EXPECT_EQ(choice.offeredFormats(), (std::vector<ExportFormat>{ExportFormat::glb}));
    EXPECT_EQ(choice.syncFormat(ExportFormat::obj), ExportFormat::glb);
    choice.destination = ExportDestination::printing;
    // Printing takes 3MF and STL and the version has neither. The chosen format then becomes
    // empty, and the third row explains which files there are instead of leaving a blank.
    EXPECT_TRUE(choice.offeredFormats().empty());
    EXPECT_EQ(choice.syncFormat(ExportFormat::stl), std::nullopt);
    EXPECT_EQ(thirdRow(choice, std::nullopt).note,
              "This version has GLB and USDZ files. Pick a destination that takes them, or Custom.");
    choice.destination = ExportDestination::custom;
    EXPECT_EQ(choice.offeredFormats(), (std::vector<ExportFormat>{ExportFormat::glb, ExportFormat::usdz}));
    // For a generated model USDZ would bring up the texture row. A saved version turns that row
    // into a note, as its file is exported unchanged.
    choice.destination = ExportDestination::ar;
    EXPECT_EQ(thirdRow(choice, ExportFormat::usdz).note, "Saved versions export as they are, with their own texture.");
}

// The third row depends on the format first and on the job's texture second: STL and 3MF ask for
// print detail, PLY gets a note, and GLB, USDZ and OBJ offer the texture choice if the job may
// have a texture.
TEST(DestinationRules, ThirdRowOfTheOptions)
{
    TempDir dir;
    core::GenerationJob textured = jobWithGlb(dir);
    core::GenerationJob bare = textured;
    // A recorded size of 0 says that there is no texture. That differs from the next job, whose
    // missing stats say nothing and which is therefore treated as textured.
    bare.meshStats->textureSize = 0;
    core::GenerationJob unknown = textured;
    unknown.meshStats.reset();
    // A Photo Scan colours its model per vertex: no texture, but not shape only either.
    core::GenerationJob scan = bare;
    // The scan is a copy of the bare job, so the generator ID alone turns "shape only" into the
    // notes about colours per vertex.
    scan.generatorID = QStringLiteral("apple-object-capture");
    using Kind = ThirdRow::Kind;
    // The table points at the jobs above, which must outlive the loop.
    struct Case {
        const core::GenerationJob* job;
        std::optional<ExportFormat> format;
        Kind kind;
        const char* note;
    };
    const Case cases[] = {
        {&textured, ExportFormat::glb, Kind::texture, ""},
        {&unknown, ExportFormat::obj, Kind::texture, ""},
        {&bare, ExportFormat::usdz, Kind::note, "This model has no texture, so the file carries shape only."},
        {&textured, ExportFormat::stl, Kind::printDetail, ""},
        {&textured, ExportFormat::threeMF, Kind::printDetail, ""},
        {&textured, ExportFormat::ply, Kind::note, "PLY carries shape only, no texture."},
        {&scan, ExportFormat::usdz, Kind::note, "This model is coloured per vertex, not by a texture: the file keeps those colours."},
        {&scan, ExportFormat::obj, Kind::note, "This model is coloured per vertex, not by a texture: the file keeps those colours."},
        {&scan, ExportFormat::ply, Kind::note, "PLY keeps the colour of every vertex, no texture."},
        {&textured, std::nullopt, Kind::nothing, ""},
    };
    for (const Case& c : cases) {
        // Custom is used so that the destination does not restrict the formats and the row depends
        // on the job and the format alone.
        const ThirdRow row = thirdRow({ExportDestination::custom, std::nullopt, *c.job}, c.format);
        EXPECT_EQ(row.kind, c.kind);
        // The note is compared for each kind, so a row that is not a note must leave its text
        // empty.
        EXPECT_EQ(row.note, QString::fromUtf8(c.note));
    }
    EXPECT_EQ(printDetailCaption(core::PrintQuality::ultra),
              "Rebuilt as one watertight solid, so slicers accept it. Finest surface. Largest file, slowest.");
}

TEST(DestinationRules, LighterCopyGateAndTexts)
{
    TempDir dir;
    core::GenerationJob job = jobWithGlb(dir);
    const DestinationChoice choice{ExportDestination::custom, std::nullopt, job};
    EXPECT_TRUE(canSimplify(choice, ExportFormat::stl));
    // GLB is refused whatever the job's size, and the subtitle below gives that reason even though
    // a ratio of 0.25 is set.
    EXPECT_FALSE(canSimplify(choice, ExportFormat::glb));
    EXPECT_EQ(simplifySubtitle(choice, ExportFormat::glb, 0.25f),
              "Not for GLB yet. Use USDZ, STL, 3MF or PLY, or Shape › Simplify.");
    EXPECT_EQ(simplifySubtitle(choice, ExportFormat::usdz, std::nullopt), "Full detail. Pick a target for a lighter file.");
    EXPECT_EQ(simplifySubtitle(choice, ExportFormat::usdz, 0.25f), "From 120k tris. Your project keeps full detail.");
    // The menu label takes the full count and applies the ratio itself: 120000 × 0.25 = 30000,
    // shown as "30k".
    EXPECT_EQ(simplifyMenuLabel(120000, 0.25f), "30k tris");
    // The item label, by contrast, takes the count that is already reduced: 60000 is half of
    // 120000 and is not halved again. Passing the full count here would show twice the real
    // target.
    EXPECT_EQ(simplifyItemLabel(60000, 0.5f), "60k triangles · keep 50%");
    EXPECT_EQ(simplifyItemLabel(12000, 0.1f), "12k triangles · keep 10%");
    // Counts below 1000 are written out in full, without a "k".
    EXPECT_EQ(simplifyItemLabel(600, 0.5f), "600 triangles · keep 50%");

    DestinationChoice withVersion = choice;
    withVersion.version = versionWith(dir, {QStringLiteral("usdz")});
    EXPECT_EQ(simplifyUnavailableReason(withVersion, ExportFormat::usdz), "Saved versions export as they are.");
    // These two counts fix the lower limit: 999 triangles are too few for a lighter copy and 1000
    // are enough. The choices are built anew after each change so that they carry the new count.
    job.meshStats->triangles = 999;
    EXPECT_FALSE(canSimplify({ExportDestination::printing, std::nullopt, job}, ExportFormat::stl));
    EXPECT_EQ(simplifyUnavailableReason({ExportDestination::printing, std::nullopt, job}, ExportFormat::stl),
              "Not available for this model.");
    job.meshStats->triangles = 1000;
    EXPECT_TRUE(canSimplify({ExportDestination::printing, std::nullopt, job}, ExportFormat::stl));

    // A ratio that no longer passes the gate is dropped; geometry only is for GLB, USDZ, OBJ.
    const ExportRequest glb = exportRequest(choice, ExportFormat::glb, core::PrintQuality::high, true, 0.5f, true);
    // The request asked for 0.5, but GLB does not pass the gate. Dropping the ratio here keeps a
    // target picked for another format from leaking into this export.
    EXPECT_EQ(glb.keepRatio, std::nullopt);
    EXPECT_TRUE(glb.geometryOnly);
    EXPECT_EQ(glb.printResolution, 224);
    const ExportRequest stl = exportRequest(choice, ExportFormat::stl, core::PrintQuality::ultra, true, 0.5f, false);
    EXPECT_EQ(stl.keepRatio, 0.5f);
    EXPECT_FALSE(stl.geometryOnly);
    EXPECT_EQ(stl.printResolution, 288);
    // Standard, high and ultra give 160, 224 and 288, in steps of 64. The value is filled in for
    // GLB too, unlike the ratio.
    EXPECT_EQ(exportRequest(choice, ExportFormat::stl, core::PrintQuality::standard, false, {}, false).printResolution, 160);
}

TEST(DestinationRules, FooterAndLicence)
{
    TempDir dir;
    const core::GenerationJob job = jobWithGlb(dir);
    const DestinationChoice choice{ExportDestination::gameEngine, std::nullopt, job};
    EXPECT_EQ(footerSummary(choice, ExportFormat::glb, {}), "Chair.glb · saves to Downloads › Sculptory");
    // Only the last part of a custom folder is shown, so "/home/me/Prints" becomes "Prints". With
    // no settings at all the text names Downloads › Sculptory.
    EXPECT_EQ(footerSummary(choice, ExportFormat::stl, {false, QStringLiteral("/home/me/Prints")}), "Chair.stl · saves to Prints");
    DestinationChoice versioned = choice;
    versioned.version = versionWith(dir, {QStringLiteral("usdz")});
    // The summary shows the version's title as it is, slash included. The written file cannot
    // carry a slash in its name; the sheet's own test expects "Web App" there.
    EXPECT_EQ(footerSummary(versioned, ExportFormat::usdz, {true, {}}), "Chair Web/App.usdz · asks where to save");
    EXPECT_EQ(footerSummary(choice, std::nullopt, {}), "");
    EXPECT_EQ(footerTitle(std::nullopt), "Export");
    EXPECT_EQ(footerTitle(ExportFormat::threeMF), "Export 3MF");
    // The part in brackets is a quality setting and not part of the engine's name, so it is cut
    // off before the name goes into the sentence.
    EXPECT_EQ(licenceSentence(QStringLiteral("Hunyuan3D-2 (High detail)")),
              "Made with Hunyuan3D-2, whose licence has terms for how this model is used.");
    EXPECT_EQ(licenceEngineName(QStringLiteral("\tTRELLIS ")), "TRELLIS");
}

TEST(ModelExportRules, TypedTargetAndSignature)
{
    TempDir dir;
    core::GenerationJob job = jobWithGlb(dir, 20000);
    // The ratio is the typed count divided by the recorded one: 5000 / 20000 = 0.25. Spaces and
    // tabs around the number are ignored.
    EXPECT_EQ(Rules::customKeepRatio(QStringLiteral(" 5000\t"), job), 0.25f);
    EXPECT_EQ(Rules::customKeepRatio(QStringLiteral("+5000"), job), 0.25f);
    // Results are held between 0.01 and 1: 50 / 20000 = 0.0025 is raised to 0.01, and 30000 /
    // 20000 = 1.5 is lowered to 1.
    EXPECT_EQ(Rules::customKeepRatio(QStringLiteral("50"), job), 0.01f);
    EXPECT_EQ(Rules::customKeepRatio(QStringLiteral("30000"), job), 1.0f);
    // Separators, decimals, zero and negative numbers are refused, not repaired. A trailing line
    // break is refused although a trailing tab is accepted, and the last text is too large for a
    // 64-bit integer.
    for (const char* unusable : {"", "5,000", "5000.0", "0", "-5", "abc", "5000\n", "99999999999999999999"})
        EXPECT_EQ(Rules::customKeepRatio(QString::fromUtf8(unusable), job), std::nullopt) << unusable;
    // The signature joins preset, strength and ratio, with "-" where no ratio is set, so a change
    // to one of them gives a different text.
    EXPECT_EQ(Rules::settingsSignature(mesh::OptimizePreset::webApp, mesh::OptimizeStrength::safe,
                                       Rules::customKeepRatio(QStringLiteral("5000"), job)),
              "webApp|safe|0.25");
    EXPECT_EQ(Rules::settingsSignature(mesh::OptimizePreset::arUSDZ, mesh::OptimizeStrength::aggressive, std::nullopt),
              "arUSDZ|aggressive|-");

    job.meshStats->triangles = 100000;
    // The placeholder is the count the strength would leave: 80, 50 or 25 percent of 100000.
    // Fractions are cut, not rounded: the sheet's test model of 1056 triangles shows 844 for
    // 844.8.
    EXPECT_EQ(Rules::defaultTargetPlaceholder(job, mesh::OptimizeStrength::safe), "80000");
    EXPECT_EQ(Rules::defaultTargetPlaceholder(job, mesh::OptimizeStrength::balanced), "50000");
    EXPECT_EQ(Rules::defaultTargetPlaceholder(job, mesh::OptimizeStrength::aggressive), "25000");
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("1000"), job), std::nullopt); // exactly 1 %
    // Blank text means that no target was typed, which is no problem to report, although
    // customKeepRatio has no ratio for it either.
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("   "), job), std::nullopt);
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("20000.0"), job), "Type a whole number of triangles, like 20000.");
    job.meshStats->triangles = 150000;
    // The text that passed at 100000 triangles fails here, as 1 percent of 150000 is 1500. The
    // ratio would be silently raised to that limit, so the message names it.
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("1000"), job),
              "Below 1 percent of the mesh. The simplifier stops at 1500 triangles.");
    job.meshStats->triangles = 125000;
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("200000"), job),
              "This model has 125.0k triangles, so nothing would be reduced.");
    job.meshStats.reset();
    EXPECT_EQ(Rules::triangleTargetProblem(QStringLiteral("5000"), job),
              "This job has no recorded triangle count, so use the strengths instead.");
    // Without a recorded count there is nothing to take a percentage of, so the placeholder shows
    // a fixed example.
    EXPECT_EQ(Rules::defaultTargetPlaceholder(job, mesh::OptimizeStrength::safe), "e.g. 20000");
}

TEST(ModelExportRules, CardsTitlesAndReasons)
{
    EXPECT_EQ(Rules::compactCount(999), "999");
    // From 1000 on there is one rounded decimal, even when it is zero: 123456 becomes 123.5k. The
    // lighter copy's labels write whole thousands without it, as in "30k".
    EXPECT_EQ(Rules::compactCount(1000), "1.0k");
    EXPECT_EQ(Rules::compactCount(123456), "123.5k");
    EXPECT_EQ(Rules::previewTitle(12345), "Saves as · 12.3k triangles");
    EXPECT_EQ(Rules::previewTitle(std::nullopt), "Saves as");

    TempDir dir;
    const core::GenerationJob job = jobWithGlb(dir);
    EXPECT_EQ(Rules::recommendedFormat(job), ExportFormat::glb);
    EXPECT_EQ(Rules::disabledReason(std::nullopt, job), std::nullopt);
    // This job has no glbPath at all, only a USDZ on disk, so the recommendation moves from GLB to
    // USDZ.
    core::GenerationJob scan;
    scan.jobFolderPath = dir.makeDir(QStringLiteral("scan"));
    scan.usdzPath = dir.writeFile(QStringLiteral("scan/model.usdz"), QByteArray("usdz"));
    EXPECT_EQ(Rules::recommendedFormat(scan), ExportFormat::usdz);
    EXPECT_EQ(Rules::disabledReason(ExportFormat::glb, scan),
              "This model was made without a GLB. Export USDZ for the closest equivalent.");
    // A greyed GLB names its true reason: an opened model from before opened models kept a
    // GLB is no Photo Scan, and a GLB that has gone is a drive away.
    core::GenerationJob oldImport = scan;
    oldImport.imported = true;
    EXPECT_EQ(Rules::disabledReason(ExportFormat::glb, oldImport),
              "This model was opened before Sculptory kept a GLB of opened models. Open its file again to make one.");
    core::GenerationJob unplugged = scan;
    // Here a GLB was recorded but is not at its path, which must read as missing and not as never
    // made.
    unplugged.glbPath = dir.filePath(QStringLiteral("gone/output.glb"));
    EXPECT_EQ(Rules::disabledReason(ExportFormat::glb, unplugged),
              "This model's GLB is missing. Is the workspace drive connected?");
    core::GenerationJob nothing;
    nothing.jobFolderPath = dir.makeDir(QStringLiteral("nothing"));
    // With no files at all the current format still falls back to USDZ, so callers get a format
    // here; whether it can be exported is a separate question, answered by disabledReason.
    EXPECT_EQ(Rules::currentFormat(std::nullopt, nothing), ExportFormat::usdz);
    EXPECT_EQ(Rules::disabledReason(ExportFormat::obj, nothing), "This format is not available for this job.");

    // Being untextured and being rebuilt as a solid are separate: STL is both, PLY only
    // untextured, and GLB is untextured only when the first argument asks for it.
    EXPECT_TRUE(Rules::exportUntextured(false, ExportFormat::stl) && Rules::currentSolidifies(ExportFormat::stl));
    EXPECT_TRUE(Rules::exportUntextured(false, ExportFormat::ply) && !Rules::currentSolidifies(ExportFormat::ply));
    EXPECT_TRUE(Rules::exportUntextured(true, ExportFormat::glb) && !Rules::currentSolidifies(ExportFormat::glb));
    EXPECT_EQ(Rules::exportTitle(true, ExportFormat::stl), "Optimize & Export STL");
}

// tick compares the camera with the last known position. A move is only remembered; the first tick
// that then finds the camera still returns true, once. This keeps a drag from starting a render at
// each step.
TEST(ModelExportRules, OrbitWatchRendersOnceTheCameraRests)
{
    Rules::OrbitWatch watch;
    watch.start(QVector3D(0, 0, 1), 3.0f);
    EXPECT_FALSE(watch.tick(QVector3D(0, 0, 1), 3.0f)); // nothing moved
    EXPECT_FALSE(watch.tick(QVector3D(0.2f, 0, 1).normalized(), 3.0f)); // turning
    EXPECT_TRUE(watch.tick(QVector3D(0.2f, 0, 1).normalized(), 3.0f));  // at rest: render once
    EXPECT_FALSE(watch.tick(QVector3D(0.2f, 0, 1).normalized(), 3.0f));
    // The direction is unchanged and the distance grows from 3.0 to 3.2, so a zoom alone counts as
    // a move and leads to one more render at rest.
    EXPECT_FALSE(watch.tick(QVector3D(0.2f, 0, 1).normalized(), 3.2f)); // a zoom of 6 %
    EXPECT_TRUE(watch.tick(QVector3D(0.2f, 0, 1).normalized(), 3.2f));
    EXPECT_FALSE(watch.tick(std::nullopt, std::nullopt)); // no camera: nothing

    // Turns under about 2° are no move; from there on they are.
    for (const auto& [degrees, renders] : {std::pair{1.5f, false}, std::pair{3.0f, true}}) {
        SCOPED_TRACE(degrees);
        // A new watch for each angle, so that no remembered move from the first pass reaches the
        // second.
        Rules::OrbitWatch turn;
        turn.start(QVector3D(0, 0, 1), 3.0f);
        const float radians = qDegreesToRadians(degrees);
        // The start direction turned about the vertical axis; sine and cosine keep its length at
        // 1, so only the angle differs.
        const QVector3D turned(std::sin(radians), 0, std::cos(radians));
        // The first tick is false for both angles. Only the second tells whether the turn was
        // taken as a move.
        EXPECT_FALSE(turn.tick(turned, 3.0f));
        EXPECT_EQ(turn.tick(turned, 3.0f), renders);
    }
}

TEST(PrintQualitySlider, StopsAndSnapping)
{
    const PrintSliderGeometry g{300, 26, 3};
    // Half of the 26 is kept free at each end: 300 − 26 = 274 is left, the first stop lies at 13,
    // the middle at 13 + 137 = 150 and the last at 13 + 274 = 287.
    EXPECT_DOUBLE_EQ(g.usable(), 274);
    EXPECT_DOUBLE_EQ(g.stopX(0), 13);
    EXPECT_DOUBLE_EQ(g.stopX(1), 150);
    EXPECT_DOUBLE_EQ(g.stopX(2), 287);
    // Stops are 137 apart, so 68.5, a quarter of the track, is the midpoint between the first two.
    // Exactly there the second wins; half a unit less gives the first.
    EXPECT_EQ(g.stopAt(13 + 274 / 4.0), 1); // a quarter rounds up
    EXPECT_EQ(g.stopAt(13 + 274 / 4.0 - 0.5), 0);
    // Positions beyond either end are held to the first or last stop, so a drag outside the slider
    // still gives a valid index.
    EXPECT_EQ(g.stopAt(-50), 0);
    EXPECT_EQ(g.stopAt(900), 2);
    const PrintSliderGeometry narrow{20, 26, 3};
    // 20 − 26 would be negative. The track is held to at least 1, which keeps the stops in order:
    // the last lies at 13 + 1 = 14.
    EXPECT_DOUBLE_EQ(narrow.usable(), 1);
    EXPECT_NEAR(narrow.stopX(2), 14, 1e-9);
}

// Assistive technology sees one slider named "Print detail" whose value is the tier's title;
// its increase and decrease actions and its numeric value move the tier like the pointer does.
TEST(PrintQualitySlider, IsOneAdjustableElementForAssistiveTechnology)
{
    PrintQualitySlider slider;
    // Feeds each pick back through setQuality, as an owner that stores the choice would, so the
    // quality() checks below see the tier that was picked.
    QObject::connect(&slider, &PrintQualitySlider::qualityPicked, &slider, &PrintQualitySlider::setQuality);
    slider.setQuality(core::PrintQuality::high);
    // Qt keeps and frees this interface, so the test must not delete it.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->text(QAccessible::Name), "Print detail");
    EXPECT_EQ(access->text(QAccessible::Value), "High");
    // The stops and their names must not show up as elements of their own, or a screen reader
    // would walk through them one by one.
    EXPECT_EQ(access->childCount(), 0);

    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(slider.quality(), core::PrintQuality::ultra);
    EXPECT_EQ(access->text(QAccessible::Value), "Ultra");
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(slider.quality(), core::PrintQuality::ultra) << "the last tier stays";
    // Three steps down from ultra: high, standard, and one more that must change nothing.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(slider.quality(), core::PrintQuality::standard) << "the first tier stays";

    QAccessibleValueInterface* value = access->valueInterface();
    ASSERT_TRUE(value);
    // The numeric value is the tier's index, 0 for standard to 2 for ultra, so a tier added or
    // moved changes these numbers.
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 2);
    EXPECT_EQ(value->currentValue().toInt(), 0);
    value->setCurrentValue(1);
    EXPECT_EQ(slider.quality(), core::PrintQuality::high);
    // 7 lies past the maximum of 2 and is held to it, so the value cannot become a tier that does
    // not exist.
    value->setCurrentValue(7);
    EXPECT_EQ(slider.quality(), core::PrintQuality::ultra) << "held to the tiers";
}

} // namespace
} // namespace sculptory::ui
