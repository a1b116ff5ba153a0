// Model rows over a real application model: badges, status lines, the texture icon, the
// showcase turntable or placeholder card, clicks whatever the availability, and redraws on a
// territory answer.

#include "app/AppModelTestSupport.h"

#include "core/AppSettings.h"
#include "storage/ModelManifest.h"
#include "support/ViewTestSupport.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/ModelRow.h"
#include "ui/settings/showcase/ModelShowcaseTurntable.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

using namespace ui::settings;
using storage::ModelManifest;

TEST(ModelRowTexts, NamesSizesAndTexture)
{
    EXPECT_EQ(shortName("Name (variant)"), "Name");
    EXPECT_EQ(shortName(" \tTRELLIS.2 \t(4B)"), "TRELLIS.2");
    EXPECT_EQ(shortName("  Plain  "), "  Plain  ") << "a name without \"(\" is used as stored";
    using app::ModelAvailability;
    EXPECT_EQ(sizeSuffixed("Not downloaded", ModelAvailability::notDownloaded(), 8), "Not downloaded \u00B7 about 8 GB on disk");
    EXPECT_EQ(sizeSuffixed("Not downloaded", ModelAvailability::notDownloaded(), 0), "Not downloaded");
    EXPECT_EQ(sizeSuffixed("Coming soon", ModelAvailability::comingSoon(), 8), "Coming soon");
    EXPECT_EQ(textureState(core::EngineKind::step1X), TextureState::geometryOnly);
    EXPECT_EQ(textureState(core::EngineKind::hi3DGen), TextureState::geometryOnly);
    EXPECT_EQ(textureState(core::EngineKind::pixal3D), TextureState::geometryOnly);
    EXPECT_EQ(textureState(core::EngineKind::lato2), TextureState::geometryOnly);
    EXPECT_EQ(textureState(core::EngineKind::trellis2MLX), TextureState::textured);
    EXPECT_EQ(textureState(core::EngineKind::sf3d), TextureState::textured);
}

class ModelRowTest : public AppModelTest {
protected:
    ~ModelRowTest() override { useAppearance(false); }

    ModelRow* row(app::AppModel& model, const QString& id, ModelRow::Options options = {})
    {
        auto* made = new ModelRow(model, *ModelManifest::row(id), options, &m_list);
        m_list.layout()->addWidget(made);
        return made;
    }

    QWidget m_list;
};

// Withheld by its licence until the territory is confirmed (on a computer it can run on); the
// row follows the answer at once.
TEST_F(ModelRowTest, ALicenceWithheldWhereTheUserIsFollowsTheTerritoryAnswer)
{
    configureWorkspace();
    packSupply.device = engines::ComputeDevice::cuda; // TripoSG runs on CUDA only
    app::AppModel& model = makeModel();
    new QVBoxLayout(&m_list);
    ModelRow* triposg = row(model, "vast-triposg");
    EXPECT_EQ(triposg->availability().kind(), app::ModelAvailability::Kind::restrictedHere);
    EXPECT_TRUE(triposg->statusText().startsWith("Not available where you are.")) << triposg->statusText().toStdString();
    model.settings().setTerritoriesConfirmedOutside({"hunyuanFlashVDM"});
    EXPECT_NE(triposg->availability().kind(), app::ModelAvailability::Kind::restrictedHere);
    EXPECT_FALSE(triposg->statusText().startsWith("Not available where you are."));
}

TEST_F(ModelRowTest, BadgesStatusAndClicks)
{
    configureWorkspace();
    // TripoSR's pack is published, so everything it needs can be fetched: it is "not downloaded".
    publishPack(core::EngineKind::tripoSR, archiveEntries(packFiles()));
    app::AppModel& model = makeModel();
    new QVBoxLayout(&m_list);
    m_list.layout()->setSpacing(0);
    m_list.layout()->setContentsMargins(0, 0, 0, 0);
    m_list.setFixedWidth(380);

    ModelRow* trellis = row(model, "microsoft-trellis2-4b", {.selected = true, .showsDefaultBadge = true});
    ModelRow* step = row(model, "stepfun-step1x-3d");
    ModelRow* scan = row(model, "apple-object-capture");
    ModelRow* triposg = row(model, "vast-triposg", {.showsExample = true});
    ModelRow* plain = row(model, "stability-sf3d", {.selected = true});
    ModelRow* zovi = row(model, "lato2", {.showsExample = true});
    ModelRow* notChosen = row(model, "stability-triposr", {.showsDefaultBadge = true});
    static_cast<QVBoxLayout*>(m_list.layout())->addStretch(1);
    m_list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));

    EXPECT_TRUE(trellis->findChild<QLabel*>("defaultBadge"));
    EXPECT_FALSE(trellis->findChild<QLabel*>("alphaBadge"));
    EXPECT_FALSE(plain->findChild<QLabel*>("defaultBadge")) << "selected without the flag";
    EXPECT_FALSE(notChosen->findChild<QLabel*>("defaultBadge")) << "the flag without being selected";
    EXPECT_TRUE(step->findChild<QLabel*>("alphaBadge"));
    EXPECT_FALSE(scan->findChild<QLabel*>("alphaBadge"));
    EXPECT_EQ(step->findChild<QLabel*>("textureIcon")->accessibleName(), "Geometry only");
    EXPECT_EQ(trellis->findChild<QLabel*>("textureIcon")->accessibleName(), "Textured");

    const ModelManifest triposrRow = *ModelManifest::row("stability-triposr");
    EXPECT_EQ(notChosen->availability(), app::ModelAvailability::notDownloaded());
    EXPECT_EQ(notChosen->statusText(), QStringLiteral("Not downloaded \u00B7 about %1 GB on disk")
                                           .arg(QString::asprintf("%.0f", triposrRow.approxSizeGB)));
    EXPECT_FALSE(notChosen->findChild<QProgressBar*>("progress")->isVisibleTo(notChosen));
    // Step1X-3D runs on CUDA only: on this computer, without an NVIDIA GPU, that is its reason.
    EXPECT_EQ(step->availability(),
              app::ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have."));
    EXPECT_EQ(scan->availability().kind(), app::ModelAvailability::Kind::unsupported);
    EXPECT_TRUE(trellis->findChild<QAbstractButton*>("row")->accessibleName().endsWith(", selected"));
    // Examples play in the row's turntable; an engine without any shows the placeholder card.
    auto* turntable = triposg->findChild<ui::showcase::ModelShowcaseTurntable*>("exampleTurntable");
    ASSERT_TRUE(turntable);
    EXPECT_FALSE(triposg->findChild<QWidget*>("examplePlaceholder"));
    EXPECT_EQ(turntable->examples(), ui::showcase::ShowcaseExample::examples("vast-triposg"));
    EXPECT_EQ(turntable->viewport()->height(), 118);
    EXPECT_LE(turntable->width(), 320);
    EXPECT_TRUE(zovi->findChild<QWidget*>("examplePlaceholder"));
    EXPECT_FALSE(zovi->findChild<QWidget*>("exampleTurntable"));

    // TripoSG runs on CUDA only: here that reason comes before its licence's territory question.
    EXPECT_EQ(triposg->availability(),
              app::ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have."));
    // The turn is drawn on first use; the picture shows it playing.
    const std::optional<ui::showcase::ShowcaseExample> shown = turntable->current();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui::showcase::ShowcaseImageCache::shared().isSettled(*shown, turntable->pictureSide()); }, 180'000));
    inBothAppearances([&](bool) { saveViewScreenshot(m_list, "settings", "model-rows"); });

    // A row that cannot be used still takes its click.
    int taps = 0;
    QObject::connect(scan, &ModelRow::tapped, [&] { ++taps; });
    QTest::mouseClick(scan->findChild<QAbstractButton*>("row"), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(ModelRowTest, ATrailingViewReplacesTheCheckmark)
{
    configureWorkspace();
    app::AppModel& model = makeModel();
    new QVBoxLayout(&m_list);
    auto* trailing = new QLabel("Get");
    ModelRow* made = row(model, "stability-sf3d", {.selected = true, .trailing = trailing});
    EXPECT_FALSE(made->findChild<QLabel*>("checkmark"));
    EXPECT_EQ(trailing->parentWidget()->parentWidget(), made);
    ModelRow* unselected = row(model, "stability-triposr");
    ASSERT_TRUE(unselected->findChild<QLabel*>("checkmark"));
    EXPECT_TRUE(unselected->findChild<QLabel*>("checkmark")->pixmap().isNull()) << "kept in place, not drawn";
}

} // namespace
} // namespace sculptory::testing
