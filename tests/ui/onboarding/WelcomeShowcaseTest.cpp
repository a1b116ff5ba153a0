// The showcase of engine results: the gallery and its picture names, the wall-clock frame,
// the picture cache (memory by example, pictures that cannot be made, the disk copies and a
// torn one), the models drawn by the offscreen renderer, and the two views that play them.

#include "ui/settings/SettingsTestSupport.h"

#include "render/RenderThread.h"
#include "support/TempDir.h"
#include "support/ViewTestSupport.h"
#include "ui/onboarding/WelcomeShowcase.h"
#include "ui/settings/engines/EngineDetailsSheet.h"
#include "ui/settings/showcase/ModelShowcaseTurntable.h"
#include "ui/settings/showcase/ShowcaseExample.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/settings/showcase/ShowcaseModels.h"
#include "ui/settings/showcase/ShowcasePlayback.h"
#include "ui/settings/showcase/ShowcaseRenderer.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

namespace sculptory::testing {
namespace {

using ui::onboarding::WelcomeShowcase;
using ui::showcase::ModelShowcaseTurntable;
using ui::showcase::ShowcaseExample;
using ui::showcase::ShowcaseImageCache;

const QColor kViewport = QColor::fromRgbF(0.11f, 0.115f, 0.13f);

QStringList keysOf(const std::vector<ShowcaseExample>& examples)
{
    QStringList keys;
    for (const ShowcaseExample& example : examples)
        keys << example.key;
    return keys;
}

const ShowcaseExample& galleryExample(const QString& key)
{
    for (const ShowcaseExample& example : ShowcaseExample::gallery())
        if (example.key == key)
            return example;
    throw std::runtime_error("no such example");
}

// Mean distance of a picture's pixels from the viewport colour: 0 for an empty tile.
double contentOf(const QImage& picture)
{
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            sum += std::abs(c.red() - kViewport.red()) + std::abs(c.green() - kViewport.green())
                   + std::abs(c.blue() - kViewport.blue());
        }
    return sum / double(picture.width() * picture.height());
}

double differenceOf(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / double(a.width() * a.height());
}

// Pictures made without the renderer: the viewport colour with a disc that moves round with
// the frame, so frames differ; examples listed in `failing` cannot be made.
class FakePictures {
public:
    ShowcaseImageCache::Producer producer()
    {
        return [this](const ShowcaseImageCache::Request& request) {
            {
                std::lock_guard lock(m_mutex);
                ++m_made[request.key];
                if (m_failing.count(request.key))
                    return QImage();
            }
            QImage picture(request.side, request.side, QImage::Format_RGB32);
            picture.fill(kViewport);
            QPainter painter(&picture);
            const double angle = request.frame < 0 ? 0 : request.frame * 2 * M_PI / request.frameCount;
            const QPointF centre(request.side / 2.0 + std::cos(angle) * request.side / 4.0,
                                 request.side / 2.0 + std::sin(angle) * request.side / 4.0);
            painter.setBrush(request.frame < 0 ? QColor(200, 170, 120) : QColor(220, 90, 60));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(centre, request.side / 6.0, request.side / 6.0);
            return picture;
        };
    }
    int made(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        return m_made[key];
    }
    void fail(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_failing.insert(key);
    }

private:
    std::mutex m_mutex;
    std::map<QString, int> m_made;
    std::set<QString> m_failing;
};

// Waits until every picture of `example` is in memory or known to be missing.
bool settle(ShowcaseImageCache& cache, const ShowcaseExample& example, int side, int timeoutMs = 10000)
{
    cache.frame(example, 0, side);
    return QTest::qWaitFor([&] { return cache.isSettled(example, side); }, timeoutMs);
}

TEST(ShowcaseGallery, NamesFramesAndFindsExamplesByModel)
{
    const auto& gallery = ShowcaseExample::gallery();
    ASSERT_EQ(gallery.size(), 16u);
    int frames = 0;
    QSet<QString> keys;
    for (const ShowcaseExample& example : gallery) {
        frames += example.frameCount;
        keys.insert(example.id());
        EXPECT_TRUE(example.modelID.has_value());
    }
    EXPECT_EQ(frames, 1152);
    EXPECT_EQ(keys.size(), 16) << "keys name the pictures, so they must differ";

    const ShowcaseExample& moai = gallery.front();
    struct NameCase {
        int frame;
        const char* name;
    };
    for (const NameCase& c : {NameCase{0, "showcase_moai_00"}, NameCase{7, "showcase_moai_07"}, NameCase{71, "showcase_moai_71"},
                              NameCase{72, "showcase_moai_00"}, NameCase{145, "showcase_moai_01"},
                              NameCase{-1, "showcase_moai_71"}})
        EXPECT_EQ(moai.frameName(c.frame), QString::fromLatin1(c.name)) << c.frame;
    EXPECT_EQ(moai.sourceName(), "showcase_moai_src");

    struct ModelCase {
        const char* modelID;
        QStringList keys;
    };
    for (const ModelCase& c :
         {ModelCase{"microsoft-trellis2-4b", {"moai", "figurine", "balloondog", "nefertiti", "terracotta", "marble", "jug"}},
          ModelCase{"vast-triposg", {"triposg"}}, ModelCase{"apple-object-capture", {"photoscan"}},
          ModelCase{"VAST-TripoSG", {}}, ModelCase{"no-such-model", {}}, ModelCase{"", {}}})
        EXPECT_EQ(keysOf(ShowcaseExample::examples(QString::fromLatin1(c.modelID))), c.keys) << c.modelID;

    EXPECT_EQ(ShowcaseExample::examples("stability-sf3d").front(), galleryExample("sf3d"));
    EXPECT_NE(galleryExample("moai"), galleryExample("step1x"));
}

TEST(ShowcaseFrames, FollowTheWallClockAtTwentyFramesASecond)
{
    // Seconds since 1 January 2001, the clock the turns are defined on.
    constexpr qint64 k2001 = 978307200000;
    struct Case {
        qint64 msecs;
        int frame;
    };
    for (const Case& c : {Case{0, 0}, Case{49, 0}, Case{50, 1}, Case{3549, 70}, Case{3550, 71}, Case{3600, 0},
                          Case{k2001, 0}, Case{k2001 + 7 * 50 + 49, 7}, Case{k2001 + 3600 * 1000 + 50, 1},
                          Case{-50, 71}})
        EXPECT_EQ(ui::showcase::showcaseFrameAt(c.msecs), c.frame) << c.msecs;
    // Counted from 2001 or from 1970, the frame is the same at any instant.
    for (qint64 t : {qint64(1700000000123), qint64(1800000123456), qint64(2000000000999)})
        EXPECT_EQ(WelcomeShowcase::frameAt(t), int(((t - k2001) / 50) % 72)) << t;
    EXPECT_EQ(ui::showcase::showcaseFrameAt(120, 2), 0) << "a turn of 2 frames";
}

TEST(ShowcaseImageCache, FetchesAnExampleOnceAndKeepsTheExamplesUsedLast)
{
    TempDir folder;
    FakePictures pictures;
    const auto& gallery = ShowcaseExample::gallery();
    // Left by an older version of the models, and something that is not the cache's.
    const QString stale = folder.writeFile(QStringLiteral("v%1-40/showcase_moai_00.jpg").arg(ui::showcase::kShowcaseModelsVersion - 1), "old");
    const QString foreign = folder.writeFile("notes/readme.txt", "mine");
    {
        ShowcaseImageCache cache(folder.path(), pictures.producer(), 2);
        EXPECT_TRUE(cache.frame(gallery[0], 5, 40).isNull()) << "a miss answers at once, without waiting";
        ASSERT_TRUE(settle(cache, gallery[0], 40));
        EXPECT_EQ(pictures.made("moai"), 73) << "the photograph and 72 frames, each made once";
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(stale).path())) << "an older version's pictures go";
        EXPECT_TRUE(QFileInfo::exists(foreign));
        const QImage frame5 = cache.frame(gallery[0], 5, 40);
        ASSERT_FALSE(frame5.isNull());
        EXPECT_EQ(frame5.size(), QSize(40, 40)) << "made at the size shown";
        EXPECT_GT(differenceOf(frame5, cache.frame(gallery[0], 40, 40)), 5.0) << "frames across the turn differ";
        for (int i = 0; i < 200; ++i)
            cache.frame(gallery[0], i, 40);
        QTest::qWait(50);
        EXPECT_EQ(pictures.made("moai"), 73) << "hits touch neither the worker nor the disk";

        // Two examples are kept; the third pushes out the one used least recently.
        ASSERT_TRUE(settle(cache, gallery[1], 40));
        cache.frame(gallery[0], 0, 40); // moai used again: figurine is now the oldest
        ASSERT_TRUE(settle(cache, gallery[2], 40));
        EXPECT_EQ(cache.examplesInMemory(), 2);
        EXPECT_FALSE(cache.frame(gallery[0], 0, 40).isNull()) << "the moai stays";
        EXPECT_TRUE(cache.frame(gallery[1], 0, 40).isNull()) << "the figurine went";
        EXPECT_LE(cache.bytesInMemory(), qint64(2 * 73 * 40 * 40 * 4));

        // Coming back, it is read from disk: nothing is made again.
        ASSERT_TRUE(settle(cache, gallery[1], 40));
        EXPECT_EQ(pictures.made("figurine"), 73);
        EXPECT_FALSE(cache.frame(gallery[1], 0, 40).isNull());

        // Another size is another set of pictures, in a folder of its own.
        ASSERT_TRUE(settle(cache, gallery[0], 24));
        EXPECT_EQ(cache.frame(gallery[0], 3, 24).size(), QSize(24, 24));
        EXPECT_NE(cache.folderFor(24), cache.folderFor(40));
    }
    // Written whole: pictures and nothing half-written beside them.
    const QStringList files = QDir(folder.path() + "/v" + QString::number(ui::showcase::kShowcaseModelsVersion) + "-40")
                                  .entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 3 * 73);
    for (const QString& file : files)
        EXPECT_TRUE(file.endsWith(".jpg")) << file.toStdString();

    // A new run reads them all from disk.
    ShowcaseImageCache again(folder.path(), pictures.producer(), 3);
    ASSERT_TRUE(settle(again, gallery[2], 40));
    EXPECT_EQ(pictures.made("balloondog"), 73);
    EXPECT_FALSE(again.frame(gallery[2], 71, 40).isNull());
}

TEST(ShowcaseImageCache, RemembersPicturesThatCannotBeMade)
{
    TempDir folder;
    FakePictures pictures;
    pictures.fail("figurine");
    ShowcaseImageCache cache(folder.path(), pictures.producer(), 3);
    const ShowcaseExample& figurine = galleryExample("figurine");
    ASSERT_TRUE(settle(cache, figurine, 32));
    EXPECT_EQ(pictures.made("figurine"), 73);
    EXPECT_TRUE(cache.hasFailed("showcase_figurine_07", 32));
    EXPECT_TRUE(cache.hasFailed("showcase_figurine_src", 32));
    EXPECT_FALSE(cache.hasFailed("showcase_figurine_07", 48)) << "only at the size that was tried";
    // Asked at every refresh, a missing picture is not tried again.
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(cache.frame(figurine, i, 32).isNull());
        cache.source(figurine, 32);
        cache.prefetch(figurine, 32);
    }
    QTest::qWait(100);
    EXPECT_EQ(pictures.made("figurine"), 73);
    EXPECT_EQ(cache.examplesInMemory(), 0);
    EXPECT_TRUE(QDir(cache.folderFor(32)).entryList(QDir::Files).isEmpty()) << "nothing is stored for them";
    // The other examples are not held up.
    ASSERT_TRUE(settle(cache, galleryExample("moai"), 32));
    EXPECT_FALSE(cache.frame(galleryExample("moai"), 9, 32).isNull());
}

TEST(ShowcaseImageCache, DrawsAgainAPictureTornOnDisk)
{
    TempDir folder;
    FakePictures pictures;
    const ShowcaseExample& moai = galleryExample("moai");
    QString frame12, frame13;
    {
        ShowcaseImageCache cache(folder.path(), pictures.producer(), 3);
        ASSERT_TRUE(settle(cache, moai, 36));
        frame12 = cache.folderFor(36) + "/showcase_moai_12.jpg";
        frame13 = cache.folderFor(36) + "/showcase_moai_13.jpg";
    }
    ASSERT_TRUE(QFile::exists(frame12));
    // One torn file, one of another size (a copy from elsewhere).
    const QByteArray whole = readFile(frame12);
    {
        QFile torn(frame12);
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
        torn.write(whole.left(40));
    }
    QImage(20, 20, QImage::Format_RGB32).save(frame13, "jpg");

    ShowcaseImageCache cache(folder.path(), pictures.producer(), 3);
    ASSERT_TRUE(settle(cache, moai, 36));
    EXPECT_EQ(pictures.made("moai"), 73 + 2) << "only the two bad pictures are made again";
    EXPECT_EQ(cache.frame(moai, 12, 36).size(), QSize(36, 36));
    EXPECT_EQ(cache.frame(moai, 13, 36).size(), QSize(36, 36));
    EXPECT_EQ(QImage(frame12).size(), QSize(36, 36)) << "and stored again, whole";
    EXPECT_EQ(QImage(frame13).size(), QSize(36, 36));
}

TEST(ShowcaseModels, EveryExampleHasAModelAndItTurns)
{
    ASSERT_TRUE(render::RenderThread::shared().contextError().isEmpty()) << render::RenderThread::shared().contextError().toStdString();
    EXPECT_FALSE(ui::showcase::makeShowcaseModel("nothing").has_value());
    ui::showcase::ShowcaseRenderer renderer;
    // A contact sheet of every model: front, a quarter turn, and the photograph.
    constexpr int kSide = 96;
    QImage sheet(3 * kSide, 16 * kSide, QImage::Format_RGB32);
    QPainter painter(&sheet);
    int row = 0;
    for (const ShowcaseExample& example : ShowcaseExample::gallery()) {
        const auto model = ui::showcase::makeShowcaseModel(example.key);
        ASSERT_TRUE(model.has_value()) << example.key.toStdString();
        const QImage front = renderer.frame(example.key, 0, 72, kSide);
        ASSERT_EQ(front.size(), QSize(kSide, kSide)) << example.key.toStdString();
        EXPECT_GT(contentOf(front), 8.0) << example.key.toStdString() << ": the model shows on the viewport";
        EXPECT_LT(contentOf(front), 400.0) << example.key.toStdString() << ": and fits inside it";
        painter.drawImage(0, row * kSide, front);
        painter.drawImage(kSide, row * kSide, renderer.frame(example.key, 18, 72, kSide));
        painter.drawImage(2 * kSide, row * kSide, renderer.source(example.key, kSide));
        ++row;
    }
    painter.end();
    QDir().mkpath(testOutputPath(QStringLiteral("ui/onboarding")));
    sheet.save(testOutputPath(QStringLiteral("ui/onboarding/showcase-models.png")));

    // A quarter turn later the model shows another side; a whole turn brings it back.
    const QImage start = renderer.frame("moai", 0, 72, 64);
    EXPECT_GT(differenceOf(start, renderer.frame("moai", 18, 72, 64)), 4.0);
    EXPECT_LT(differenceOf(start, renderer.frame("moai", 72, 72, 64)), 0.5);
    // The photograph stands in a bright studio, not on the dark viewport.
    const QImage photo = renderer.source("balloondog", 64);
    ASSERT_FALSE(photo.isNull());
    EXPECT_GT(contentOf(photo), 150.0);
    EXPECT_TRUE(renderer.frame("nothing", 0, 72, 48).isNull());
}

class ShowcaseViewTest : public ::testing::Test {
protected:
    ShowcaseViewTest() { useAppearance(false); }
    TempDir folder;
    FakePictures pictures;
    ShowcaseImageCache cache{folder.path(), pictures.producer(), 3};
};

// The colour at the middle of the turntable tile.
QColor tileMiddle(WelcomeShowcase& view)
{
    const QImage shot = view.pair()->grab().toImage();
    return shot.pixelColor(shot.width() - 79, 86);
}

TEST_F(ShowcaseViewTest, WelcomeShowcaseAdvancesCrossFadesAndAnswersItsDots)
{
    WelcomeShowcase view(nullptr, &cache);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* caption = view.findChild<QLabel*>("showcaseCaption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(view.current().key, "moai");
    EXPECT_EQ(caption->text(), "Moai statue. A sample sculpture, drawn on this computer.");

    // Until the turn is ready, the tile shows the viewport with a quiet ring; then the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(view.current(), view.pictureSide()); }, 10000));
    QTest::qWait(60);
    EXPECT_FALSE(cache.frame(view.current(), 0, view.pictureSide()).isNull());

    // A running timer takes a step every five seconds (the other timer draws the frames).
    QList<QTimer*> stepTimers;
    for (QTimer* timer : view.findChildren<QTimer*>())
        if (timer->isActive() && timer->timerType() == Qt::PreciseTimer)
            stepTimers << timer;
    ASSERT_EQ(stepTimers.size(), 1);
    EXPECT_EQ(stepTimers.front()->interval(), 5000);

    // The timer's step, round the whole gallery.
    view.advance();
    EXPECT_EQ(view.current().key, "figurine");
    EXPECT_EQ(caption->text(), "Character figurine. A sample sculpture, drawn on this computer.") << "swaps at once";
    for (int i = 0; i < 14; ++i)
        view.advance();
    EXPECT_EQ(view.current().key, "hi3dgen");
    view.advance();
    EXPECT_EQ(view.current().key, "moai");

    // The third dot: the balloon dog at once, its dot widening, the others narrow.
    auto* third = view.findChild<QAbstractButton*>("showcaseDot2");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->accessibleName(), "Balloon dog");
    QTest::mouseClick(third, Qt::LeftButton);
    EXPECT_EQ(view.index(), 2);
    EXPECT_EQ(caption->text(), "Balloon dog. A sample sculpture, drawn on this computer.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return third->width() == 18; }, 2000));
    EXPECT_EQ(view.findChild<QAbstractButton*>("showcaseDot0")->width(), 7);

    // The 5-second timer moves on by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.index() == 3; }, 6500));
    EXPECT_EQ(view.current().key, "nefertiti");
}

TEST_F(ShowcaseViewTest, AnExampleWithoutPicturesShowsAnEmptyTileAndTheRestPlay)
{
    pictures.fail("moai");
    WelcomeShowcase view(nullptr, &cache);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(view.current(), view.pictureSide()); }, 10000));
    QTest::qWait(60);
    const QColor empty = tileMiddle(view);
    EXPECT_NEAR(empty.red(), kViewport.red(), 3);
    EXPECT_NEAR(empty.blue(), kViewport.blue(), 3);

    view.select(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(view.current(), view.pictureSide()); }, 10000));
    QTest::qWait(600); // past the cross-fade
    // The fake pictures put a disc round the middle: some of the tile is no longer viewport.
    const QImage shot = view.pair()->grab().toImage().copy(view.pair()->width() - 148, 10, 138, 152);
    EXPECT_GT(contentOf(shot), 5.0);
}

TEST_F(ShowcaseViewTest, CompactTurntableStepsThroughItsExamples)
{
    struct Case {
        const char* modelID;
        int examples;
        const char* tooltip;
    };
    for (const Case& c : {Case{"vast-triposg", 1, ""}, Case{"microsoft-trellis2-4b", 7, "Click for another example"},
                          Case{"no-such-model", 0, ""}}) {
        SCOPED_TRACE(c.modelID);
        ModelShowcaseTurntable view(ShowcaseExample::examples(c.modelID), 118, true, nullptr, &cache);
        view.resize(360, 160);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(int(view.examples().size()), c.examples);
        EXPECT_EQ(view.toolTip(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(view.viewport()->isVisible(), c.examples > 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton);
        EXPECT_EQ(view.index(), c.examples >= 2 ? 1 : 0) << "a click shows the next one, with two or more";
        if (c.examples >= 2) {
            for (int i = 1; i < c.examples; ++i)
                view.advance();
            EXPECT_EQ(view.index(), 0) << "after the last, the first";
        }
    }

    // The creator hands it a shorter list: the first shows, and the next step comes back inside.
    ModelShowcaseTurntable view(ShowcaseExample::examples("microsoft-trellis2-4b"), 118, true, nullptr, &cache);
    for (int i = 0; i < 5; ++i)
        view.advance();
    view.setExamples({galleryExample("sf3d"), galleryExample("moai")});
    EXPECT_EQ(view.current()->key, "sf3d");
    EXPECT_EQ(view.caption(), "Example. Bronze figure, a fast textured draft.");
    view.advance();
    EXPECT_EQ(view.index(), 0);
    EXPECT_EQ(ModelShowcaseTurntable::captionFor(galleryExample("sf3d"), false),
              "Example. Bronze figure, a fast textured draft. A sample sculpture, drawn on this computer.");
}

// Screenshots with the real renderer and a disk cache of their own: the welcome showcase and
// the engine details' turntable (one example, so nothing else is drawn behind it).
TEST(ShowcaseScreenshots, WelcomeShowcaseAndCompactTurntableInBothAppearances)
{
    TempDir folder;
    // The cache keeps every example: the welcome showcase moves on every five seconds, and on
    // a slow machine it can move past an example before all of its pictures are drawn; kept,
    // they are there when it comes round again, so some example is settled while shown.
    ShowcaseImageCache cache(folder.path(), {}, 64);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    auto* welcome = new WelcomeShowcase(&host, &cache);
    column->addWidget(welcome, 0, Qt::AlignHCenter);
    auto* compact = new ModelShowcaseTurntable(ShowcaseExample::examples("stability-sf3d"), 260, false, &host, &cache);
    column->addWidget(compact);
    column->addStretch(1);
    host.resize(560, 620);
    host.setAutoFillBackground(true);

    // Before any picture is ready: the placeholder.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    inBothAppearances([&](bool) { saveViewScreenshot(host, "onboarding", "showcase-preparing"); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(*compact->current(), compact->pictureSide()); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(welcome->current(), welcome->pictureSide()); }, 180000));
    QTest::qWait(500); // past a cross-fade the timer may have started
    inBothAppearances([&](bool) { saveViewScreenshot(host, "onboarding", "showcase"); });
    const QImage first = compact->viewport()->grab().toImage();
    QTest::qWait(900); // 18 frames: a quarter turn
    EXPECT_GT(differenceOf(first, compact->viewport()->grab().toImage()), 1.0) << "the model turns";
}

class ShowcaseDetailsSheetTest : public SettingsTest {};

TEST_F(ShowcaseDetailsSheetTest, EngineDetailsPlayTheEnginesExamplesAcrossRefreshes)
{
    makeModel();
    for (const auto& [id, examples] : {std::pair{"vast-triposg", 1}, std::pair{"microsoft-trellis2-4b", 7}}) {
        const auto row = storage::ModelManifest::row(QString::fromLatin1(id));
        ASSERT_TRUE(row) << id;
        ui::settings::ModelDetailsSheet sheet(*model, *row);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto* turntable = sheet.findChild<ModelShowcaseTurntable*>("engineShowcase");
        ASSERT_TRUE(turntable) << id;
        EXPECT_EQ(int(turntable->examples().size()), examples);
        EXPECT_EQ(turntable->viewport()->height(), 260);
        EXPECT_TRUE(turntable->caption().endsWith(". A sample sculpture, drawn on this computer."));
        if (examples >= 2) {
            turntable->advance();
            model->settings().setDebugMode(!model->settings().debugMode()); // any change the sheet redraws on
            QTest::qWait(150);
            ASSERT_EQ(sheet.findChild<ModelShowcaseTurntable*>("engineShowcase"), turntable) << "kept, not rebuilt";
            EXPECT_EQ(turntable->index(), 1);
        } else {
            // The sheet as the user sees it once the turn is drawn.
            auto& cache = ShowcaseImageCache::shared();
            ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isSettled(*turntable->current(), turntable->pictureSide()); }, 60000));
            QTest::qWait(100);
            EXPECT_GT(contentOf(turntable->viewport()->grab().toImage()), 8.0);
            inBothAppearances([&](bool) { saveViewScreenshot(sheet, "onboarding", "engine-details-showcase"); });
        }
    }
    // An engine the gallery has no example of shows none.
    for (const storage::ModelManifest& row : storage::ModelManifest::catalog()) {
        if (!ShowcaseExample::examples(row.id).empty())
            continue;
        ui::settings::ModelDetailsSheet sheet(*model, row);
        EXPECT_FALSE(sheet.findChild<ModelShowcaseTurntable*>()) << row.id.toStdString();
        break;
    }
}

} // namespace
} // namespace sculptory::testing
