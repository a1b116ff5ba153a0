/*
 * Shows a finished job's model under a stack of overlays: comparison captions, framing guides,
 * camera path, crop tools and a bottom bar. The choices live in ResultState: user edits are
 * written there, and its connected signals run refresh(), which pushes the state into the layers
 * and ends in layoutOverlays(). A change of job also rebuilds the bottom bar and decodes the
 * source thumbnail on a worker thread. The layers are plain children of m_layers outside any
 * layout, so their geometry and stacking are set by hand.
 */
#include "ui/result/ModelStage.h"

#include "app/AppModel.h"
#include "app/system/FileReveal.h"
#include "export/RenderAngle.h"
#include "mesh/ModelVersions.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/inspector/ModelStagePlan.h"
#include "ui/inspector/OfflineProjectView.h"
#include "ui/inspector/ResultState.h"
#include "ui/result/ImageLoading.h"
#include "ui/result/MarqueeText.h"
#include "ui/result/ResultTexts.h"
#include "ui/result/SourceImagePopover.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"
#include "viewer/CameraPathOverlay.h"
#include "viewer/CompareView.h"
#include "viewer/CropBar.h"
#include "viewer/CropHandlesOverlay.h"
#include "viewer/CropSession.h"
#include "viewer/FramingGuidesOverlay.h"
#include "viewer/ModelPreviewController.h"
#include "viewer/ModelViewport.h"
#include "viewer/VideoScrubber.h"
#include "viewer/VideoScrubberOverlay.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui {

namespace {

// A capsule on a translucent panel fill (in place of a blurred material).
class Capsule : public QWidget {
public:
    Capsule(QWidget* parent, ThemeColor fill, double opacity) : QWidget(parent), m_fill(fill), m_opacity(opacity)
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::color(m_fill);
        // Replaces the alpha of the theme colour. Only the fill turns translucent; the labels on
        // the capsule keep their full strength.
        fill.setAlphaF(float(m_opacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }

private:
    ThemeColor m_fill;
    double m_opacity;
};

// The compare toggle: an icon and a title on a capsule.
class CapsuleButton : public QAbstractButton {
public:
    explicit CapsuleButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        repaintWithTheme(this);
    }
    void setSymbol(const QString& symbol) { m_symbol = symbol; updateGeometry(); update(); }
    QSize sizeHint() const override
    {
        // The font must be set up just as in paintEvent(), or the text is measured at another
        // width than it is drawn.
        QFont font = this->font();
        setTextSize(font, 11);
        font.setWeight(QFont::Medium);
        const QFontMetrics metrics(font);
        // 22 is the 11-point padding on both sides, and 18 is the 13-point icon with a 5-point
        // gap. The text therefore starts at 11 + 13 + 5 = 29, where paintEvent() draws it.
        return {metrics.horizontalAdvance(text()) + 22 + 18, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::color(ThemeColor::panelRaised);
        fill.setAlphaF(0.85f);
        painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
        painter.setBrush(fill);
        // The half-pixel inset centres the 1-pixel outline on whole pixels, so it stays sharp and
        // is not cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        QFont font = this->font();
        setTextSize(font, 11);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        Icons::icon(m_symbol, ThemeColor::ink).paint(&painter, QRect(11, (height() - 13) / 2, 13, 13));
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(rect().adjusted(29, 0, -11, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

// The 30-point source photo button: the thumbnail on a checkerboard, or a photo symbol.
class SourceThumbButton : public QAbstractButton {
public:
    explicit SourceThumbButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Show the source image"));
        setAccessibleName(QStringLiteral("Show source image"));
    }
    void setImage(std::optional<QImage> image) { m_image = std::move(image); update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCheckerPicture(painter, rect(), m_image ? &*m_image : nullptr,
                            {.radius = 6, .square = 4, .inset = 2, .outline = ThemeColor::hairlineStrong});
        // The symbol stands in until a decode arrives, and stays when there is no readable photo.
        // 8 + 14 + 8 centres it in the fixed 30-point side.
        if (!m_image)
            Icons::icon(QStringLiteral("photo"), ThemeColor::inkTertiary).paint(&painter, QRect(8, 8, 14, 14));
    }

private:
    std::optional<QImage> m_image;
};

// A small badge saying how the model carries its colour: a texture, a colour per vertex, or
// none.
QWidget* makeTextureBadge(const core::GenerationJob& job, QWidget* parent)
{
    // A texture wins over vertex colours, so a job with both reads "Textured". Missing mesh
    // statistics count as no texture, which leaves the choice to hasVertexColours().
    const bool textured = job.meshStats && job.meshStats->textureSize >= 1;
    const bool vertexColours = !textured && job.hasVertexColours();
    auto* badge = new Capsule(parent, ThemeColor::panelRaised, 0.9);
    badge->setObjectName(QStringLiteral("textureBadge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 4, 9, 4);
    row->setSpacing(4);
    const QString icon = textured ? QStringLiteral("photo") : vertexColours ? QStringLiteral("paintpalette.fill") : QStringLiteral("cube");
    row->addWidget(iconLabel(icon, ThemeColor::inkSecondary, 11, badge));
    const QString text = textured ? QStringLiteral("Textured") : vertexColours ? QStringLiteral("Vertex colours") : QStringLiteral("Geometry only");
    row->addWidget(themedLabel(text, 10, ThemeColor::inkSecondary, QFont::Medium, badge));
    return badge;
}

} // namespace

// Creates the permanent layers once and leaves showing, filling and placing them to refresh(). The
// comparison view and the video scrubber are made there on demand. The controller and the state,
// crop session and model in the context are used for as long as the stage exists, so they must
// outlive it.
ModelStage::ModelStage(InspectorContext context, viewer::ModelPreviewController& controller, Actions actions,
                       QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_controller(controller), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("modelStage"));
    setMinimumSize(240, 200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_layers = new QWidget(this);
    column->addWidget(m_layers, 1);

    m_viewport = new viewer::ModelViewport(m_layers);
    m_controller.setView(m_viewport);

    m_missing = new QWidget(m_layers);
    m_missing->setObjectName(QStringLiteral("missingArtifact"));
    auto* missing = new QVBoxLayout(m_missing);
    missing->setAlignment(Qt::AlignCenter);
    missing->setSpacing(10);
    auto* driveIcon = iconLabel(QStringLiteral("externaldrive.badge.xmark"), ThemeColor::inkTertiary, 30, m_missing);
    driveIcon->setAlignment(Qt::AlignCenter);
    missing->addWidget(driveIcon);
    QLabel* missingTitle = themedLabel(QStringLiteral("Model file unavailable"), 14, ThemeColor::ink, QFont::DemiBold, m_missing);
    missingTitle->setAlignment(Qt::AlignCenter);
    missing->addWidget(missingTitle);
    m_missingText = themedLabel({}, 12, ThemeColor::inkSecondary, QFont::Normal, m_missing);
    m_missingText->setAlignment(Qt::AlignCenter);
    m_missingText->setWordWrap(true);
    m_missingText->setMaximumWidth(380);
    missing->addWidget(m_missingText, 0, Qt::AlignHCenter);

    m_compareLabels = new QWidget(m_layers);
    // The labels lie across the full width of the model, so without this they would take drags
    // meant for the view beneath them.
    m_compareLabels->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* labels = new QHBoxLayout(m_compareLabels);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(0);
    // The equal stretch centres each label over its half of the comparison. The left caption is
    // fixed; the right one is kept in m_versionLabel for refresh() to fill.
    for (int i = 0; i < 2; ++i) {
        auto* capsule = new Capsule(m_compareLabels, ThemeColor::panelRaised, 0.85);
        auto* capsuleRow = new QHBoxLayout(capsule);
        capsuleRow->setContentsMargins(11, 5, 11, 5);
        QLabel* text = themedLabel(i == 0 ? QStringLiteral("Original") : QString(), 11, ThemeColor::ink, QFont::Medium, capsule);
        capsuleRow->addWidget(text);
        if (i == 1)
            m_versionLabel = text;
        labels->addWidget(capsule, 1, Qt::AlignHCenter);
    }

    auto* toggle = new CapsuleButton(m_layers);
    m_compareToggle = toggle;
    // Only the state is switched here; the caption and the icon follow when comparingChanged runs
    // refresh().
    connect(toggle, &QAbstractButton::clicked, this, [this] { m_context.state.setComparing(!m_context.state.comparing()); });

    m_banner = new Capsule(m_layers, ThemeColor::warning, 0.12);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(10, 5, 10, 5);
    banner->setSpacing(5);
    auto* warning = iconLabel(QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::warning, 12, m_banner);
    banner->addWidget(warning);
    banner->addWidget(themedLabel(QStringLiteral("Simulated placeholder, not a real generation. Generate again to make a real model."),
                                  11, ThemeColor::warning, QFont::Medium, m_banner));

    m_guides = new viewer::FramingGuidesOverlay(m_layers);
    m_guides->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pathOverlay = new viewer::CameraPathOverlay(&m_controller, m_layers);
    connect(m_pathOverlay, &viewer::CameraPathOverlay::keyframesEdited, this,
            [this](const viewer::Keyframes& keyframes) { m_context.state.setPathKeyframes(keyframes); });
    connect(m_pathOverlay, &viewer::CameraPathOverlay::selectedChanged, this,
            [this](std::optional<int> selected) { m_context.state.setSelectedKeypoint(selected); });

    m_cropHandles = new viewer::CropHandlesOverlay(&m_context.crop, &m_controller, m_layers);
    // The handles and the crop bar both write the box to the state. refresh(), connected to
    // cropBoxChanged, hands the box back to both, which keeps the two in step.
    connect(m_cropHandles, &viewer::CropHandlesOverlay::boxEdited, this,
            [this](const mesh::CropBox& box) { m_context.state.setCropBox(box); });
    m_cropBar = new viewer::CropBar(&m_context.crop, m_layers);
    connect(m_cropBar, &viewer::CropBar::boxEdited, this, [this](const mesh::CropBox& box) { m_context.state.setCropBox(box); });
    // Reset puts the full box into the state and leaves the session active, while Cancel ends the
    // session.
    connect(m_cropBar, &viewer::CropBar::resetRequested, this, [this] { m_context.state.setCropBox(mesh::CropBox::full()); });
    connect(m_cropBar, &viewer::CropBar::cancelRequested, this, [this] { m_context.crop.setActive(false); });
    connect(m_cropBar, &viewer::CropBar::cropRequested, this, &ModelStage::runCrop);

    m_bottomBar = new QWidget(m_layers);
    m_bottomBar->setObjectName(QStringLiteral("modelStageBottomBar"));
    rebuildBottomBar();

    ResultState& state = m_context.state;
    // The braced list deduces one type, so the signals in it must share a signature; one with
    // other parameters needs a connect of its own.
    for (auto signal : {&ResultState::lookChanged, &ResultState::overlaysChanged, &ResultState::previewOverrideChanged,
                        &ResultState::comparingChanged, &ResultState::cropBoxChanged, &ResultState::reloadTokenChanged})
        connect(&state, signal, this, &ModelStage::refresh);
    // The triangle and byte counts belong to the version on show. refresh() does not touch the
    // summary text, so a new choice needs this second slot.
    connect(&state, &ResultState::previewOverrideChanged, this, &ModelStage::refreshSummary);
    // The rebuild gives the new button the previous job's m_thumbnail. loadSourceThumbnail()
    // clears it before control returns to the event loop, so the old photo is not painted for the
    // new job. refresh() comes last, to place the finished row.
    connect(&state, &ResultState::jobChanged, this, [this] {
        rebuildBottomBar();
        loadSourceThumbnail();
        refresh();
    });
    connect(&m_context.crop, &viewer::CropSession::isActiveChanged, this, &ModelStage::refresh);
    // The dark flag and the accent are passed to the layers as plain values, so a theme change has
    // to push them again.
    connect(&Theme::instance(), &Theme::changed, this, &ModelStage::refresh);
    loadSourceThumbnail();
    refresh();
}

ModelStage::~ModelStage()
{
    if (m_popover)
        m_popover->close();
}

// Empties the bar and fills it from the current job. Which widgets it holds depends on the job, so
// a new job gets a new row instead of an updated one.
void ModelStage::rebuildBottomBar()
{
    // A widget takes a new layout only when it has none. Deleting the layout leaves its widgets
    // alive, so the loop below removes them.
    delete m_bottomBar->layout();
    for (QWidget* child : m_bottomBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // The new job may get neither a button nor a badge, so these pointers must not keep the
    // deleted widgets. m_summary and m_hint need no reset, as both are assigned again below in
    // every case.
    m_sourceButton = nullptr;
    m_badge = nullptr;
    const core::GenerationJob& job = m_context.state.job();
    const bool imported = job.imported.value_or(false);
    auto* row = new QHBoxLayout(m_bottomBar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // An imported job gets no button, and neither does one without inputImagePath, even if
    // loadSourceThumbnail() finds a preparedImagePath for it.
    if (!imported && job.inputImagePath) {
        auto* button = new SourceThumbButton(m_bottomBar);
        button->setImage(m_thumbnail);
        m_sourceButton = button;
        connect(button, &QAbstractButton::clicked, this, &ModelStage::openSourcePopover);
        row->addWidget(button);
    }
    auto* capsule = new Capsule(m_bottomBar, ThemeColor::panelRaised, 0.9);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(10, 5, 10, 5);
    // The line starts empty with the widest limit; refreshSummary() fills it at once and
    // layoutOverlays() narrows it to the room on the row.
    m_summary = new MarqueeText(QString(), 640, 10, ThemeColor::inkTertiary, capsule);
    refreshSummary();
    capsuleRow->addWidget(m_summary);
    row->addWidget(capsule);
    if (!imported && job.generatorID) {
        m_badge = makeTextureBadge(job, m_bottomBar);
        row->addWidget(m_badge);
    }
    m_hint = themedLabel(QStringLiteral("drag to rotate \u00b7 scroll to zoom"), 9.5, ThemeColor::inkTertiary, QFont::Normal,
                         m_bottomBar);
    QFont mono = m_hint->font();
    mono.setFamily(QStringLiteral("monospace"));
    m_hint->setFont(mono);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The hint takes the room left on the bar (the stretch's, so it is not squeezed to nothing
    // beside one) and never asks for more; the layout drops it whole where it does not fit.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_hint, 1);
}

void ModelStage::refreshSummary()
{
    if (!m_summary)
        return;
    const ResultState& state = m_context.state;
    std::optional<std::int64_t> triangles;
    std::optional<std::int64_t> bytes;
    // With no override, or one that matches no listed version, both counts stay empty and
    // metadataText() has only the job to go by.
    if (const std::optional<QString> version = state.previewOverride()) {
        // Both sides are cleaned before the comparison, so "a//b" and "a/b" count as the same
        // file.
        const QString wanted = QDir::cleanPath(*version);
        for (const mesh::ModelVersion& candidate : mesh::ModelVersions::list(state.job())) {
            if (QDir::cleanPath(candidate.url) == wanted) {
                triangles = candidate.triangles;
                bytes = candidate.bytes;
                break;
            }
        }
    }
    m_summary->setText(ResultTexts::metadataText(state.job(), triangles, bytes));
}

void ModelStage::loadSourceThumbnail()
{
    // Each call outdates the decodes started before it. If job A's load has number 1 and job B's
    // number 2, A's result finds 2 in the member and is dropped, even when it finishes last. The
    // step comes before the early return below, so a job without a photo also discards an older
    // load.
    const int generation = ++m_thumbnailGeneration;
    m_thumbnail.reset();
    // The cast yields null for a null m_sourceButton as well, so a bar without the button needs no
    // test of its own.
    if (auto* button = dynamic_cast<SourceThumbButton*>(m_sourceButton))
        button->setImage(std::nullopt);
    const core::GenerationJob& job = m_context.state.job();
    // The input photo is preferred; the prepared image serves only when the job has no input path.
    const std::optional<QString> source = job.inputImagePath ? job.inputImagePath : job.preparedImagePath;
    if (!source)
        return;
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // The deletion waits for the event loop, so the watcher can still be read below and is not
        // destroyed inside its own signal. As a child of the stage it also goes away with the
        // stage, and the callback with it.
        watcher->deleteLater();
        if (generation != m_thumbnailGeneration)
            return; // a newer job's thumbnail is on its way
        m_thumbnail = watcher->result();
        if (auto* button = dynamic_cast<SourceThumbButton*>(m_sourceButton))
            button->setImage(m_thumbnail);
    });
    // The future is set after the connection, so a decode that ends at once is not missed. The
    // path is copied into the task because the local is gone when the worker runs. 96 pixels cover
    // the 30-point button up to a display scale of 3.2.
    watcher->setFuture(QtConcurrent::run([path = *source] { return loadScaledImage(path, 96); }));
}

void ModelStage::openSourcePopover()
{
    // A popover that is still open is closed first, so repeated clicks replace it instead of
    // piling up.
    if (m_popover)
        m_popover->close();
    auto* popover = new SourceImagePopover(m_context.state.job(), this);
    m_popover = popover;
    // Without a source button the popover is anchored near the stage's lower left corner.
    const QPoint anchor = m_sourceButton ? m_sourceButton->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(12, height() - 12));
    popover->adjustSize();
    // Places the popover above the anchor with a gap of 8. For a height of 300 and a button at y =
    // 700, the top lands at 392 and the bottom at 692.
    popover->move(anchor - QPoint(0, popover->sizeHint().height() + 8));
    popover->show();
}

// Fills a new ViewportState each time, so an option that is no longer set returns to its default
// instead of keeping an earlier value.
void ModelStage::applyViewportState()
{
    const ResultState& state = m_context.state;
    viewer::ViewportState viewportState;
    viewportState.modelPath = state.shownPath().value_or(QString());
    viewportState.mode = state.mode();
    viewportState.lighting = state.lighting();
    viewportState.groundShadow = state.groundShadow();
    // The image preview's background wins over the video's. A transparent scrub sets no background
    // at all.
    if (const std::optional<QColor>& background = state.imagePreviewBackground()) {
        viewportState.previewBackground = scene::Color{float(background->redF()), float(background->greenF()),
                                                       float(background->blueF()), 1.0f};
    } else if (const std::optional<viewer::VideoScrubState>& scrub = state.videoScrub(); scrub && !scrub->isTransparent) {
        viewportState.previewBackground = scrub->background;
    }
    // Tested apart from the background, because the video's lighting applies even when its
    // background is transparent or overruled.
    if (const std::optional<viewer::VideoScrubState>& scrub = state.videoScrub())
        viewportState.previewLightingScale = scrub->lightingIntensity;
    viewportState.cropBox = state.cropBox();
    viewportState.reloadToken = state.reloadToken();
    viewportState.dark = Theme::instance().isDark();
    m_viewport->setState(viewportState);
}

// Recomputes the layers from the whole state instead of tracking what changed, so one slot can
// serve many signals. Of the comparison, the single viewport and the "unavailable" notice, exactly
// one is meant to be visible after each run.
void ModelStage::refresh()
{
    const ResultState& state = m_context.state;
    const core::GenerationJob& job = state.job();
    const std::optional<QString> original = job.displayModelURL();
    const std::optional<QString> shown = state.shownPath();
    // The comparing flag alone is not enough: without an override or an original model one half
    // would have nothing to show, so the single view stays.
    const bool compare = state.comparing() && state.previewOverride() && original;

    if (compare) {
        if (!m_compare) {
            m_compare = new viewer::CompareView(m_layers);
            // The view is made on the first comparison and then only hidden, for reuse. A child
            // created this late starts on top of its siblings, so it is lowered beneath the
            // overlays.
            m_compare->lower();
        }
        m_compare->setModels(*original, *state.previewOverride());
        m_compare->setDark(Theme::instance().isDark());
        m_compare->show();
        m_versionLabel->setText(ResultTexts::versionLabel(*state.previewOverride()));
    } else if (m_compare) {
        m_compare->hide();
    }
    m_compareLabels->setVisible(compare);
    m_viewport->setVisible(!compare && shown.has_value());
    m_missing->setVisible(!compare && !shown);
    if (!shown) {
        m_missingText->setText(QStringLiteral("Reconnect \u201c") + OfflineProjectView::volumeName(m_context.model)
                               + QStringLiteral("\u201d to preview this generation."));
    }
    // Runs during a comparison too, so the hidden viewport already has the current state when the
    // single view returns.
    applyViewportState();

    // The cast holds because the constructor assigns m_compareToggle from a CapsuleButton and
    // nothing here replaces it.
    auto* toggle = static_cast<CapsuleButton*>(m_compareToggle);
    toggle->setVisible(state.previewOverride().has_value());
    toggle->setText(state.comparing() ? QStringLiteral("Exit compare") : QStringLiteral("Compare with original"));
    toggle->setSymbol(state.comparing() ? QStringLiteral("xmark.circle.fill") : QStringLiteral("rectangle.split.2x1"));
    toggle->setToolTip(state.comparing() ? QStringLiteral("Back to the single view")
                                         : QStringLiteral("Show the original and this version side by side. One drag rotates both."));
    m_banner->setVisible(ResultTexts::isMock(job));

    // The state's own framing aspect comes first and the video's is the fallback. With neither,
    // the guides are hidden.
    std::optional<double> guideAspect = state.framingAspect();
    if (!guideAspect && state.videoScrub())
        guideAspect = state.videoScrub()->aspect;
    m_guides->setVisible(guideAspect.has_value());
    if (guideAspect)
        m_guides->setAspect(*guideAspect);
    m_pathOverlay->setVisible(state.pathEditing());
    m_pathOverlay->setKeyframes(state.pathKeyframes());
    m_pathOverlay->setSelected(state.selectedKeypoint());

    // The crop tools need an active session, a box to edit and the single view. Starting a
    // comparison hides them without ending the session.
    const bool cropping = m_context.crop.isActive() && state.cropBox() && !state.comparing();
    m_cropHandles->setVisible(cropping);
    m_cropBar->setVisible(cropping);
    m_cropHandles->setBox(state.cropBox());
    m_cropBar->setBox(state.cropBox());
    m_cropHandles->setAccent(Theme::color(ThemeColor::accent));
    // The crop bar uses the same lower edge, so the bottom bar makes way for it, as it does while
    // a video is being scrubbed.
    m_bottomBar->setVisible(!cropping && !state.videoScrub());

    // The scrubber and its overlay live as long as the state holds a scrub: the first one creates
    // the pair, later ones update it, and its absence removes it.
    if (state.videoScrub() && !m_scrubber) {
        m_scrubber = new viewer::VideoScrubber(*state.videoScrub(), &m_controller,
                                               [](const viewer::VideoScrubState&) { return std::vector<QImage>{}; }, this);
        m_scrubberOverlay = new viewer::VideoScrubberOverlay(m_scrubber, this);
        // The overlay joins the outer column below m_layers, so it takes its room beneath the
        // model area instead of covering it.
        layout()->addWidget(m_scrubberOverlay);
        m_scrubber->appear();
    } else if (state.videoScrub() && m_scrubber) {
        m_scrubber->setState(*state.videoScrub());
    } else if (!state.videoScrub() && m_scrubber) {
        m_scrubber->disappear();
        // disappear() has run while both objects existed, and the overlay goes before the scrubber
        // it was built on. Clearing the pointers afterwards lets the next scrub create a new pair.
        delete m_scrubberOverlay;
        delete m_scrubber;
        m_scrubber = nullptr;
        m_scrubberOverlay = nullptr;
    }
    // Comes last, because captions, visibility and the column's contents may have changed above.
    layoutOverlays();
}

// Places the layers for the current size of m_layers and restores their stacking. On the bottom
// bar the order counts: the summary gets its limit first, and the hint is then judged by the room
// that remains.
void ModelStage::layoutOverlays()
{
    const QRect area = m_layers->rect();
    m_viewport->setGeometry(area);
    if (m_compare)
        m_compare->setGeometry(area);
    m_missing->setGeometry(area);
    m_guides->setGeometry(area.adjusted(20, 20, -20, -20));
    m_pathOverlay->setGeometry(area);
    m_cropHandles->setGeometry(area);
    // The test needs the width of the unstacked bar. Measured while stacked, a narrower hint could
    // switch the bar back and forth between passes. In a 500-point area the limit is 476, so a row
    // of 480 is stacked.
    m_cropBar->setStacked(false);
    m_cropBar->setStacked(m_cropBar->sizeHint().width() > area.width() - 24);
    // Read again, since stacking changes the size; the intersection below keeps the bar inside an
    // area smaller than itself.
    const QSize barSize = m_cropBar->sizeHint();
    m_cropBar->setGeometry(QRect(QPoint((area.width() - barSize.width()) / 2, area.height() - 18 - barSize.height()), barSize)
                               .intersected(area));
    const int labelsHeight = m_compareLabels->sizeHint().height();
    // A top of 56 leaves 42 points for the toggle and the banner, which both start at 14.
    m_compareLabels->setGeometry(0, 56, area.width(), labelsHeight);
    const QSize toggleSize = m_compareToggle->sizeHint();
    m_compareToggle->setGeometry(area.width() - 14 - toggleSize.width(), 14, toggleSize.width(), toggleSize.height());
    const QSize bannerSize = m_banner->sizeHint();
    m_banner->setGeometry((area.width() - bannerSize.width()) / 2, 14, std::min(bannerSize.width(), area.width()),
                          bannerSize.height());
    // The line under the model is as wide as the row leaves it (640 at most): wider text
    // slides through it rather than being cut where the row ends.
    if (m_summary) {
        // What the row needs apart from the summary: margins, gaps, capsule padding, button and
        // badge. With 180 points of these, a 700-point area gives the text 520, and a 1000-point
        // area would give 820 but is held at 640. The lower bound of 40 keeps the limit positive
        // on a crowded row.
        const int others = m_bottomBar->layout()->sizeHint().width() - m_summary->sizeHint().width();
        m_summary->setMaxWidth(std::clamp(area.width() - others, 40, 640));
    }
    const int barHeight = m_bottomBar->sizeHint().height();
    m_bottomBar->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    // The usage hint goes first when the row runs out of room.
    if (m_hint) {
        // The layout counts the hint as 0 wide because of its Ignored policy, so its own width has
        // to be added here.
        const int needed = m_bottomBar->layout()->sizeHint().width() + m_hint->sizeHint().width();
        m_hint->setVisible(needed <= area.width());
    }
    // Each raise() puts a layer above those before it, so later entries end on top. The crop bar
    // must follow the crop handles, which span the whole area and would otherwise cover its
    // buttons. The viewport, the comparison and the notice are not listed and stay beneath.
    for (QWidget* layer : {static_cast<QWidget*>(m_guides), static_cast<QWidget*>(m_pathOverlay),
                           static_cast<QWidget*>(m_cropHandles), static_cast<QWidget*>(m_compareLabels), m_banner,
                           static_cast<QWidget*>(m_compareToggle), static_cast<QWidget*>(m_cropBar), m_bottomBar})
        layer->raise();
}

void ModelStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column layout has already resized m_layers when this event arrives, so the overlays are
    // measured against the new area.
    layoutOverlays();
}

void ModelStage::runCrop()
{
    const ResultState& state = m_context.state;
    // The callbacks hold a guarded pointer instead of the stage, so they still work after the
    // stage is gone and do nothing once the state is.
    QPointer<ResultState> target(&m_context.state);
    viewer::CropSession::Target outcome;
    outcome.setDisplayedVersion = [target](const QString& jobId, std::optional<QString> version) {
        // The state may show another job by the time the session reports back. Comparing the ids
        // keeps one job's cropped version from being displayed for another.
        if (target && target->job().id == jobId)
            target->setPreviewOverride(version);
    };
    outcome.setCropBox = [target](const QString& jobId, mesh::CropBox box) {
        if (target && target->job().id == jobId)
            target->setCropBox(box);
    };
    // With no box in the state, the session is given the full one.
    m_context.crop.run(state.job(), state.shownPath(), state.cropBox().value_or(mesh::CropBox::full()), outcome);
}

// Builds the menu from the state of this moment. Titles and enabled entries are not updated
// afterwards, so each opening needs a new menu; popupMenu() makes one and has it deleted on close.
QMenu* ModelStage::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("viewerMenu"));
    ResultState& state = m_context.state;
    const auto add = [menu](const QString& title, const QKeySequence& keys, auto&& action) {
        QAction* item = menu->addAction(literalText(title));
        if (!keys.isEmpty()) {
            item->setShortcut(keys);
            // Some styles leave shortcuts out of context menus unless an action asks for them.
            item->setShortcutVisibleInContextMenu(true);
        }
        // With the menu as context object, the connection ends when the menu is deleted.
        QObject::connect(item, &QAction::triggered, menu, action);
        return item;
    };
    add(QStringLiteral("Reset View"), QKeySequence(Qt::Key_F), [this] { m_actions.resetView(); });
    const std::pair<QString, exporting::RenderAngle> presets[] = {
        {QStringLiteral("Front"), exporting::RenderAngle::front},
        {QStringLiteral("Side"), exporting::RenderAngle::side},
        {QStringLiteral("Back"), exporting::RenderAngle::back},
        {QStringLiteral("\u00be View"), exporting::RenderAngle::threeQuarter},
    };
    int key = Qt::Key_1;
    // The key codes of the digits are consecutive, so the table order gives 1 to Front, 2 to Side,
    // 3 to Back and 4 to the three-quarter view.
    for (const auto& [title, angle] : presets)
        add(title, QKeySequence(key++), [this, angle] { m_actions.aim(exporting::direction(angle)); });
    add(state.spinning() ? QStringLiteral("Stop Spinning") : QStringLiteral("Spin"), QKeySequence(Qt::Key_S),
        [this] { m_actions.toggleSpin(); });
    menu->addSeparator();
    QAction* clay = add(QStringLiteral("Material: Clay"), {}, [this] { m_context.state.setMode(render::PreviewMode::clay); });
    clay->setEnabled(state.mode() != render::PreviewMode::clay);
    const bool wire = state.mode() == render::PreviewMode::wireframe;
    // The mode is captured as it was when the title was chosen, so the action does what the entry
    // says. Hiding the wireframe leads to the textured mode, even if clay was on before it.
    add(wire ? QStringLiteral("Hide Wireframe") : QStringLiteral("Show Wireframe"), {}, [this, wire] {
        m_context.state.setMode(wire ? render::PreviewMode::textured : render::PreviewMode::wireframe);
    });
    add(QStringLiteral("Reset Look"), {}, [this] { m_context.state.resetLook(); });
    menu->addSeparator();
    add(QStringLiteral("Copy Snapshot"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copySnapshot(); });
    // Capturing this reference by reference binds the lambdas to the model itself, not to a local,
    // so they stay valid after the function returns.
    app::AppModel& model = m_context.model;
    add(QStringLiteral("Export Image\u2026"), {}, [&model] { model.setExportSheetRequest(app::AppModel::ExportKind::image); });
    add(QStringLiteral("Export Turntable Video\u2026"), {},
        [&model] { model.setExportSheetRequest(app::AppModel::ExportKind::video); });
    add(QStringLiteral("Export 3D Model\u2026"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [&model] { model.setExportSheetRequest(app::AppModel::ExportKind::model); });
    menu->addSeparator();
    add(QStringLiteral("Show in Folder"), {}, [this] { m_context.services.reveal->reveal({m_context.state.job().jobFolderPath}); });
    // The request is a counter: adding one makes a repeated request a new value too.
    add(QStringLiteral("Get Info"), QKeySequence(Qt::CTRL | Qt::Key_I),
        [&model] { model.setShowInfoRequest(model.showInfoRequest() + 1); });
    return menu;
}

QMenu* ModelStage::popupMenu(const QPoint& globalPosition)
{
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once while the menu is still open, so the menu has to delete itself on
    // closing. The returned pointer is good only until then.
    menu->popup(globalPosition);
    return menu;
}

void ModelStage::contextMenuEvent(QContextMenuEvent* event)
{
    popupMenu(event->globalPos());
    // Accepting the event keeps it from travelling on to the parent widgets.
    event->accept();
}

void ModelStage::copySnapshot()
{
    if (!m_viewport->isVisible())
        return; // no single viewer on screen: the clipboard stays as it is
    // The overlays are separate widgets above the viewport, so they are not part of the copied
    // picture.
    const QImage picture = m_viewport->grabFramebuffer();
    // A failed grab also leaves the clipboard untouched.
    if (picture.isNull())
        return;
    QApplication::clipboard()->setImage(picture);
}

} // namespace sculptory::ui

#include "moc_ModelStage.cpp"
