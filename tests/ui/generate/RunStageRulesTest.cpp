// The rules behind the run stages: which rows show, their states, the meta line, the stages
// a failed run reached, the collapsed log's tail and copy.

#include "support/TempDir.h"
#include "ui/generate/CollapsedLog.h"
#include "ui/generate/FailureStageView.h"
#include "ui/generate/ProgressStageView.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

using namespace sculptory;
using core::GenerationStage;
using ui::ProgressStageView;
using Row = ProgressStageView::RowState;

TEST(RunStageRules, StageRowsByEngine)
{
    const QList<GenerationStage> five{GenerationStage::loadingModel, GenerationStage::generatingStructure,
                                      GenerationStage::generatingMesh, GenerationStage::bakingTextures,
                                      GenerationStage::exportingGLB};
    auto job = [](std::optional<QString> id) {
        core::GenerationJob j;
        j.generatorID = id;
        return j;
    };
    // No job, a job without an id and an unknown id all fall back to the full five rows, so a row
    // is dropped only for an engine known to make shape alone.
    EXPECT_EQ(ProgressStageView::stagesFor(std::nullopt), five);
    EXPECT_EQ(ProgressStageView::stagesFor(job(std::nullopt)), five);
    EXPECT_EQ(ProgressStageView::stagesFor(job(QString("unknown"))), five);
    EXPECT_EQ(ProgressStageView::stagesFor(job(QString("microsoft-trellis2-4b"))), five);
    for (const char* shapeOnly : {"stepfun-step1x-3d", "stable-x-hi3dgen", "tencentarc-pixal3d", "lato2"}) {
        const auto rows = ProgressStageView::stagesFor(job(QString(shapeOnly)));
        EXPECT_EQ(rows.size(), 4) << shapeOnly;
        EXPECT_FALSE(rows.contains(GenerationStage::bakingTextures)) << shapeOnly;
    }
}

TEST(RunStageRules, RowStates)
{
    struct Case {
        GenerationStage row;
        std::optional<GenerationStage> current;
        Row expected;
    };
    // A row's state comes from comparing its place in the stage order with the current stage,
    // which need not have a row itself. During preparingImage, which comes before the first row,
    // loadingModel still waits; during exportingUSDZ the exportingGLB row is already done.
    const Case cases[] = {
        {GenerationStage::loadingModel, std::nullopt, Row::waiting},
        {GenerationStage::loadingModel, GenerationStage::preparingImage, Row::waiting},
        {GenerationStage::loadingModel, GenerationStage::loadingModel, Row::running},
        {GenerationStage::loadingModel, GenerationStage::generatingMesh, Row::done},
        {GenerationStage::bakingTextures, GenerationStage::generatingMesh, Row::waiting},
        {GenerationStage::exportingGLB, GenerationStage::exportingUSDZ, Row::done},
        {GenerationStage::exportingGLB, GenerationStage::finished, Row::done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressStageView::rowState(c.row, c.current), c.expected) << int(c.row);
}

TEST(RunStageRules, MetaLine)
{
    core::GenerationJob job;
    job.seed = 1234;
    job.preset = core::GenerationPreset::quality;
    job.generatorID = "microsoft-trellis2-4b";
    // The job keeps its seed and preset throughout; only the engine changes, and it decides which
    // parts are written. Photo Scan leaves out the seed, Step1X-3D leaves out the preset, and an
    // id that is not found leaves out just the name.
    EXPECT_EQ(ProgressStageView::metaLine(job), "TRELLIS.2 4B \u00B7 High \u00B7 seed 1234");
    job.generatorID = "apple-object-capture";
    EXPECT_EQ(ProgressStageView::metaLine(job), "Photo Scan \u00B7 High");
    job.generatorID = "stepfun-step1x-3d";
    EXPECT_EQ(ProgressStageView::metaLine(job), "Step1X-3D \u00B7 seed 1234");
    job.generatorID = "gone";
    EXPECT_EQ(ProgressStageView::metaLine(job), "High \u00B7 seed 1234");
}

TEST(RunStageRules, StagesReached)
{
    using ui::FailureStageView;
    // A stage that has a row returns all rows up to and including itself. One without a row, such
    // as preparingImage or exportingUSDZ below, returns itself alone, so the list is not empty.
    EXPECT_EQ(FailureStageView::stagesUpTo(GenerationStage::bakingTextures),
              (QList<GenerationStage>{GenerationStage::loadingModel, GenerationStage::generatingStructure,
                                      GenerationStage::generatingMesh, GenerationStage::bakingTextures}));
    EXPECT_EQ(FailureStageView::stagesUpTo(GenerationStage::preparingImage), QList{GenerationStage::preparingImage});
    EXPECT_EQ(FailureStageView::stagesUpTo(GenerationStage::exportingUSDZ), QList{GenerationStage::exportingUSDZ});
}

TEST(RunStageRules, LogTail)
{
    sculptory::testing::TempDir temp;
    using ui::FailureStageView;
    // A missing file, an empty one and one that cannot be decoded all give an empty list rather
    // than an error, so callers need only one check.
    EXPECT_TRUE(FailureStageView::tailLines(temp.filePath("none.txt"), 40).isEmpty());
    EXPECT_TRUE(FailureStageView::tailLines(temp.writeFile("empty.txt", {}), 40).isEmpty());
    EXPECT_TRUE(FailureStageView::tailLines(temp.writeFile("latin1.txt", "caf\xE9\n"), 40).isEmpty()) << "not UTF-8";
    // A large file: only its end is read, and a line cut by the block boundary is not taken.
    QByteArray big;
    // About 5 MB of text with a blank line after each entry. The blank ones must not count towards
    // the 40: the tail has to run from 200000 - 40 = 199960 to 199999 without gaps.
    for (int i = 0; i < 200000; ++i)
        big += "engine output line " + QByteArray::number(i) + "\n\n";
    const QStringList tail = FailureStageView::tailLines(temp.writeFile("big.txt", big), 40);
    ASSERT_EQ(tail.size(), 40);
    EXPECT_EQ(tail.first(), "engine output line 199960");
    EXPECT_EQ(tail.last(), "engine output line 199999");
}

TEST(CollapsedLog, TailOpenCloseAndCopy)
{
    // The arguments are the lines, whether the log starts open, and whether it can be copied while
    // closed. Having no lines must not break the header or the copy, which puts empty text on the
    // clipboard.
    ui::CollapsedLog empty({}, false, true);
    EXPECT_TRUE(empty.headerLine().isEmpty());
    EXPECT_TRUE(empty.copyButtonShown()) << "copyable";
    empty.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "");

    QStringList nine;
    // arg() fills both %1 places with the same number. The fixed zero before the first keeps the
    // times two digits wide only up to 9.
    for (int i = 1; i <= 9; ++i)
        nine.append(QString("12:00:0%1  line %1").arg(i));
    ui::CollapsedLog log(nine.mid(0, 3), false, false);
    EXPECT_FALSE(log.copyButtonShown()) << "closed and not copyable";
    // Closed, the header shows the newest line as a preview. Opening empties it, because the lines
    // themselves are then on view.
    EXPECT_EQ(log.headerLine(), nine[2]);
    log.setOpen(true);
    EXPECT_TRUE(log.copyButtonShown());
    EXPECT_TRUE(log.headerLine().isEmpty());
    EXPECT_EQ(log.shownLines(), nine.mid(0, 3));
    log.setLines(nine);
    EXPECT_EQ(log.shownLines(), nine.mid(1)) << "lines 2 to 9";

    QStringList many;
    for (int i = 0; i < 500; ++i)
        many.append(QString::number(i));
    log.setLines(many);
    // Copying takes all 500 lines, not just the eight on view.
    log.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), many.join('\n'));
}
