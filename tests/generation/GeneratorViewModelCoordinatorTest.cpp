// The generator view model wired to the real coordinator, engine runner and fake engine: an
// accepted Generate becomes a finished job of the engine the checks were made for.

#include "generation/GenerationTestSupport.h"

#include "CutoutPictures.h"
#include "generation/BuiltinCutoutEngine.h"
#include "generation/DraftStore.h"
#include "generation/GeneratorViewModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace sculptory::generation {
namespace {

TEST(GeneratorViewModelCoordinatorTest, AcceptedSubjectRunsAsAJobOfTheSelectedEngine)
{
    // Locals are destroyed in reverse order, so the folder outlives the rig, the draft store and
    // the model that are built on it.
    testing::TempDir root;
    gentest::GenerationRig rig(root, {{"FAKE_TICKS", "2"}, {"FAKE_TICK", "0.05"}});
    rig.makeCoordinator(gentest::quickPostProcessing());
    DraftStore drafts(root.makeDir("support"));
    GeneratorViewModel model(GeneratorViewModel::Services::wiredTo(*rig.coordinator, drafts, rig.defaults,
                                                                   *rig.settings,
                                                                   std::make_shared<BuiltinCutoutEngine>(),
                                                                   rig.workspace.get()));
    const QString generatorID = rig.settings->selectedGeneratorID();
    // Licence terms are agreed up front because none of the three flags passed to `start` skips
    // that question.
    rig.settings->setAgreedModelLicenses({generatorID});

    const testing::SubjectPicture picture =
        testing::subjectPicture({400, 300}, testing::Backdrop::plain, {QRectF(120, 60, 160, 170)});
    const QString photoPath = root.filePath("blue-ball.png");
    ASSERT_TRUE(picture.photo.save(photoPath));
    model.importImage(photoPath);
    // The flags answer the memory, unused-views and thin-set questions in advance, leaving subject
    // preparation as the one step to wait for.
    model.start(true, true, true);
    ASSERT_TRUE(gentest::waitUntil([&] { return !model.isPreparingSubject(); }));
    ASSERT_TRUE(model.subjectPreview());
    // The score is shared area divided by combined area, so 0.9 tolerates small differences along
    // the edge of the ball but not a missed or doubled shape.
    EXPECT_GE(testing::maskIoU(*model.subjectPreview()->subject, picture.truth), 0.9);
    model.confirmSubjectPreview();
    // Checked before the long wait below, so a refused request shows up here and not as a timeout.
    EXPECT_FALSE(model.presentedError());
    EXPECT_TRUE(model.sentToGenerate());

    ASSERT_TRUE(gentest::waitUntil([&] { return rig.coordinator->sessionFinished().size() == 1; }, 60));
    const core::GenerationJob job = rig.coordinator->sessionFinished().first();
    EXPECT_EQ(job.status, core::JobStatus::completed);
    // The name comes from the photo's file name, with the hyphen of "blue-ball" turned into a
    // space.
    EXPECT_EQ(job.name, "blue ball");
    EXPECT_EQ(job.generatorID, generatorID);
    ASSERT_TRUE(job.preparedImagePath);
    EXPECT_TRUE(QFileInfo::exists(*job.preparedImagePath));
    // Pending file work is waited for while the rig and its temporary folder still exist.
    rig.coordinator->waitForFileWork();
}

} // namespace
} // namespace sculptory::generation
