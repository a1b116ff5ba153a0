/*
 * Pins down the texts JobNaming produces: job names made from file names, and the warnings shown
 * before a generation or scan runs. Names are split into pieces, filtered for those that look like
 * words and joined again, with a dated name as the fallback. The warnings are compared word for
 * word at the limits where they appear, vanish or change between singular and plural. An empty
 * optional means there is nothing to warn about.
 */
#include "generation/JobNaming.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace sculptory::generation {
namespace {

using core::EngineKind;

// A fixed time keeps the dated names repeatable. Day, hour and minute have one digit each, which
// shows the padding: in an English locale the date part reads "Mar 4, 09.05".
const QDateTime kNow(QDate(2026, 3, 4), QTime(9, 5));

// Formats through the default locale, so the expected month name follows the machine the test runs
// on.
QString dated() { return QStringLiteral("Model ") + QLocale().toString(kNow, QStringLiteral("MMM d, HH.mm")); }

TEST(JobNamingTest, HumanizedNameKeepsWordLikePieces)
{
    struct Case {
        QString input;
        QString expected;
    };
    const QString letters24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
    const QString letters25 = letters24 + QStringLiteral("y");
    // Two limits work together here. A piece of two letters may stay, as "on" does in the teapot
    // case, but a finished name of two characters is refused, as with "Ab". The last case splits
    // 30 letters into pieces of 5 and 24, both within the limit for a piece.
    const Case cases[] = {
        {"IMG_2034", "IMG"},
        {"DSC_0412", dated()},
        {"red-mug_photo_2", "red mug photo"},
        {"  teapot   on  table ", "teapot on table"},
        {"a_b_c", dated()},                                // single letters are no words
        {"xkcd_zzzz", dated()},                            // no vowels
        {"Ab", dated()},                                   // two characters are not enough
        {"ab_cd", dated()},                               // "cd" has no vowel, "ab" is too short
        {letters24 + "_mug", letters24 + " mug"},          // 24 letters stay
        {letters25 + "_mug", "mug"},                       // 25 are dropped
        {"e5f3a9c2d1", dated()},                           // a hash: too few letters
        {"Größe_Tasse", "Größe Tasse"},                    // letters beyond ASCII
        {QString(30, QChar('a')).replace(5, 1, "_"), QString(30, QChar('a')).replace(5, 1, " ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(JobNaming::humanizedName(c.input, QStringLiteral("Model"), kNow), c.expected);
    }
    QStringList words;
    for (int i = 0; i < 20; ++i)
        words << QStringLiteral("teapot");
    // Twenty words and 19 spaces make 139 characters. The cut at 60 falls inside the ninth word,
    // after "teap", so the result is a plain prefix and not a run of whole words.
    const QString longName = JobNaming::humanizedName(words.join('_'), QStringLiteral("Model"), kNow);
    EXPECT_EQ(longName.size(), 60);
    EXPECT_TRUE(QString(words.join(' ')).startsWith(longName));
    // A scan from camera files is named as a scan, never as something imported, and run
    // again it keeps that name whole.
    const QString scan = JobNaming::humanizedName(QStringLiteral("DSC_0412"), QStringLiteral("Scan"), kNow);
    EXPECT_EQ(scan, QStringLiteral("Scan ") + QLocale().toString(kNow, QStringLiteral("MMM d, HH.mm")));
    // The later date would show up if the name were made anew, and the word filter alone would
    // strip its numbers. An already dated name therefore has to be recognised before it is split.
    EXPECT_EQ(JobNaming::humanizedName(scan, QStringLiteral("Model"), kNow.addDays(3)), scan);
    EXPECT_EQ(JobNaming::humanizedName(QStringLiteral("Scan Dec 16, 21.40")), QStringLiteral("Scan Dec 16, 21.40"));
}

TEST(JobNamingTest, UnusedViewsWarningsByEngine)
{
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::sf3d, "SF3D", 0), std::nullopt);
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::objectCapture, "Photo Scan", 40), std::nullopt);
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::trellis2MLX, "TRELLIS.2", 3), std::nullopt);
    // The number passed in leaves out the main photo: 5 extras less the 3 used leaves 2. The next
    // case leaves 1 and needs the singular "photo".
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::trellis2MLX, "N", 5),
              "N builds from your main photo plus up to 3 extra angles. The other 2 photos won't be used. Generate "
              "with the main photo and 3 angles?");
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::hunyuan3D, "H", 4),
              "H builds from your main photo plus up to 3 extra angles. The other 1 photo won't be used. Generate "
              "with the main photo and 3 angles?");
    // An engine that takes a single photo uses no extras, so even one brings the warning, and the
    // text points to Photo Scan instead.
    EXPECT_EQ(JobNaming::unusedViewsWarning(EngineKind::tripoSR, "TripoSR", 1),
              "TripoSR builds a 3D model from one photo. Your other 1 photo won't be used, only the main one. To "
              "build a model from many photos of a real object, use Photo Scan instead. Generate from the main "
              "photo?");
    EXPECT_TRUE(JobNaming::unusedViewsWarning(EngineKind::tripoSR, "TripoSR", 2)->contains("Your other 2 photos won't"));
}

TEST(JobNamingTest, ThinPhotoSetAndScanAdvice)
{
    // One photo gives no warning here, although two do; eight are enough, and engines other than
    // the scan are not held to this limit.
    EXPECT_EQ(JobNaming::thinPhotoSetWarning(1, EngineKind::objectCapture), std::nullopt);
    EXPECT_EQ(JobNaming::thinPhotoSetWarning(8, EngineKind::objectCapture), std::nullopt);
    EXPECT_EQ(JobNaming::thinPhotoSetWarning(5, EngineKind::sf3d), std::nullopt);
    EXPECT_EQ(JobNaming::thinPhotoSetWarning(2, EngineKind::objectCapture),
              "This scan has 2 photos. Photo Scan measures an object from the angles it was shown and usually wants "
              "30 or more, so it may fail or leave gaps where nothing saw the object. Run it anyway?");

    EXPECT_EQ(JobNaming::scanAdvice(7.5, 40),
              "This clip is 8s long. For a scan, walk right around the object for 20 seconds or more: "
              "photogrammetry measures what it sees from different positions, and a short clip mostly shows one.");
    // Halves round up: 2.5 is shown as 3, where rounding to the nearest even number would give 2.
    // The 7.5 above becomes 8 either way.
    EXPECT_TRUE(JobNaming::scanAdvice(2.5, 40)->startsWith("This clip is 3s long."));
    EXPECT_EQ(JobNaming::scanAdvice(10, 7), "Only 7 usable frames came out of this clip, and a scan needs at least 8.");
    // A length of 0 is not reported as a short clip; like the NaN below, it leaves the frame count
    // to decide.
    EXPECT_EQ(JobNaming::scanAdvice(0, 3), "Only 3 usable frames came out of this clip, and a scan needs at least 8.");
    EXPECT_EQ(JobNaming::scanAdvice(std::nan(""), 9), std::nullopt);
    // Ten seconds with eight frames passes both checks, although the advice itself asks for 20
    // seconds.
    EXPECT_EQ(JobNaming::scanAdvice(10, 8), std::nullopt);
}

} // namespace
} // namespace sculptory::generation
