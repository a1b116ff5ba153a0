// The setup page's pure rules: blockers and scan advice, the engine choice, crop squaring
// and pixel bounds, and the counted texts.

#include "ui/editor/ReadyRules.h"

#include <gtest/gtest.h>

namespace sculptory::ui::editor {
namespace {

using namespace ReadyRules;
using Drive = Inputs::Drive;
using State = core::BackendHealth::State;

// The count is written into the text, so this constant fits only inputs with photoCount 0; the
// one-photo case spells out its own sentence.
constexpr const char* kShortfall0 = "Photo Scan needs at least 8 photos of the same object from different angles. "
                                    "This has 0. Drop a folder of photos, or a video to pull frames from.";
// Handed in as the health reason and expected back word for word as the blocker, so the rule must
// pass an unavailable engine's reason through unchanged. QString(const char*) decodes UTF-8, so
// the escaped arrow relies on narrow literals being compiled as UTF-8.
constexpr const char* kEngineMissing = "TripoSG isn't installed yet. Install it in Settings \u203A Engines.";
constexpr const char* kHighDetailMissing = "High-detail texture is on but its model isn't installed. It will download, "
                                           "or turn High-detail texture off to generate now.";

// The starting point for the cases: one photo, a healthy drive and plenty of space, with
// everything else left at the defaults of Inputs. The "all well" case changes nothing and expects
// no blocker, so a default added to Inputs must not block generation by itself.
Inputs base()
{
    Inputs in;
    in.photoCount = 1;
    in.drive = Drive::ok;
    in.freeBytes = 200'000'000'000;
    return in;
}

TEST(ReadyRulesTest, BlockerLineAndButtonFollowTheDriveTheEngineAndTheTexture)
{
    // The blocker text and the button are expected separately because they can disagree: a low
    // drive shows a line while the button stays enabled. A blocker of nullopt means no line at
    // all.
    struct Case {
        const char* name;
        std::function<void(Inputs&)> setup;
        std::optional<QString> blocker;
        bool canGenerate;
    };
    // A default row is neither ready, downloading nor failed, which the rules read as not
    // installed. Declaring it const without an initialiser compiles only while HighDetailRow has
    // default member initialisers or its own default constructor.
    const HighDetailRow missing;
    HighDetailRow failed;
    failed.failure = QStringLiteral("The server is busy.");
    HighDetailRow downloading;
    downloading.downloading = true;
    HighDetailRow ready;
    ready.ready = true;

    // Some setups capture the rows above by reference, so this table must not outlive the
    // function. Each setup states only what differs from base().
    const std::vector<Case> cases{
        {"all well", [](Inputs&) {}, std::nullopt, true},
        {"degraded engine still runs",
         [](Inputs& in) { in.health = {State::degraded, "slow"}; }, std::nullopt, true},
        {"unavailable engine names its reason",
         [](Inputs& in) { in.health = {State::unavailable, kEngineMissing}; }, QString(kEngineMissing), false},
        {"low drive warns with the free space",
         [](Inputs& in) {
             in.drive = Drive::low;
             // Gigabytes are decimal here: 21,400,000,000 / 10^9 gives the 21.4 in the text,
             // whereas dividing by 2^30 would give about 19.9.
             in.freeBytes = 21'400'000'000;
         },
         QStringLiteral("Workspace drive is low: 21.4 GB free."), true},
        {"low drive names the engine that disables the button",
         [](Inputs& in) {
             // Two lines compete here. The low-drive line is only a warning, so the engine's
             // reason must win; otherwise the button would be disabled under a text that doesn't
             // explain why.
             in.drive = Drive::low;
             in.health = {State::unavailable, kEngineMissing};
         },
         QString(kEngineMissing), false},
        {"blocked drive", [](Inputs& in) { in.drive = Drive::blocked; },
         QStringLiteral("Workspace drive is below 10 GB free. Generation is blocked."), false},
        {"no workspace", [](Inputs& in) { in.drive = Drive::notConfigured; },
         QStringLiteral("Select a workspace in Settings \u2192 Storage first."), false},
        {"disconnected named drive",
         [](Inputs& in) {
             in.drive = Drive::disconnected;
             // The volume name goes into the quotes as given. The next case leaves it unset and
             // gets "Internal disk" in its place.
             in.volumeName = "Studio SSD";
         },
         QStringLiteral("Connect \u201CStudio SSD\u201D to generate."), false},
        {"disconnected without a name", [](Inputs& in) { in.drive = Drive::disconnected; },
         QStringLiteral("Connect \u201CInternal disk\u201D to generate."), false},
        {"high detail wanted, not installed",
         [&](Inputs& in) {
             in.tripoSGSelected = in.preferHighDetailTexture = true;
             // One ready row is not enough: a single missing row blocks the high-detail texture.
             in.highDetailRows = {ready, missing};
         },
         QString(kHighDetailMissing), false},
        {"high detail: a failure wins over a download",
         [&](Inputs& in) {
             in.tripoSGSelected = in.preferHighDetailTexture = true;
             // The failed row comes second on purpose, so a rule that simply reported the first
             // unfinished row would return the downloading text and fail here.
             in.highDetailRows = {downloading, failed};
         },
         QStringLiteral("The high-detail texture download failed: The server is busy. Use Try again below, or turn "
                        "off High-detail texture to generate now with the fast texture."),
         false},
        {"high detail downloading",
         [&](Inputs& in) {
             in.tripoSGSelected = in.preferHighDetailTexture = true;
             in.highDetailRows = {downloading, ready};
         },
         QStringLiteral("The high-detail texture model is still downloading. It will be ready shortly, or turn off "
                        "High-detail texture to generate now with the fast texture."),
         false},
        {"high detail ready", [&](Inputs& in) {
             in.tripoSGSelected = in.preferHighDetailTexture = true;
             in.highDetailRows = {ready, ready};
         }, std::nullopt, true},
        {"high detail wanted but another engine selected",
         [&](Inputs& in) {
             // tripoSGSelected stays false, so the missing row must be ignored even though the
             // preference is on.
             in.preferHighDetailTexture = true;
             in.highDetailRows = {missing};
         },
         std::nullopt, true},
        {"scan shortfall replaces the drive line and holds the button back",
         [](Inputs& in) {
             in.photoScanSelected = true;
             in.photoCount = 0;
             // A low drive alone would leave the button enabled, so this case shows that the
             // shortfall both takes over the line and disables the button.
             in.drive = Drive::low;
         },
         QString(kShortfall0), false},
        {"one photo for a scan says what the scan needs",
         [](Inputs& in) {
             in.photoScanSelected = true;
             in.photoCount = 1;
         },
         QStringLiteral("Photo Scan needs at least 8 photos of the same object from different angles. This has 1. "
                        "Drop a folder of photos, or a video to pull frames from."),
         false},
        {"eight photos are enough for a scan",
         [](Inputs& in) {
             in.photoScanSelected = true;
             // The minimum is inclusive. Eight photos still earn advice from scanAdvice(), but
             // that advice must not turn up as a blocker.
             in.photoCount = 8;
         },
         std::nullopt, true},
        {"scan shortfall over a blocked drive",
         [](Inputs& in) {
             in.photoScanSelected = true;
             in.photoCount = 0;
             // Both conditions disable the button, so only the text shows which one ranks higher:
             // the photo shortfall is named before the blocked drive.
             in.drive = Drive::blocked;
         },
         QString(kShortfall0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one setup's changes from leaking into the next.
        Inputs in = base();
        c.setup(in);
        EXPECT_EQ(generateBlocker(in), c.blocker);
        EXPECT_EQ(canGenerate(in), c.canGenerate);
    }
}

TEST(ReadyRulesTest, PhotoScanShortfallAndAdviceByPhotoCount)
{
    struct Case {
        int photos;
        bool shortfall;
        std::optional<QString> advice;
    };
    // The counts sit on either side of the two limits: 7 and 8 for the shortfall, 29 and 30 for
    // the advice. Below 8 there is no advice, because the shortfall already speaks for the scan.
    const std::vector<Case> cases{
        {0, true, std::nullopt},
        {7, true, std::nullopt},
        {8, false, QStringLiteral("8 photos will produce something rough. Walking all the way around with 30+ gives it "
                                  "far more to measure.")},
        {29, false, QStringLiteral("29 photos will produce something rough. Walking all the way around with 30+ gives "
                                   "it far more to measure.")},
        {30, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        Inputs in = base();
        in.photoScanSelected = true;
        in.photoCount = c.photos;
        EXPECT_EQ(scanShortfall(in).has_value(), c.shortfall);
        EXPECT_EQ(scanAdvice(in), c.advice);
        // With the same photo count but another engine selected, both rules must fall silent, even
        // at 0 photos.
        in.photoScanSelected = false;
        EXPECT_FALSE(scanShortfall(in));
        EXPECT_FALSE(scanAdvice(in));
    }
    // The table checks only whether a shortfall exists, so its exact wording is checked here.
    Inputs none = base();
    none.photoScanSelected = true;
    none.photoCount = 0;
    EXPECT_EQ(scanShortfall(none), QString(kShortfall0));
}

TEST(ReadyRulesTest, CropPixelsRoundOutwardsAndStayOnTheImage)
{
    // The crop is given in fractions of the image and expected in whole pixels; nullopt means
    // there is nothing to crop.
    struct Case {
        const char* name;
        QRectF unit;
        QSize image;
        std::optional<QRect> pixels;
    };
    // The left and top edges round down, the right and bottom edges round up. In the first case
    // 0.0405 * 1000 = 40.5 becomes 40 and the far edge 540.5 becomes 541, giving a width of 501.
    // On 333 pixels the inset runs from 13.32 to 319.68, so 13 to 320, a width of 307. Clamping
    // cuts the span -10 to 40 down to 0 to 40. A crop is dropped when both sides exceed 99 %, or
    // when nothing of it lies on the image.
    const std::vector<Case> cases{
        {"outward rounding", QRectF(0.0405, 0.0405, 0.5, 0.5), QSize(1000, 1000), QRect(40, 40, 501, 501)},
        {"initial inset crops 4 % each side", initialCropRect(), QSize(1000, 500), QRect(40, 20, 920, 460)},
        {"inset on an odd size", initialCropRect(), QSize(333, 777), QRect(13, 31, 307, 715)},
        {"full image is no crop", QRectF(0, 0, 1, 1), QSize(640, 480), std::nullopt},
        {"just over 99 % both ways is no crop", QRectF(0.004, 0.004, 0.991, 0.992), QSize(640, 480), std::nullopt},
        {"99 % one way still crops", QRectF(0, 0, 0.995, 0.5), QSize(200, 100), QRect(0, 0, 199, 50)},
        {"reaching past the edges is clamped", QRectF(-0.1, 0.5, 0.5, 0.7), QSize(100, 100), QRect(0, 50, 40, 50)},
        {"outside the image", QRectF(1.2, 1.2, 0.3, 0.3), QSize(100, 100), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cropPixelRect(c.unit, c.image), c.pixels);
    }
}

TEST(ReadyRulesTest, SquaringKeepsTheCentreAndMakesSquarePixels)
{
    // On a square photo the normalised rectangle is square too.
    const QRectF square = squaredCrop(QRectF(0.1, 0.2, 0.6, 0.4), QSize(1000, 1000));
    // The crop is 600 by 400 pixels, so the shorter side, 400, sets the square. Around the centre
    // (0.4, 0.4) that puts its corner at 0.4 - 0.2 = 0.2 both ways.
    EXPECT_NEAR(square.x(), 0.2, 1e-9);
    EXPECT_NEAR(square.y(), 0.2, 1e-9);
    EXPECT_NEAR(square.width(), 0.4, 1e-9);
    EXPECT_NEAR(square.height(), 0.4, 1e-9);

    // On a 3:2 photo the pixels are square, not the fractions.
    const QSize photo(1500, 1000);
    const QRectF wide = squaredCrop(QRectF(0.04, 0.04, 0.92, 0.92), photo);
    // The crop measures 1380 by 920 pixels, so the square is 920 wide, about 0.613 of the width
    // but 0.92 of the height. Its sides fall on the whole pixels 290 and 1210, so floating-point
    // noise rounded outwards would give 921 or more and break the equality below.
    const std::optional<QRect> pixels = cropPixelRect(wide, photo);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), pixels->height());
    EXPECT_EQ(pixels->height(), 920);
    EXPECT_NEAR(wide.center().x(), 0.5, 1e-9);

    // Near an edge the square moves back inside.
    const QRectF corner = squaredCrop(QRectF(0.9, 0.0, 0.1, 0.9), QSize(100, 100));
    EXPECT_LE(corner.right(), 1.0 + 1e-9);
    EXPECT_GE(corner.top(), 0.0);
}

TEST(ReadyRulesTest, CountedTexts)
{
    EXPECT_EQ(pendingImportsText(1), "1 more dropped file waiting. Each loads here after you start this one");
    EXPECT_EQ(pendingImportsText(2), "2 more dropped files waiting. Each loads here after you start this one");
    // The first argument counts the added views and the text counts the main photo as well, so 8
    // reads as "9 photos". The scrolling text starts there; with 7 the note gives no count.
    EXPECT_EQ(viewsNote(7, false), "Click a photo to preview it. Right-click to remove its background or set an added "
                                   "view as the main photo.");
    EXPECT_EQ(viewsNote(8, false), "9 photos loaded. Scroll to see them all. Click one to preview it.");
    EXPECT_EQ(viewsNote(8, true), "9 photos loaded. Scroll to see them all. Photo Scan uses them as they are.");
    // The argument is how many views can still be added. Small numbers are named in the text,
    // while 199 gets wording without a limit. Only the openings are compared, so the rest of each
    // text can change freely.
    EXPECT_TRUE(viewsAddHelp(0).startsWith("This model builds from a single photo"));
    EXPECT_TRUE(viewsAddHelp(3).startsWith("Add up to 3 more photos"));
    EXPECT_TRUE(viewsAddHelp(199).startsWith("Add more photos of the SAME object from every side"));
    // The three numbers are needed, free and total memory, in that order. They are all different,
    // so swapping two of them would show up in the text.
    EXPECT_EQ(memoryMessage("TRELLIS.2", 24, 9, 32),
              "TRELLIS.2 usually wants about 24 GB, but only 9 GB is free right now (this computer has 32 GB). It may "
              "run slowly or use swap, which can slow other apps. Generate anyway?");
    EXPECT_TRUE(cutRemainingMessage(1).contains(" 1 other photos still have theirs."));
    // Seconds are cut off, not rounded: 59.9 stays "0:59" and 61.7 becomes "1:01". Minutes never
    // carry into hours, so 3725 = 62 * 60 + 5 reads "62:05".
    for (const auto& [seconds, text] : std::vector<std::pair<double, QString>>{
             {0.99, "0:00"}, {59.9, "0:59"}, {61.7, "1:01"}, {600, "10:00"}, {3725, "62:05"}})
        EXPECT_EQ(frameTimeLabel(seconds), text) << seconds;
    // With nothing selected the summary becomes a prompt and leaves out the total.
    EXPECT_EQ(frameSelectionSummary(0, 4), "Pick at least one frame");
    EXPECT_EQ(frameSelectionSummary(3, 4), "3 of 4 selected");
    EXPECT_EQ(useFramesTitle(1), "Use 1 frame");
    EXPECT_EQ(useFramesTitle(3), "Use 3 frames");
}

TEST(ReadyRulesTest, HighDetailCaptionByState)
{
    HighDetailRow ready;
    ready.ready = true;
    HighDetailRow downloading;
    downloading.downloading = true;
    HighDetailRow failed;
    failed.failure = QStringLiteral("x");
    // With the texture off the rows don't matter, so none are passed.
    EXPECT_EQ(highDetailCaption(false, {}, std::nullopt, std::nullopt),
              "Fast SD 2.1 texture. Turn on for a sharper SDXL texture (larger download, slower).");
    // A failed row yields no caption at all, even beside a ready one.
    EXPECT_EQ(highDetailCaption(true, {ready, failed}, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(highDetailCaption(true, {ready, ready}, std::nullopt, std::nullopt),
              "On. Sharper, closer to your photo. Slower, and uses more memory.");
    // The last two arguments are the fraction done and the seconds left. The percentage is cut
    // off, so 0.456 gives 45%, and 100 seconds become 1 min 40 s. Without them, as in the next
    // check, both parts drop out of the sentence.
    EXPECT_EQ(highDetailCaption(true, {downloading, ready}, 0.456, 100),
              "Downloading the high-detail model (45%), 1 min 40 s left\u2026 Generation waits until it's ready.");
    EXPECT_EQ(highDetailCaption(true, {downloading}, std::nullopt, std::nullopt),
              "Downloading the high-detail model\u2026 Generation waits until it's ready.");
    // A default row counts as about to be fetched here, while generateBlocker() describes the same
    // state as not installed.
    EXPECT_EQ(highDetailCaption(true, {HighDetailRow{}}, std::nullopt, std::nullopt),
              "Getting the high-detail model (~8 GB) ready. Generation waits until it's done.");
}

// Picking an engine in the generate card: only a ready engine is selected; nothing here
// ever downloads weights.
TEST(ReadyRulesTest, EngineChoiceFollowsWhereTheEngineStands)
{
    using Kind = app::ModelAvailability::Kind;
    // This list is kept by hand and the compiler won't notice a gap, so a new Kind needs its own
    // row here. States that are under way, or that the user can't resolve from the card, map to
    // nothing; the others lead to the place where they can be resolved.
    const std::pair<Kind, EngineChoice> table[] = {
        {Kind::ready, EngineChoice::select},
        {Kind::needsEngine, EngineChoice::installEngine},
        {Kind::notDownloaded, EngineChoice::showEnginesPane},
        {Kind::failed, EngineChoice::showEnginesPane},
        {Kind::restrictedHere, EngineChoice::showLicencesPane},
        {Kind::settingUpEngine, EngineChoice::nothing},
        {Kind::downloading, EngineChoice::nothing},
        {Kind::insufficientMemory, EngineChoice::nothing},
        {Kind::unsupported, EngineChoice::nothing},
        {Kind::comingSoon, EngineChoice::nothing},
        {Kind::notOffered, EngineChoice::showEnginesPane},
        {Kind::engineCheckFailed, EngineChoice::showEnginesPane},
        {Kind::notOnLinux, EngineChoice::nothing},
    };
    // The cast prints the number of the failing kind, since a scoped enum has no stream output of
    // its own.
    for (const auto& [availability, choice] : table)
        EXPECT_EQ(engineChoice(availability), choice) << int(availability);
}

} // namespace
} // namespace sculptory::ui::editor
