/*
 * Builds the screen shown during a generation run and keeps it in step with the coordinator, which
 * holds the run's state. Most coordinator signals set a pending flag and start a short timer,
 * after which refresh() rereads the state and updates the widgets. Pictures take a second path:
 * they are decoded on a worker thread, checked against a serial number so that late results are
 * dropped, and then shown through refreshViewport(). Both build functions must run before the
 * first load or refresh, because those write to the widgets without null checks.
 */
#include "ui/generate/ProgressStageView.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/ImageIOUtils.h"
#include "engines/GenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ModelManifest.h"
#include "ui/generate/CollapsedLog.h"
#include "ui/generate/GenerateWidgets.h"
#include "ui/generate/PointCloudPreview.h"
#include "ui/generate/RunWording.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QtConcurrent>

namespace sculptory::ui {

using core::GenerationStage;
using generate::FilledBox;
using generate::PanelColumn;

namespace {

// Redraws of the run's fields are gathered to about ten a second.
constexpr int kCoalesceMilliseconds = 100;

// Decodes an image file off the GUI thread; `done` gets a null image when it cannot be read.
void decodeInBackground(QObject* owner, const QString& path, std::function<void(QImage)> done)
{
    // The watcher is a child of `owner`, and `owner` is also the context of the connection, so
    // `done` is not called once the view has been destroyed. The callback runs in the thread
    // `owner` lives in, which is what lets it touch widgets.
    auto* watcher = new QFutureWatcher<QImage>(owner);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, owner, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // Connecting before setFuture() is the order Qt asks for, so that no finished signal is lost.
    // The lambda holds its own copy of the path, because it can run after the caller's reference
    // has gone.
    watcher->setFuture(QtConcurrent::run([path] {
        std::optional<QImage> image = core::ImageIOUtils::loadImage(path);
        return image ? core::ImageIOUtils::downscale(*image, 2048) : QImage();
    }));
}

// The small photo in the box's corner.
class Thumbnail : public QWidget {
public:
    explicit Thumbnail(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(64, 64);
        setToolTip(QStringLiteral("The photo this model is made from"));
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half-pixel inset puts the one-pixel border on pixel centres, so antialiasing does
        // not spread it over two rows of pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Theme::color(ThemeColor::card));
        painter.drawRoundedRect(r, 8, 8);
        paintFitted(painter, m_image, QRectF(rect()).adjusted(3, 3, -3, -3));
    }

private:
    QImage m_image;
};

// The preview label: a capsule on a translucent panel.
class CapsuleLabel : public QLabel {
public:
    explicit CapsuleLabel(QWidget* parent)
        : QLabel(parent)
    {
        QFont f = font();
        setTextSize(f, 11.5);
        f.setWeight(QFont::Medium);
        setFont(f);
        // These margins count towards the label's size hint, so adjustSize() in refreshViewport()
        // leaves room for the capsule around the text. paintEvent() draws inside the same margins
        // through contentsRect().
        setContentsMargins(10, 5, 10, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::color(ThemeColor::panelRaised);
        fill.setAlphaF(0.85);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A corner radius of half the height turns both ends into half circles: a label 26 pixels
        // high gets a radius of 13.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(Theme::color(ThemeColor::inkSecondary));
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

// A small spinning arc (the running row's indeterminate indicator).
class MiniSpinner : public QWidget {
public:
    explicit MiniSpinner(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Thirty degrees every 80 ms makes 12 steps, so one turn takes about 960 ms. The
            // modulo keeps the angle between 0 and 330.
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 1.6, Qt::SolidLine, Qt::RoundCap));
        // QPainter takes arc angles in sixteenths of a degree, counter-clockwise when positive.
        // The negated start makes the arc turn clockwise, and a span of 270 * 16 = 4320 leaves a
        // quarter of the circle open.
        painter.drawArc(QRectF(2, 2, 10, 10), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// Finds the manifest of the job's engine. The result is empty when there is no job or the job
// names no generator, so callers need a branch for an unknown engine, as in metaLine() and
// refresh().
std::optional<storage::ModelManifest> generatorOf(const std::optional<core::GenerationJob>& job)
{
    if (!job || !job->generatorID)
        return std::nullopt;
    return storage::ModelManifest::generator(*job->generatorID);
}

} // namespace

ProgressStageView::ProgressStageView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_logOpen(model.settings().showLogExpanded())
{
    setObjectName(QStringLiteral("progressStage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch of 1 gives the viewport the width left over beside the inspector, which stays at
    // its fixed 300 pixels.
    row->addWidget(buildViewport(), 1);
    row->addWidget(buildInspector());

    generation::GenerationCoordinator& coordinator = model.coordinator();
    // In a burst of signals the first starts the timer and the others return early until refresh()
    // clears the flag. Nothing from the burst is lost, because refresh() reads the coordinator's
    // state when it runs, not when the signal came. With `this` as its context the timer call is
    // dropped if the view is gone.
    auto later = [this] {
        if (m_refreshPending)
            return;
        m_refreshPending = true;
        QTimer::singleShot(kCoalesceMilliseconds, this, [this] { refresh(); });
    };
    using C = generation::GenerationCoordinator;
    for (auto signal : {&C::phaseChanged, &C::currentJobChanged, &C::currentStageChanged, &C::percentChanged,
                        &C::stagePercentChanged, &C::isPausedChanged, &C::logLinesChanged, &C::stepPointsPathChanged,
                        &C::stepPointsVersionChanged, &C::stageStartsChanged})
        connect(&coordinator, signal, this, later);
    // These two skip the gathered refresh because they have to start a decode or make a running
    // one stale. They call refreshViewport() themselves once the picture is known.
    connect(&coordinator, &C::stepPreviewPathChanged, this, &ProgressStageView::loadStepImage);
    connect(&coordinator, &C::currentJobChanged, this, &ProgressStageView::loadSourcePhoto);
    connect(&model.settings(), &core::AppSettings::showLiveShapePreviewChanged, this, later);
    auto* clock = new QTimer(this);
    // The connections above do not cover time simply passing, so a tick each second renews the
    // subtitle and leaves the other widgets alone.
    connect(clock, &QTimer::timeout, this, &ProgressStageView::refreshSubtitle);
    clock->start(1000);
    repaintWithTheme(this);
    // Signals tell only of later changes, so a view created in the middle of a run has to load and
    // show the present state once here.
    loadStepImage();
    loadSourcePhoto();
    refresh();
}

ProgressStageView::~ProgressStageView() = default;

QWidget* ProgressStageView::buildViewport()
{
    auto* viewport = new QWidget;
    auto* column = new QVBoxLayout(viewport);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto* box = new generate::ImageStage;
    box->setObjectName(QStringLiteral("previewBox"));
    box->setMinimumSize(200, 200);
    m_box = box;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(20, 20, 20, 20);
    // The label and the thumbnail are children of the box but stay out of its layout, so they can
    // float over the picture. refreshViewport() places them by hand.
    m_previewLabel = new CapsuleLabel(box);
    m_previewLabel->setObjectName(QStringLiteral("previewLabel"));
    m_thumbnail = new Thumbnail(box);
    m_thumbnail->setObjectName(QStringLiteral("sourceThumbnail"));
    column->addWidget(box, 1);
    m_caption = new ThemedLabel(QString(), 11, ThemeColor::inkTertiary);
    m_caption->setObjectName(QStringLiteral("previewCaption"));
    m_caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_caption);
    // Since the floating children have positions worked out from the box's size, eventFilter()
    // must hear of each resize; without it they would stay where the old size put them.
    box->installEventFilter(this);
    return viewport;
}

QWidget* ProgressStageView::buildInspector()
{
    auto* inspector = new PanelColumn;
    inspector->setObjectName(QStringLiteral("progressInspector"));
    inspector->setFixedWidth(300);
    auto* column = new QVBoxLayout(inspector);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    m_title = new ThemedLabel(QString(), 16, ThemeColor::ink, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("stageTitle"));
    header->addWidget(m_title);
    m_subtitle = new ThemedLabel(QString(), 11.5, ThemeColor::inkSecondary);
    m_subtitle->setObjectName(QStringLiteral("stageSubtitle"));
    header->addWidget(m_subtitle);
    column->addLayout(header);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("runProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);

    auto* card = new CardFrame(10);
    m_stageCard = card;
    m_stageRows = new QVBoxLayout(card);
    m_stageRows->setContentsMargins(12, 12, 12, 12);
    m_stageRows->setSpacing(9);
    column->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_pause = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Pause"), 12);
    m_pause->setObjectName(QStringLiteral("pauseResume"));
    m_pause->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The paused state is read at the click and not taken from the button's text, which can lag
    // behind the coordinator until the next refresh.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        auto& coordinator = m_model.coordinator();
        if (coordinator.isPaused())
            coordinator.resumeGeneration();
        else
            coordinator.pauseGeneration();
    });
    buttons->addWidget(m_pause);
    m_cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12);
    m_cancel->setObjectName(QStringLiteral("cancelRun"));
    m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The phase check makes a click that lands after the run has ended do nothing. During a run
    // the click only sets a flag in the model; no stop is called from here.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The window asks before anything stops.
        if (m_model.coordinator().phase().isGenerating())
            m_model.setStopConfirmationPending(true);
    });
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    auto* footnote = new ThemedLabel(
        QStringLiteral("You can keep working in other projects. Progress stays in the sidebar and in Activity, and "
                       "you'll get a notification when it's done."),
        10.5, ThemeColor::inkTertiary);
    footnote->setWordWrap(true);
    column->addWidget(footnote);

    m_log = new CollapsedLog(m_model.coordinator().logLines(), m_logOpen, false);
    connect(m_log, &CollapsedLog::openChanged, this, [this](bool open) { m_logOpen = open; });
    connect(m_log, &CollapsedLog::showFullLog, this, [this] { m_model.setShowLogConsole(true); });
    column->addWidget(m_log);
    column->addStretch(1);

    m_meta = new ThemedLabel(QString(), 10.5, ThemeColor::inkTertiary);
    m_meta->setObjectName(QStringLiteral("metaLine"));
    m_meta->setMonospaced(true);
    m_meta->setWordWrap(true); // breaks only between its parts (see refresh)
    column->addWidget(m_meta);
    return inspector;
}

QList<GenerationStage> ProgressStageView::stagesFor(const std::optional<core::GenerationJob>& job)
{
    QList<GenerationStage> rows{GenerationStage::loadingModel, GenerationStage::generatingStructure,
                                GenerationStage::generatingMesh, GenerationStage::bakingTextures,
                                GenerationStage::exportingGLB};
    // The texture row goes only when the engine is found and its kind is shape-only, which leaves
    // four rows. With no job or an unknown engine all five stay.
    if (const auto row = generatorOf(job); row && RunWording::isShapeOnly(row->engineKind))
        rows.removeAll(GenerationStage::bakingTextures);
    return rows;
}

QList<GenerationStage> ProgressStageView::stages() const
{
    return stagesFor(m_model.coordinator().currentJob());
}

// Compares the enum values as integers, so the stages must be declared in the order a run passes
// through them. With generatingMesh current, loadingModel and generatingStructure are then done
// and bakingTextures waits. A current stage without a row of its own leaves no row running, and
// with no current stage every row waits.
ProgressStageView::RowState ProgressStageView::rowState(GenerationStage row, std::optional<GenerationStage> current)
{
    if (!current)
        return RowState::waiting;
    if (int(row) < int(*current))
        return RowState::done;
    return row == *current ? RowState::running : RowState::waiting;
}

// An objectCapture job shows its name and preset but no seed, a step1X job its name and seed but
// no preset. An unknown engine gives preset and seed without a name. refresh() splits the result
// at the same spaced dot, so the separator must be changed in both places together.
QString ProgressStageView::metaLine(const core::GenerationJob& job)
{
    const auto row = generatorOf(job);
    QStringList parts;
    if (row)
        parts.append(RunWording::shortEngineName(row->name));
    if (!row || RunWording::hasPresets(row->engineKind))
        parts.append(RunWording::presetTitle(job.preset));
    if (!row || row->engineKind != core::EngineKind::objectCapture)
        parts.append(QStringLiteral("seed %1").arg(job.seed));
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Null while no point cloud is on screen: refreshViewport() deletes the widget, and the QPointer
// then clears itself. Callers should not keep the result across a refresh.
PointCloudPreview* ProgressStageView::pointPreview() const
{
    return m_points;
}

QString ProgressStageView::title() const
{
    const auto& coordinator = m_model.coordinator();
    // Paused is tested before the stage, so a paused run hides its stage name in the title; the
    // stage rows still show it.
    if (coordinator.isPaused())
        return QStringLiteral("Paused");
    const auto stage = coordinator.currentStage();
    return stage ? RunWording::stageTitle(*stage) : QStringLiteral("Starting");
}

QString ProgressStageView::subtitle() const
{
    const auto& coordinator = m_model.coordinator();
    if (coordinator.isPaused())
        return QStringLiteral("Resume when you are ready");
    // Only the first letter is raised, so "about 2 minutes left" becomes "About 2 minutes left". A
    // missing or empty phrase falls through to the elapsed time, where 75 seconds reads "Working ·
    // 1:15".
    if (const auto phrase = coordinator.timeRemainingPhrase(); phrase && !phrase->isEmpty())
        return phrase->left(1).toUpper() + phrase->mid(1);
    return QStringLiteral("Working \u00B7 ") + RunWording::minutesAndSeconds(coordinator.elapsedSeconds());
}

bool ProgressStageView::showsPointPreview() const
{
    return m_model.settings().showLiveShapePreview() && m_model.coordinator().stepPointsPath().has_value();
}

std::optional<QString> ProgressStageView::previewLabel() const
{
    const auto& coordinator = m_model.coordinator();
    // Either a point file or a decoded step image is enough. Without a point file the label stays
    // away until the first step image has been decoded, because m_stepImage is filled only then.
    if (!coordinator.stepPointsPath() && m_stepImage.isNull())
        return std::nullopt;
    const auto stage = coordinator.currentStage();
    return QStringLiteral("Shape preview \u00B7 ") + (stage ? RunWording::stageTitle(*stage) : QStringLiteral("starting"));
}

QString ProgressStageView::caption() const
{
    // Built on previewLabel(), so the caption and the label cannot disagree about whether the
    // engine has shown a shape.
    return previewLabel() ? QStringLiteral("Preview updates as the shape forms. Drag to orbit.")
                          : QStringLiteral("This engine doesn't show the shape while it forms. It appears when it's done.");
}

bool ProgressStageView::eventFilter(QObject* watched, QEvent* event)
{
    // The box already has its new size when Qt delivers this event, so positions taken from
    // width() and height() are current. The event is passed on afterwards so that the box still
    // handles it.
    if (watched == m_box && event->type() == QEvent::Resize)
        refreshViewport();
    return QWidget::eventFilter(watched, event);
}

void ProgressStageView::refreshSubtitle()
{
    m_subtitle->setText(subtitle());
}

void ProgressStageView::refresh()
{
    // Cleared first, so that a change signalled from here on schedules another refresh. If it
    // stayed set, the shared handler would return early each time and the view would stop
    // following the run.
    m_refreshPending = false;
    const auto& coordinator = m_model.coordinator();
    m_title->setText(title());
    refreshSubtitle();

    const int percent = coordinator.percent();
    if (percent <= 0) {
        // A range of 0 to 0 switches the bar to Qt's busy animation while there is no percentage
        // to show.
        m_progress->setRange(0, 0);
    } else {
        // The range has to come before the value, since QProgressBar ignores a value outside its
        // range. For the same reason a percentage above 100 is cut to 100.
        m_progress->setRange(0, 100);
        m_progress->setValue(std::min(percent, 100));
    }
    QPalette p = m_progress->palette();
    p.setColor(QPalette::Highlight, Theme::color(coordinator.isPaused() ? ThemeColor::inkTertiary : ThemeColor::accent));
    m_progress->setPalette(p);

    refreshStages();

    const auto& job = coordinator.currentJob();
    // The default manifest only supplies some kind to read. For an unknown engine that kind goes
    // unused, because the next statement then asks the active backend.
    const core::EngineKind kind = generatorOf(job).value_or(storage::ModelManifest()).engineKind;
    const bool pausable = generatorOf(job) ? coordinator.backend(kind).supportsPause()
                                           : coordinator.activeBackend().supportsPause();
    m_pause->setVisible(pausable);
    const bool paused = coordinator.isPaused();
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pause->setIcon(Icons::icon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), ThemeColor::ink));
    m_pause->setToolTip(paused ? QStringLiteral("Continue exactly where it left off")
                               : QStringLiteral("Frees the CPU and GPU now. The run keeps its memory and resumes where it left off"));

    m_log->setLines(coordinator.logLines());
    m_meta->setVisible(job.has_value());
    if (job) {
        // Each part keeps its words together, so a line too long for the column breaks at a dot.
        QStringList parts = metaLine(*job).split(QStringLiteral(" \u00B7 "));
        for (QString& part : parts)
            part.replace(QLatin1Char(' '), QChar(0x00A0));
        m_meta->setText(parts.join(QStringLiteral(" \u00B7 ")));
    }
    refreshViewport();
}

void ProgressStageView::refreshStages()
{
    // The rows are rebuilt from nothing on each refresh. Deleting a layout does not delete the
    // widgets placed in it, as these belong to the card, so each row's widgets go first or they
    // would stay visible under the new rows. takeAt() hands over ownership of the item, so it is
    // deleted too.
    while (QLayoutItem* item = m_stageRows->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        // For a row this is a null pointer and the delete does nothing. The row itself goes with
        // the next line, because a QLayout is its own layout item.
        delete item->widget();
        delete item;
    }
    const auto& coordinator = m_model.coordinator();
    for (const GenerationStage stage : stages()) {
        const RowState state = rowState(stage, coordinator.currentStage());
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (state == RowState::running)
            row->addWidget(new MiniSpinner);
        else if (state == RowState::done)
            row->addWidget(new SymbolIcon(QStringLiteral("checkmark.circle.fill"), ThemeColor::success, 14));
        else
            row->addWidget(new SymbolIcon(QStringLiteral("circle"), ThemeColor::hairlineStrong, 14));
        auto* title = new ThemedLabel(RunWording::stageTitle(stage), 12,
                                      state == RowState::waiting ? ThemeColor::inkTertiary : ThemeColor::ink,
                                      state == RowState::running ? QFont::DemiBold : QFont::Normal);
        title->setObjectName(QStringLiteral("stageRow-") + core::toRaw(stage));
        row->addWidget(title, 1);
        QString trailing;
        ThemeColor color = ThemeColor::inkTertiary;
        // A done row shows its duration if the coordinator has one, and a running row its
        // percentage from 1 upwards. In the other cases the text stays empty and no label is made.
        if (state == RowState::done) {
            if (const auto seconds = coordinator.duration(stage))
                trailing = RunWording::minutesAndSeconds(*seconds);
        } else if (state == RowState::running && coordinator.stagePercent() >= 1) {
            trailing = QStringLiteral("%1%").arg(coordinator.stagePercent());
            color = ThemeColor::inkSecondary;
        }
        if (!trailing.isEmpty()) {
            auto* time = new ThemedLabel(trailing, 10.5, color);
            time->setObjectName(QStringLiteral("stageTrailing-") + core::toRaw(stage));
            row->addWidget(time);
        }
        m_stageRows->addLayout(row);
    }
}

void ProgressStageView::refreshViewport()
{
    const auto& coordinator = m_model.coordinator();
    // m_box is declared as a plain QWidget, but buildViewport() stores an ImageStage in it, which
    // this cast relies on.
    auto* box = static_cast<generate::ImageStage*>(m_box);
    // The sources are tried in order: point cloud, step image, source photo. With the setting off,
    // the first two are passed over even when the engine supplies them.
    const bool livePreview = m_model.settings().showLiveShapePreview();
    if (livePreview && coordinator.stepPointsPath()) {
        // After the delete in the other branch the QPointer reads as null, so a cloud that comes
        // back gets a new widget.
        if (!m_points) {
            m_points = new PointCloudPreview(box);
            m_box->layout()->addWidget(m_points);
            m_points->show();
        }
        m_points->setSource(*coordinator.stepPointsPath(), coordinator.stepPointsVersion());
        box->present(false, QImage(), 1);
    } else {
        // The preview goes, and with it everything it held.
        delete m_points;
        if (livePreview && !m_stepImage.isNull())
            box->present(false, m_stepImage, 1);
        else
            box->present(true, m_sourcePhoto, 0.55);
    }
    const auto label = previewLabel();
    m_previewLabel->setVisible(label.has_value());
    if (label) {
        m_previewLabel->setText(*label);
        // The size must be settled before the move, because centring uses the label's width: in a
        // box 600 wide, a label 160 wide goes to x = 220. raise() then keeps it above a point
        // preview that was added to the box later.
        m_previewLabel->adjustSize();
        m_previewLabel->move((m_box->width() - m_previewLabel->width()) / 2, 12);
        m_previewLabel->raise();
    }
    const bool thumbnail = label.has_value() && !m_sourcePhoto.isNull();
    m_thumbnail->setVisible(thumbnail);
    if (thumbnail) {
        static_cast<Thumbnail*>(m_thumbnail)->setImage(m_sourcePhoto);
        // Keeps a gap of 10 pixels to the left and bottom edges: in a box 500 high, y is 500 - 10
        // - 64 = 426.
        m_thumbnail->move(10, m_box->height() - 10 - m_thumbnail->height());
        m_thumbnail->raise();
    }
    m_caption->setText(caption());
}

void ProgressStageView::loadStepImage()
{
    const auto& path = m_model.coordinator().stepPreviewPath();
    // The serial goes up even when there is no path, which makes a decode still running stale.
    // Otherwise the picture of an earlier step could come back after the path was cleared.
    const quint64 serial = ++m_stepSerial;
    if (!path) {
        m_stepImage = QImage();
        refreshViewport();
        return;
    }
    decodeInBackground(this, *path, [this, serial](QImage image) {
        if (serial != m_stepSerial)
            return; // a newer step image was reported meanwhile
        // A file that could not be read arrives as a null image, which refreshViewport() and
        // previewLabel() treat as having no step image.
        m_stepImage = std::move(image);
        refreshViewport();
    });
}

void ProgressStageView::loadSourcePhoto()
{
    const auto& job = m_model.coordinator().currentJob();
    const std::optional<QString> path = job ? job->preparedImagePath : std::nullopt;
    // The same path needs no second decode. Without a path the early return applies only once a
    // photo is held, so while there is none, each job change asks the generator again.
    if (path == m_sourcePath && (path || !m_sourcePhoto.isNull()))
        return;
    m_sourcePath = path;
    // Raised before the branch on the path, so a decode for the previous job cannot overwrite the
    // fallback picture set below.
    const quint64 serial = ++m_sourceSerial;
    // Evaluated when called, so after a failed decode it gives the image the generator has at that
    // moment. With none there, the photo is null and the thumbnail stays hidden.
    auto fallback = [this] {
        const auto image = m_model.generator().displayImage();
        return image ? *image : QImage();
    };
    if (!path) {
        m_sourcePhoto = fallback();
        refreshViewport();
        return;
    }
    decodeInBackground(this, *path, [this, serial, fallback](QImage image) {
        if (serial != m_sourceSerial)
            return;
        m_sourcePhoto = image.isNull() ? fallback() : std::move(image);
        refreshViewport();
    });
}

} // namespace sculptory::ui

#include "moc_ProgressStageView.cpp"
