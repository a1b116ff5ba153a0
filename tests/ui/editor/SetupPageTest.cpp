// The setup page with the views other areas lend it (the generate card, the crop editor),
// driven as a person would: picking an engine that is not on this computer, the free-memory
// tick, Discard with more dropped photos waiting, abandoning an added view's cutout before
// it is made, the photo toolbar at the main window's default and smallest sizes, and the
// crop editor's edge handles. Screenshots in light and dark.

#include "EditorFixture.h"

#include "../../generation/ScriptedCutoutEngine.h"

#include "app/AppModel.h"
#include "engines/EnginePackRecords.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "ui/cutout/CropCanvasView.h"
#include "ui/editor/ReadyView.h"
#include "ui/generate/EnginePickerPopover.h"
#include "ui/generate/GenerateCard.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ViewSlots.h"

#include <QAbstractButton>
#include <QMenu>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace sculptory::ui {
void installCutoutViews();
void installGenerateViews();
}

namespace sculptory::testing {
namespace {

constexpr const char* kArea = "editor";

// Holds each cutout at the scripted engine's gate, but never on Qt's global thread pool: Qt's
// raster painter spreads large fills over that pool and waits for them on the GUI thread, so
// a cutout held there froze the window until it was let go, for good on one core (the pool's
// only thread) where the test itself lets it go. Such a cutout is noted and refused at once:
// the test fails instead of hanging.
class OffTheGlobalPool final : public generation::CutoutEngine {
public:
    explicit OffTheGlobalPool(std::shared_ptr<const ScriptedCutoutEngine> held) : m_held(std::move(held)) {}

    QString id() const override { return m_held->id(); }
    QString displayName() const override { return m_held->displayName(); }
    generation::CutoutAvailability availability() const override { return m_held->availability(); }

    core::Result<QImage> cutout(const QImage& image, const storage::CancelToken& cancel) const override
    {
        if (QThreadPool::globalInstance()->contains(QThread::currentThread())) {
            ranOnTheGlobalPool = true;
            return core::AppError("Cutout refused", "It ran on Qt's global thread pool.", "");
        }
        return m_held->cutout(image, cancel);
    }

    mutable std::atomic_bool ranOnTheGlobalPool = false;

private:
    std::shared_ptr<const ScriptedCutoutEngine> m_held;
};

class SetupPageTest : public EditorFixture {
protected:
    SetupPageTest()
        : saved(ui::viewSlots())
    {
    }
    ~SetupPageTest() override
    {
        if (held)
            held->release(8);
        ui::viewSlots() = saved;
    }

    // A widget of the setup page that is shown now.
    template <typename T = QWidget>
    T* shown(const QString& name) const
    {
        for (T* widget : editor->findChildren<T*>(name))
            if (widget->isVisibleTo(editor))
                return widget;
        return nullptr;
    }

    void loadPhoto(QSize size = {480, 360})
    {
        dropFiles({makePhoto("cup.png", size)});
        ASSERT_TRUE(waitForStage(Stage::setup));
        QApplication::processEvents();
    }

    const ui::ViewSlots saved;
    std::shared_ptr<ScriptedCutoutEngine> held;
};

// Picking an engine that is not on this computer opens Settings › Engines and leaves the
// selection alone; nothing is downloaded. A ready engine becomes the selection.
TEST_F(SetupPageTest, PickingAnEngineThatIsNotDownloadedOpensSettingsAndDownloadsNothing)
{
    ui::installGenerateViews();
    int settingsShown = 0;
    ui::viewSlots().showSettingsWindow = [&] { ++settingsShown; };
    // A release publishes TripoSR's pack, so all it needs can be fetched.
    defaults.setValue(QString::fromLatin1(engines::kReleaseServerKey), QStringLiteral("https://packs.example.invalid"));
    const auto release = engines::releaseFor(core::EngineKind::tripoSR, engines::EnginePackReleaseSource::fromDefaults(defaults));
    ASSERT_TRUE(release);
    defaults.setValue(QString::fromLatin1(engines::kReleaseChecksumsKey),
                      QVariantMap{{release->url.path().section(u'/', -2, -2), QString(64, u'a')}});
    openEditor();
    loadPhoto();
    model->settings().setAutoEngine(false);
    const QString selected = model->settings().selectedGeneratorID();
    auto* card = editor->findChild<ui::GenerateCard*>();
    ASSERT_TRUE(card);
    QTest::mouseClick(card->findChild<QAbstractButton*>("changeEngine"), Qt::LeftButton);
    ui::EnginePickerPopover* picker = card->enginePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    const QString triposr = QStringLiteral("stability-triposr");
    ASSERT_EQ(app::availability(*model, *storage::ModelManifest::generator(triposr)).kind(),
              app::ModelAvailability::Kind::notDownloaded);
    auto* row = picker->findChild<QAbstractButton*>("engineRow-" + triposr);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);

    EXPECT_EQ(model->requestedSettingsPane(), std::optional(app::AppModel::SettingsPane::models));
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(model->settings().selectedGeneratorID(), selected) << "the selection stays";
    EXPECT_EQ(model->pendingActiveGenerator(), std::nullopt);
    QTest::qWait(200);
    EXPECT_FALSE(model->modelDownloads().isDownloadingAnything()) << "nothing is downloaded";
    const auto& states = model->modelDownloads().states();
    EXPECT_TRUE(std::none_of(states.cbegin(), states.cend(), [](const auto& state) { return state.isDownloading(); }));
}

// The page measures free memory every five seconds and hands each measure to its card.
TEST_F(SetupPageTest, TheMemoryTickReachesTheCard)
{
    int measures = 0;
    std::function<int()> available;
    ui::viewSlots().generateCard = [&](app::AppModel&, ui::GenerateCardHost host, QWidget* parent) {
        available = host.availableGB;
        return ui::GenerateCardView{new QWidget(parent), [&] { ++measures; }};
    };
    openEditor();
    loadPhoto();
    ASSERT_TRUE(available);
    ASSERT_TRUE(QTest::qWaitFor([&] { return measures >= 1; }, 5000)) << "measured when the page shows";
    EXPECT_LT(available(), 9999) << "the card reads the page's measure";
    const int before = measures;
    EXPECT_TRUE(QTest::qWaitFor([&] { return measures > before; }, 15000)) << "the five-second tick";
}

TEST_F(SetupPageTest, DiscardDropsTheFilesWaitingToLoad)
{
    openEditor();
    model->settings().setMultiDropDefaultRaw("separateProjects");
    dropFiles({makePhoto("a.png"), makePhoto("b.png"), makePhoto("c.png")});
    ASSERT_TRUE(waitForStage(Stage::setup));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("pendingImports") != nullptr; }, 5000));
    EXPECT_EQ(generator().pendingImports().size(), 2);

    auto* discard = shown<QAbstractButton>("discardPhoto");
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(waitForStage(Stage::emptyDrop));
    EXPECT_TRUE(generator().pendingImports().isEmpty());
    QTest::qWait(100);
    EXPECT_EQ(editor->currentRoute().stage, Stage::emptyDrop) << "no waiting photo loads after Discard";
    EXPECT_FALSE(generator().originalImage());
}

// While an added view's cutout is being made, the window goes on painting and Cancel under
// the canvas abandons it; the cutout that arrives afterwards is not used.
TEST_F(SetupPageTest, AnAddedViewsCutoutCanBeCancelledWhileItIsMade)
{
    held = std::make_shared<ScriptedCutoutEngine>();
    held->gated = true;
    const auto engine = std::make_shared<OffTheGlobalPool>(held);
    cutoutEngine = engine;
    // The main photo stays as it is; only the added view is cut out.
    defaults.setValue("autoRemoveBackground", false);
    openEditor();
    loadPhoto();
    generator().addViewImages({makePhoto("side.png", {480, 360}, QColor(40, 90, 200))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QAbstractButton>("viewThumbnail") != nullptr; }, 5000));

    // Right-click the added view and choose Smart Cutout.
    QAbstractButton* thumbnail = shown<QAbstractButton>("viewThumbnail");
    QTimer::singleShot(100, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->text() == "Smart Cutout")
                    action->trigger();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, thumbnail->rect().center(), thumbnail->mapToGlobal(thumbnail->rect().center()));
    QApplication::sendEvent(thumbnail, &click);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->calls > 0 || engine->ranOnTheGlobalPool; }, 5000));
    ASSERT_FALSE(engine->ranOnTheGlobalPool) << "the cutout holds a thread the window's painting waits for";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("viewCutoutPending") != nullptr; }, 5000));
    EXPECT_TRUE(generator().editingViewID().has_value());
    EXPECT_FALSE(shown("photoToolbar")) << "no photo actions while the view is cut out";
    inBothAppearances([&](bool) {
        QTest::qWait(30);
        saveViewScreenshot(*window, kArea, "view-cutout-pending");
    });

    QTest::mouseClick(shown<QAbstractButton>("cancelViewCutout"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !generator().editingViewID(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("viewCutoutPending"); }, 5000));
    held->release();
    generator().waitForBackgroundWork();
    EXPECT_FALSE(generator().viewCutoutSession()) << "the late cutout opens nothing";
    ASSERT_EQ(generator().extraViews().size(), 1);
    EXPECT_FALSE(generator().extraViews().first().prepared);
}

// Every photo action stays in reach at the main window's default and smallest sizes, with
// the widest toolbar (a cutout made, so the compare hint and "Whole photo" show).
TEST_F(SetupPageTest, ThePhotoToolbarFitsTheCanvas)
{
    openEditor();
    loadPhoto({900, 700});
    generator().setPreparedImage(generation::makeSharedImage(*generator().originalImage()));
    // The editor's width in the main window: the window less the sidebar's 236 points and
    // the splitter's one-point handle.
    for (const int windowWidth : {ui::MainWindow::kDefaultSize.width(), ui::MainWindow::kMinimumSize.width()}) {
        SCOPED_TRACE(windowWidth);
        window->resize(windowWidth - 237, 720 - 60);
        QTest::qWait(50);
        QApplication::processEvents();
        QWidget* toolbar = shown("photoToolbar");
        ASSERT_TRUE(toolbar);
        QWidget* box = toolbar->parentWidget();
        EXPECT_GE(toolbar->geometry().left(), 12);
        EXPECT_LE(toolbar->geometry().right(), box->width() - 12);
        auto* discard = shown<QAbstractButton>("discardPhoto");
        ASSERT_TRUE(discard);
        EXPECT_EQ(discard->visibleRegion().boundingRect(), discard->rect()) << "Discard is cut off";
        for (const char* name : {"cropButton", "fixCutout", "wholePhoto"})
            EXPECT_TRUE(shown(name)) << name;
        inBothAppearances([&](bool) {
            QTest::qWait(30);
            saveViewScreenshot(*window, kArea, QString("photo-toolbar-%1").arg(windowWidth));
        });
    }
    // Clicking Discard, the last of them, starts over.
    QTest::mouseClick(shown<QAbstractButton>("discardPhoto"), Qt::LeftButton);
    EXPECT_TRUE(waitForStage(Stage::emptyDrop));
}

// Cropping shows the crop editor with its edge handles: a drag of the right edge moves only
// that edge, a drag shorter than ten points changes nothing, and Apply cuts what it shows.
TEST_F(SetupPageTest, TheCropEditorsEdgeHandlesResizeTheCrop)
{
    ui::installCutoutViews();
    openEditor();
    loadPhoto({600, 400});
    QTest::mouseClick(shown<QAbstractButton>("cropButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<ui::cutout::CropCanvasView>("cropCanvas") != nullptr; }, 5000));
    EXPECT_FALSE(shown("photoCanvas")) << "the crop editor takes the canvas's place";
    // The crop row keeps every button whole in the editor's width at the main window's
    // default and smallest sizes (Cancel and Apply take a line of their own when needed).
    for (const int windowWidth : {ui::MainWindow::kDefaultSize.width(), ui::MainWindow::kMinimumSize.width()}) {
        SCOPED_TRACE(windowWidth);
        window->resize(windowWidth - 237, 720 - 60);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_LE(window->width(), windowWidth - 237) << "the row does not widen the editor";
        for (const char* name : {"cropFree", "cropSquare", "cropCancel", "applyCrop"}) {
            auto* button = shown<QAbstractButton>(name);
            ASSERT_TRUE(button) << name;
            EXPECT_GE(button->width(), button->sizeHint().width()) << name << " is squeezed";
            EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << name << " is cut off";
        }
        inBothAppearances([&](bool) {
            QTest::qWait(30);
            saveViewScreenshot(*window, kArea, QString("crop-row-%1").arg(windowWidth));
        });
    }
    auto* overlay = shown<ui::cutout::CropCanvasView>("cropCanvas")->overlay();
    const QRectF start = readyView()->cropRect();
    EXPECT_EQ(start, QRectF(0.04, 0.04, 0.92, 0.92));

    const auto drag = [&](QPointF from, QPointF by) {
        const QPoint a = from.toPoint();
        QTest::mousePress(overlay, Qt::LeftButton, {}, a);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(overlay, (from + by * step / 4).toPoint());
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, (from + by).toPoint());
    };
    using Handle = ui::cutout::CropGeometry::Handle;
    drag(overlay->handlePoint(Handle::right), {6, 0});
    EXPECT_EQ(readyView()->cropRect(), start) << "under ten points changes nothing";
    const qreal width = overlay->imageFrame().width();
    drag(overlay->handlePoint(Handle::right), {-width * 0.42, 0});
    const QRectF cropped = readyView()->cropRect();
    EXPECT_NEAR(cropped.left(), 0.04, 1e-9) << "the left edge stays";
    EXPECT_NEAR(cropped.width(), 0.5, 0.01);
    EXPECT_EQ(cropped.top(), start.top());
    EXPECT_EQ(cropped.height(), start.height());
    inBothAppearances([&](bool) {
        QTest::qWait(30);
        saveViewScreenshot(*window, kArea, "crop-editor");
    });
    QTest::mouseClick(shown<QAbstractButton>("applyCrop"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator().preparedImage() != nullptr; }, 5000));
    EXPECT_NEAR(generator().preparedImage()->width(), 300, 6);
    EXPECT_EQ(generator().preparedImage()->height(), 368);
}

} // namespace
} // namespace sculptory::testing
