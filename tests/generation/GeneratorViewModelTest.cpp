/*
 * Follows a Generate request from the inputs to the queued request, along with the naming, seed,
 * limit and autosave rules around it. `start` either raises a question, prepares the subject in
 * the background or hands the request over. An opaque photo whose cutout succeeds stops at a
 * preview until it is confirmed, while Photo Scan and photos that are already transparent go
 * straight on. The fixture's callbacks record what arrives, and its fields decide memory, refusals
 * and whether a run is already going. Smaller tests cover clearing, change signals and the
 * contents of a draft.
 */
#include "GeneratorViewModelFixture.h"

#include "generation/DraftStore.h"
#include "generation/JobNaming.h"

namespace sculptory::generation {
namespace {

using testing::GeneratorViewModelTest;

// `seedMode` is called without a model, so the text rules can be checked on their own.
TEST(GeneratorSeed, FixedSeedTextReadsAsAnUnsigned32BitNumberElse1234)
{
    struct Case {
        QString text;
        std::uint32_t seed;
    };
    // Surrounding spaces and tabs are dropped, but a newline makes the text invalid. A sign is
    // accepted if the value still fits: "-0" gives 0 and "+7" gives 7, while "-1" falls back.
    // 4294967295 is the largest 32-bit value, so the next number up falls back to 1234 and does
    // not wrap to 0.
    const QList<Case> cases{
        {" 42\t", 42},          {"", 1234},     {"  ", 1234},         {"abc", 1234},     {"12ab", 1234},
        {"-1", 1234},           {"-0", 0},      {"+7", 7},            {"+", 1234},       {"4294967295", 4294967295u},
        {"4294967296", 1234},   {"007", 7},     {"1 2", 1234},        {"\n5", 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GeneratorViewModel::seedMode(true, c.text), core::SeedMode::fixed(c.seed));
    }
    // With the fixed seed switched off the text is ignored, even if it is a valid number.
    EXPECT_TRUE(GeneratorViewModel::seedMode(false, "42").isRandom());
}

// Separators become spaces and a trailing number goes: "IMG_2034" is reduced to "IMG", and
// "red-mug_photo_2" to "red mug photo". An import provides a new name each time.
TEST_F(GeneratorViewModelTest, JobNameComesFromThePendingNameThePhotoOrUntitled)
{
    EXPECT_EQ(model->imageName(), "Untitled");
    model->importImage(photo("IMG_2034.jpg"));
    EXPECT_EQ(model->imageName(), "IMG");
    model->importImage(photo("red-mug_photo_2.png"));
    EXPECT_EQ(model->imageName(), "red mug photo");
    // An empty pending name is still a name that was set, so it is used as it stands and neither
    // the photo nor "Untitled" replaces it.
    model->setPendingName(QString());
    EXPECT_EQ(model->imageName(), "");
}

// The limit counts views besides the main photo, so 3 means four photos in all. With the automatic
// choice on, Photo Scan support decides and the selected engine is irrelevant; with it off, the
// stored engine decides.
TEST_F(GeneratorViewModelTest, MaximumExtraViewsFollowsTheAutomaticChoiceAndTheEngine)
{
    struct Case {
        const char* name;
        QVariant autoEngine; // invalid: never stored
        bool scanSupported;
        QString selected;    // empty: none stored
        int expected;
    };
    // A text value under the automatic setting is treated like a missing one, which means on. An
    // id that the catalogue does not know gets the same 3 as TRELLIS, not the 0 of a one-photo
    // engine.
    const QList<Case> cases{
        {"automatic, never stored", QVariant(), true, "sf3d", 199},
        {"automatic on", true, true, "sf3d", 199},
        {"automatic on, no Photo Scan", true, false, "sf3d", 0},
        {"automatic stored as text", QStringLiteral("no"), true, "trellis", 199},
        {"off, TRELLIS", false, true, "trellis", 3},
        {"off, Photo Scan", false, true, "scan", 199},
        {"off, one-photo engine", false, true, "sf3d", 0},
        {"off, unknown id", false, true, "gone", 3},
        {"off, nothing stored: the first generator", false, true, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue("autoEngine", c.autoEngine);
        defaults.setValue("selectedGeneratorID", c.selected.isEmpty() ? QVariant() : QVariant(c.selected));
        photoScanSupported = c.scanSupported;
        // The same model answers all rows, so the limit has to follow the stored values without
        // the model being rebuilt.
        EXPECT_EQ(model->maximumExtraViews(), c.expected);
    }
}

// Questions come one at a time in a fixed order: licence, unused views, thin photo set, memory.
// Each flag of `start` skips one of the last three, and every question is cleared by hand before
// the next attempt, as the interface would do.
TEST_F(GeneratorViewModelTest, GenerateAsksEachQuestionInTurnWithItsText)
{
    model->importImage(photo("mug.png"));
    model->start();
    EXPECT_TRUE(requests.isEmpty());
    // With TRELLIS no question applies, so this first attempt goes on to preparing the subject. It
    // is allowed to finish, because `start` is ignored while that is going on.
    model->waitForBackgroundWork();

    // Licence terms come first and no flag skips them.
    settings.setSelectedGeneratorID("licensed");
    model->start(true, true, true);
    ASSERT_TRUE(model->licenseAgreementRequest());
    EXPECT_EQ(model->licenseAgreementRequest()->id, "licensed");
    model->setLicenseAgreementRequest(std::nullopt);
    settings.setAgreedModelLicenses({"licensed"});

    // A one-photo engine with two extra views.
    defaults.setValue("selectedGeneratorID", "scan");
    // The view limit reads the defaults entry, now Photo Scan, while Generate still uses TripoSG
    // from the settings. This is how a one-photo engine comes to hold two extra views.
    model->addViewImages({photo("side.png"), photo("back.png")});
    ASSERT_EQ(model->extraViews().size(), 2);
    model->start();
    ASSERT_TRUE(model->unusedViewsConfirmation());
    EXPECT_EQ(*model->unusedViewsConfirmation(),
              "TripoSG builds a 3D model from one photo. Your other 2 photos won't be used, only the main one. To "
              "build a model from many photos of a real object, use Photo Scan instead. Generate from the main photo?");
    model->setUnusedViewsConfirmation(std::nullopt);

    // Photo Scan with three photos asks about the thin set, never about unused views.
    settings.setSelectedGeneratorID("scan");
    model->start();
    EXPECT_FALSE(model->unusedViewsConfirmation());
    ASSERT_TRUE(model->thinPhotoSetConfirmation());
    // The count of 3 includes the main photo as well as the two views.
    EXPECT_EQ(*model->thinPhotoSetConfirmation(), *JobNaming::thinPhotoSetWarning(3, core::EngineKind::objectCapture));
    EXPECT_TRUE(model->thinPhotoSetConfirmation()->startsWith("This scan has 3 photos."));
    model->setThinPhotoSetConfirmation(std::nullopt);

    // Memory: one gigabyte short asks, with the figures of the question.
    neededGB = 21;
    // The fraction is cut off in the question, so 20.9 is shown as 20. Rounded up it would read
    // 21, the same as the need, and the question would make no sense.
    availableGB = 20.9;
    // The first flag stays false so that memory is asked about; the other two skip the thin-set
    // question this selection would raise again.
    model->start(false, true, true);
    ASSERT_TRUE(model->memoryConfirmation());
    EXPECT_EQ(model->memoryConfirmation()->generatorName, "Photo Scan");
    EXPECT_EQ(model->memoryConfirmation()->need, 21);
    EXPECT_EQ(model->memoryConfirmation()->available, 20);
    EXPECT_EQ(model->memoryConfirmation()->total, 32);
    model->setMemoryConfirmation(std::nullopt);
    EXPECT_TRUE(requests.isEmpty());

    // Need equal to what is free runs.
    neededGB = 20;
    model->start(false, true, true);
    EXPECT_FALSE(model->memoryConfirmation());
    // No wait is needed: Photo Scan has no subject to prepare, so the request is handed over
    // within `start`.
    ASSERT_EQ(requests.size(), 1);
}

// Photo Scan works from the photos as they are, so there is no engine call, no preview and no
// prepared image. Eight views and the main photo make nine, enough to pass without the thin-set
// question that three photos raise.
TEST_F(GeneratorViewModelTest, PhotoScanHandsThePhotosOverWithoutACutout)
{
    settings.setSelectedGeneratorID("scan");
    // The defaults entry lifts the view limit to 199; without it five of the eight views would be
    // over TRELLIS's limit of three.
    defaults.setValue("selectedGeneratorID", "scan");
    model->importImage(photo("a.png"));
    QStringList views;
    for (int i = 0; i < 8; ++i)
        views << photo(QStringLiteral("view%1.png").arg(i));
    model->addViewImages(views);
    model->start();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(engine->calls, 0);
    EXPECT_FALSE(model->subjectPreview());
    const QueuedRequest& request = requests.first();
    EXPECT_EQ(request.preparedImage, nullptr);
    EXPECT_EQ(request.extraViews.size(), 8);
    ASSERT_TRUE(request.engine);
    EXPECT_EQ(request.engine->generatorID, "scan");
    EXPECT_EQ(request.engine->engineKind, core::EngineKind::objectCapture);
}

// The request must carry everything chosen in the composer, and the subject in it must be the very
// one that was shown. Nothing is queued before the preview is confirmed.
TEST_F(GeneratorViewModelTest, AcceptedGenerateShowsTheSubjectThenReachesTheCoordinatorWithTheEngineAndOptions)
{
    // Only the settings object is changed; the defaults entry still says TRELLIS. The request
    // below must name the engine Generate was checked against.
    settings.setSelectedGeneratorID("sf3d");
    settings.setOption("sf3d", "textureResolution", "2048");
    model->importImage(photo("red-mug.png"));
    model->setCurrentDraftID(QStringLiteral("draft-1"));
    model->setPreset(core::GenerationPreset::quality);
    model->setOutputMode(core::OutputMode::game);
    model->setUseFixedSeed(true);
    model->setSeedText(" 77 ");

    model->start();
    EXPECT_TRUE(model->isPreparingSubject());
    model->start(); // ignored while the subject is prepared
    ASSERT_TRUE(eventually([&] { return !model->isPreparingSubject(); }));
    // The second `start` did not trigger another cutout.
    EXPECT_EQ(engine->calls, 1);
    ASSERT_TRUE(model->subjectPreview());
    EXPECT_TRUE(requests.isEmpty());
    const SharedImage subject = model->subjectPreview()->subject;
    EXPECT_TRUE(subject->hasAlphaChannel());

    model->confirmSubjectPreview();
    EXPECT_FALSE(model->subjectPreview());
    ASSERT_EQ(requests.size(), 1);
    const QueuedRequest& request = requests.first();
    EXPECT_EQ(request.name, "red mug");
    EXPECT_EQ(request.sourceImagePath, folder.filePath("red-mug.png"));
    EXPECT_EQ(request.sourceImage, model->originalImage());
    // The previewed image itself is sent, so confirming does not run the engine again.
    EXPECT_EQ(request.preparedImage, subject);
    EXPECT_EQ(request.preset, core::GenerationPreset::quality);
    EXPECT_EQ(request.outputMode, core::OutputMode::game);
    EXPECT_EQ(request.seedMode, core::SeedMode::fixed(77));
    ASSERT_TRUE(request.engine);
    EXPECT_EQ(request.engine->generatorID, "sf3d");
    EXPECT_EQ(request.engine->engineKind, core::EngineKind::sf3d);
    EXPECT_EQ(request.engine->options, (QMap<QString, QString>{{"textureResolution", "2048"}}));

    // The run started: the draft is gone, the inputs stay, the composer is hidden.
    EXPECT_EQ(deletedDrafts, QStringList{"draft-1"});
    EXPECT_FALSE(model->currentDraftID());
    EXPECT_TRUE(model->sentToGenerate());
    EXPECT_FALSE(model->showComposer());
    EXPECT_TRUE(model->originalImage());
    // A photo without a draft normally needs an autosave, but once its run has started the inputs
    // left in the composer do not.
    EXPECT_FALSE(model->needsAutosave());
}

// Two things differ from the ordinary path: a photo that already has transparency needs no
// confirmation, and a request made while another run is going empties the composer so the next one
// can be set up.
TEST_F(GeneratorViewModelTest, TransparentPhotoRunsAtOnceAndAQueuedRunClearsTheComposer)
{
    QImage cutout(40, 40, QImage::Format_ARGB32);
    cutout.fill(Qt::transparent);
    QPainter(&cutout).fillRect(10, 10, 20, 20, Qt::red);
    const QString path = folder.filePath("cut.png");
    ASSERT_TRUE(cutout.save(path));
    // Makes the model take this request as joining a queue and not as starting a run.
    generating = true;
    model->importImage(path);
    model->addViewImages({photo("side.png")});
    // Read after the import, which runs the autosave hook itself, so the check below counts just
    // the one made when the composer is emptied.
    const int autosavesBefore = autosaves;
    model->start();
    ASSERT_TRUE(eventually([&] { return !requests.isEmpty(); }));
    EXPECT_FALSE(model->subjectPreview());
    // The photo was cut out already; only the opaque view went to the engine.
    EXPECT_EQ(engine->calls, 1);
    // Being cut out already, the photo serves as its own prepared image.
    EXPECT_EQ(requests.first().preparedImage, requests.first().sourceImage);
    ASSERT_EQ(requests.first().extraViews.size(), 1);
    EXPECT_TRUE(requests.first().extraViews.first()->hasAlphaChannel());
    // Joined the queue: the composer is emptied (after the autosave hook).
    EXPECT_EQ(autosaves, autosavesBefore + 1);
    EXPECT_FALSE(model->originalImage());
    EXPECT_TRUE(model->extraViews().isEmpty());
    EXPECT_FALSE(model->showComposer());
}

// A failed cutout does not block Generate: the uncut photo is sent in its place and there is no
// subject to preview. A refusal by the coordinator does stop it, and must leave the inputs ready
// for another try.
TEST_F(GeneratorViewModelTest, FailedCutoutOfOneViewSendsItUncutAndTheRefusedRequestKeepsTheInputs)
{
    engine->failWith(core::AppError("No subject found", "none", "fix"));
    model->importImage(photo("a.png"));
    model->addViewImages({photo("b.png")});
    enqueueFailure = core::AppError("Not enough space on the workspace drive", "Only 2 GB free.", "Free some space.");
    model->start();
    // Waiting for `requests` would not work here, since a refused request is not recorded.
    ASSERT_TRUE(eventually([&] { return !model->isPreparingSubject(); }));
    EXPECT_FALSE(model->subjectPreview());
    ASSERT_TRUE(model->presentedError());
    EXPECT_EQ(model->presentedError()->title(), "Not enough space on the workspace drive");
    EXPECT_TRUE(model->originalImage());
    EXPECT_FALSE(model->sentToGenerate());

    enqueueFailure.reset();
    // Nothing is imported again; this attempt relies on the inputs that survived the refusal.
    model->start();
    ASSERT_TRUE(eventually([&] { return !requests.isEmpty(); }));
    EXPECT_EQ(requests.first().preparedImage, requests.first().sourceImage);
    // The view's original image is passed on, because its cutout failed as well.
    EXPECT_EQ(requests.first().extraViews.first(), model->extraViews().first().image);
}

// The flag of `clear` means that the inputs are being thrown away on purpose, so the autosave hook
// is not called. Clearing also resets the fixed-seed switch unless the stored default asks to keep
// the last one.
TEST_F(GeneratorViewModelTest, ClearingRunsTheAutosaveUnlessDiscardingAndFollowsTheSeedDefault)
{
    model->importImage(photo("a.png"));
    model->setUseFixedSeed(true);
    model->setSeedText("99");
    const int before = autosaves;
    model->clear(true);
    EXPECT_EQ(autosaves, before);
    EXPECT_FALSE(model->useFixedSeed());
    // Only the switch is reset; the typed number stays for the next time it is turned on.
    EXPECT_EQ(model->seedText(), "99");

    defaults.setValue("seedDefault", "keepLast");
    model->importImage(photo("b.png"));
    model->setUseFixedSeed(true);
    model->clear(false);
    // The counter was read before both clears. The discarding one added nothing, so the two calls
    // belong to the second import and the second clear.
    EXPECT_EQ(autosaves, before + 2); // the import and the clear
    EXPECT_TRUE(model->useFixedSeed());
    EXPECT_FALSE(model->originalPath());
    EXPECT_FALSE(model->needsAutosave());
}

TEST_F(GeneratorViewModelTest, AutosaveIsNeededForUnsavedPhotoEditsOnly)
{
    EXPECT_FALSE(model->needsAutosave());
    model->importImage(photo("a.png"));
    EXPECT_TRUE(model->needsAutosave()); // no draft yet
    model->setCurrentDraftID(QStringLiteral("d"));
    model->markSaved();
    EXPECT_FALSE(model->needsAutosave());
    // Settings such as the seed text do not count as unsaved work, whereas rotating the photo
    // does.
    model->setSeedText("5");
    EXPECT_FALSE(model->needsAutosave());
    model->rotateImage(true);
    EXPECT_TRUE(model->needsAutosave());
}

// A setter compares with the current value first, so writing the same value again causes no signal
// and no needless update in listeners.
TEST_F(GeneratorViewModelTest, ChangesAreAnnouncedOnlyWhenAValueReallyChanges)
{
    QList<GeneratorViewModel::Field> fields;
    QObject::connect(model.get(), &GeneratorViewModel::changed, [&](GeneratorViewModel::Field f) { fields.append(f); });
    // Balanced and "1234" are the values a new model already has.
    model->setPreset(core::GenerationPreset::balanced);
    model->setSeedText("1234");
    EXPECT_TRUE(fields.isEmpty());
    model->setPreset(core::GenerationPreset::fast);
    EXPECT_EQ(fields, QList<GeneratorViewModel::Field>{GeneratorViewModel::Field::preset});
}

} // namespace
} // namespace sculptory::generation

namespace sculptory::generation {
namespace {

// A draft takes the same image objects the model holds, and the preset in its text form. The
// prepared image is null because no cutout was made.
TEST_F(GeneratorViewModelTest, DraftInputsCarryThePhotosAndSettings)
{
    model->importImage(photo("vase.png"));
    model->addViewImages({photo("side.png")});
    model->setPreset(core::GenerationPreset::fast);
    model->setUseFixedSeed(true);
    model->setSeedText("12");
    const DraftInputs inputs = model->draftInputs();
    EXPECT_EQ(inputs.name, "vase");
    EXPECT_EQ(inputs.primary, model->originalImage());
    EXPECT_EQ(inputs.prepared, nullptr);
    ASSERT_EQ(inputs.views.size(), 1);
    EXPECT_EQ(inputs.views[0].image, model->extraViews()[0].image);
    EXPECT_EQ(inputs.presetRaw, "fast");
    EXPECT_TRUE(inputs.useFixedSeed);
    EXPECT_EQ(inputs.seedText, "12");
}

} // namespace
} // namespace sculptory::generation
