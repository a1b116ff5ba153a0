#include "ResultFixture.h"

#include "export/RenderAngle.h"
#include "ui/inspector/ViewerInspector.h"
#include "ui/result/MarqueeText.h"
#include "ui/shell/ViewSlots.h"
#include "viewer/CropSession.h"
#include "viewer/ModelPreviewController.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

using namespace sculptory;
using sculptory::testing::ResultFixture;

namespace {

QAction* item(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

QStringList titles(QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions())
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// Triggers one item of a freshly built menu, as a click on it would.
void choose(ui::ModelStage& stage, const QString& title)
{
    std::unique_ptr<QMenu> menu(stage.buildMenu(nullptr));
    QAction* action = item(*menu, title);
    ASSERT_NE(action, nullptr) << title.toStdString();
    ASSERT_TRUE(action->isEnabled()) << title.toStdString();
    action->trigger();
}

} // namespace

class ResultContextMenu : public ResultFixture {};

TEST_F(ResultContextMenu, EveryItemActsOnTheScreen)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::live);
    ASSERT_TRUE(waitForModel());

    // A right-click anywhere on the stage opens the menu, items in order.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 200), stage().mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(&stage(), &click);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("viewerMenu"));
    EXPECT_EQ(titles(*popup),
              (QStringList{"Reset View", "Front", "Side", "Back", "\u00be View", "Spin", "-", "Material: Clay",
                           "Show Wireframe", "Reset Look", "-", "Copy Snapshot", "Export Image\u2026",
                           "Export Turntable Video\u2026", "Export 3D Model\u2026", "-", "Show in Folder", "Get Info"}));
    EXPECT_EQ(item(*popup, "Reset View")->shortcut(), QKeySequence(Qt::Key_F));
    EXPECT_EQ(item(*popup, "Copy Snapshot")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    popup->close();

    // Spin, and any preset view stops it.
    choose(stage(), "Spin");
    EXPECT_TRUE(state().spinning());
    EXPECT_TRUE(view->controller().isSpinning());
    std::unique_ptr<QMenu> spinning(stage().buildMenu(nullptr));
    EXPECT_NE(item(*spinning, "Stop Spinning"), nullptr);
    const struct {
        const char* title;
        exporting::RenderAngle angle;
    } presets[] = {{"Front", exporting::RenderAngle::front}, {"Side", exporting::RenderAngle::side},
                   {"Back", exporting::RenderAngle::back}, {"\u00be View", exporting::RenderAngle::threeQuarter}};
    for (const auto& preset : presets) {
        choose(stage(), QString::fromUtf8(preset.title));
        EXPECT_FALSE(state().spinning());
        EXPECT_FALSE(view->controller().isSpinning());
        const std::optional<QVector3D> direction = view->controller().viewDirection();
        ASSERT_TRUE(direction);
        // The camera sits on the preset's direction from the model's centre.
        EXPECT_NEAR(QVector3D::dotProduct(direction->normalized(), exporting::direction(preset.angle)), 1.0, 1e-3)
            << preset.title;
    }

    // Reset View raises the reload token and leaves the look alone.
    state().setMode(render::PreviewMode::gold);
    const int token = state().reloadToken();
    choose(stage(), "Reset View");
    EXPECT_EQ(state().reloadToken(), token + 1);
    EXPECT_EQ(state().mode(), render::PreviewMode::gold);

    // Look items reach the viewport.
    choose(stage(), "Material: Clay");
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::clay);
    std::unique_ptr<QMenu> clay(stage().buildMenu(nullptr));
    EXPECT_FALSE(item(*clay, "Material: Clay")->isEnabled());
    choose(stage(), "Show Wireframe");
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::wireframe);
    choose(stage(), "Hide Wireframe");
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::textured);
    render::ViewerLighting lit;
    lit.exposure = 1.5;
    lit.environment = render::ViewerEnvironment::sunset;
    state().setLighting(lit);
    state().setGroundShadow(true);
    state().setMode(render::PreviewMode::toon);
    const QMatrix4x4 camera = viewport().camera().transform();
    choose(stage(), "Reset Look");
    EXPECT_EQ(viewport().state().mode, render::PreviewMode::textured);
    EXPECT_EQ(viewport().state().lighting, render::ViewerLighting{});
    EXPECT_FALSE(viewport().state().groundShadow);
    EXPECT_EQ(viewport().camera().transform(), camera);

    // Copy Snapshot puts the viewer's picture on the clipboard.
    QApplication::clipboard()->clear();
    choose(stage(), "Copy Snapshot");
    const QImage snapshot = QApplication::clipboard()->image();
    ASSERT_FALSE(snapshot.isNull());
    EXPECT_EQ(snapshot.size(), viewport().size() * viewport().devicePixelRatio());

    // The export items open the export sheet on their tab and clear the request.
    QList<QDialog*> sheets;
    ui::viewSlots().exportSheet = [&sheets](app::AppModel&, QWidget* window) {
        auto* sheet = new QDialog(window);
        sheets.append(sheet);
        return sheet;
    };
    const std::pair<const char*, app::AppModel::ExportKind> exports[] = {
        {"Export Image\u2026", app::AppModel::ExportKind::image},
        {"Export Turntable Video\u2026", app::AppModel::ExportKind::video},
        {"Export 3D Model\u2026", app::AppModel::ExportKind::model},
    };
    for (const auto& [title, kind] : exports) {
        state().setFramingAspect(1.5);
        state().setPathEditing(true);
        state().setPathKeyframes({QMatrix4x4()});
        choose(stage(), QString::fromUtf8(title));
        EXPECT_EQ(view->exportKind(), kind) << title;
        EXPECT_FALSE(model->exportSheetRequest().has_value());
        ASSERT_TRUE(view->showExport());
        // Keys do nothing while the sheet is open.
        QTest::keyClick(view.get(), Qt::Key_S);
        EXPECT_FALSE(state().spinning());
        view->exportSheet()->reject();
        QApplication::processEvents();
        EXPECT_FALSE(state().framingAspect().has_value());
        EXPECT_FALSE(state().pathEditing());
        EXPECT_EQ(state().pathKeyframes().size(), 1u); // keyframes stay for the next export
    }
    EXPECT_EQ(sheets.size(), 3);

    // Show in Folder hands the job folder to the file manager; without one its folder opens.
    choose(stage(), "Show in Folder");
    EXPECT_TRUE(revealed(job.jobFolderPath));

    // Get Info raises the counter and the inspector shows Info, also when it already does.
    const int counter = model->showInfoRequest();
    choose(stage(), "Get Info");
    EXPECT_EQ(model->showInfoRequest(), counter + 1);
    EXPECT_EQ(view->inspector()->tab(), ui::ViewerInspector::Tab::info);
    choose(stage(), "Get Info");
    EXPECT_EQ(model->showInfoRequest(), counter + 2);
    EXPECT_EQ(view->inspector()->tab(), ui::ViewerInspector::Tab::info);
}

TEST_F(ResultContextMenu, CameraKeysAreBareAndStepAsideForTextAndCropMode)
{
    show(finishedJob());
    ASSERT_TRUE(waitForModel());
    view->activateWindow();
    QTest::keyClick(view.get(), Qt::Key_S);
    EXPECT_TRUE(state().spinning());
    QTest::keyClick(view.get(), Qt::Key_S);
    EXPECT_FALSE(state().spinning());
    QTest::keyClick(view.get(), Qt::Key_S);
    QTest::keyClick(view.get(), Qt::Key_1);
    EXPECT_FALSE(state().spinning());
    EXPECT_NEAR(QVector3D::dotProduct(view->controller().viewDirection()->normalized(),
                                      exporting::direction(exporting::RenderAngle::front)),
                1.0, 1e-3);
    const int token = state().reloadToken();
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ShiftModifier); // Shift+F acts as F
    EXPECT_EQ(state().reloadToken(), token + 1);
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier); // Ctrl+F is not ours
    EXPECT_EQ(state().reloadToken(), token + 1);

    // In crop mode the keys reach the rest of the window; the crop editor's fields type.
    view->cropSession().setActive(true);
    EXPECT_TRUE(model->cropModeActive());
    QTest::keyClick(view.get(), Qt::Key_S);
    EXPECT_FALSE(state().spinning());
    view->cropSession().setActive(false);
    EXPECT_FALSE(model->cropModeActive());

    // The job's record growing keeps the version shown, compare and the crop box; a new job on
    // the same screen leaves crop mode, starts on the Model stage and drops them, since they
    // name the previous job's files.
    const QString savedVersion = state().job().jobFolderPath + QStringLiteral("/versions/simplified.glb");
    const mesh::CropBox box{{0.1f, 0.0f, 0.0f}, {0.9f, 1.0f, 1.0f}};
    state().setPreviewOverride(savedVersion);
    state().setComparing(true);
    state().setCropBox(box);
    core::GenerationJob grown = state().job();
    grown.runtimeSeconds = 200;
    view->setJob(grown);
    EXPECT_EQ(state().previewOverride(), savedVersion);
    EXPECT_TRUE(state().comparing());
    EXPECT_EQ(state().cropBox(), box);
    view->cropSession().setActive(true);
    model->setFinishedStageView(app::AppModel::ProjectStage::model);
    view->setJob(finishedJob(QStringLiteral("job-20260314-093000-cd34")));
    EXPECT_FALSE(view->cropSession().isActive());
    EXPECT_FALSE(model->cropModeActive());
    EXPECT_FALSE(state().previewOverride());
    EXPECT_FALSE(state().comparing());
    EXPECT_FALSE(state().cropBox());
}

TEST_F(ResultContextMenu, ScreenshotsOfTheResultScreen)
{
    core::GenerationJob job = finishedJob();
    job.backendID = QStringLiteral("mock");
    model->history().add(job);
    show(job);
    ASSERT_TRUE(waitForModel());
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(400);
        EXPECT_TRUE(stage().mockBanner()->isVisible());
        EXPECT_TRUE(stage().summary()->text().startsWith(QStringLiteral("SIMULATED \u00b7 1.1k tris")));
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("result-screen"));
    });

    // The usage hint shows whole where the bar has room for it, and is dropped whole where not.
    QLabel* hint = stage().hint();
    ASSERT_NE(hint, nullptr);
    const int hintWidth = hint->fontMetrics().horizontalAdvance(hint->text());
    view->resize(1600, 760);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 5000));
    EXPECT_GE(hint->width(), hintWidth);
    sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("result-screen-wide"));
    view->resize(900, 720);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint->isVisible(); }, 5000));
}
