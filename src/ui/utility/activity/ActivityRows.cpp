/*
 * Builds the rows of the activity list as plain Qt widgets, from a record or service state read at
 * the moment of the call. A row shows that snapshot and catches up by being built again; only the
 * running job's status line, redrawn by a timer, and the video's progress text, driven by a
 * signal, move by themselves. Buttons, menus and clicks go back to the services, naming their
 * target by id or by a copied record, because a click can come long after the build. Queued rows
 * are reordered by dragging one onto another, and the move is handed to the coordinator one event
 * loop turn after the drop. Small helpers at the top give the rows a common frame, fonts and
 * buttons.
 */
#include "ui/utility/activity/ActivityRows.h"

#include "app/AppModel.h"
#include "engines/EngineInstaller.h"
#include "core/GenerationJob.h"
#include "engines/GenerationBackend.h"
#include "export/ExportManager.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "generation/QueuedRequest.h"
#include "mesh/RetopoActivity.h"
#include "storage/ModelDownloadManager.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sculptory::ui::activity {

using core::GenerationJob;
using generation::GenerationCoordinator;

namespace {

// The thumbnails reach 6 pixels past their square for their badges; the rows' vertical
// padding gives those back, so a row stays 70 pixels tall.
QHBoxLayout* rowFrame(QWidget* row, int vertical = 6)
{
    // Constructing the layout on the row installs it there, so the row owns it and callers only
    // add to it.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, vertical, 16, vertical);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// The column has no parent until a caller passes it to addLayout. Callers therefore give its
// labels the row as parent explicitly, and must add the column to the row's layout for it to be
// placed and owned.
QVBoxLayout* textColumn(int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

ThemedLabel* nameLine(const QString& name, QWidget* parent)
{
    auto* label = new ThemedLabel(name, pixelFont(13, QFont::DemiBold), ThemeColor::ink, parent);
    label->setObjectName(QStringLiteral("name"));
    // Ignored makes the layout disregard the text's own width, so a long name cannot widen the row
    // or push the buttons out of it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The tooltip says what the button does, while the accessible name usually carries the item's name
// too: rows repeat the same icons, and a screen reader could not tell them apart otherwise.
HoverIconButton* iconButton(const QString& objectName, const QString& symbol, ThemeColor color, const QString& help,
                            const QString& accessible, QWidget* parent)
{
    auto* button = new HoverIconButton(symbol, color, 15, 1.12, parent);
    button->setObjectName(objectName);
    button->setToolTip(help);
    button->setAccessibleName(accessible);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A text button without chrome: "Cancel" of the download rows.
QToolButton* plainTextButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    // Style sheets take colours as text, so both are fixed when the button is made. HexArgb keeps
    // the alpha part, which the default form of name() would drop.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                         "QToolButton:hover { color: %2; }")
                              .arg(Theme::color(ThemeColor::inkTertiary).name(QColor::HexArgb),
                                   Theme::color(ThemeColor::inkSecondary).name(QColor::HexArgb)));
    return button;
}

// The fixed width makes the text of the spinner rows start at the same place: 16 of margin, 52 of
// column and 12 of spacing put it 80 pixels from the row's left edge.
QWidget* spinnerColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setFixedWidth(52);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Spinner(16, column), 0, Qt::AlignCenter);
    return column;
}

// Sets only the look. The caller must choose the range: 0 to 1000 for a known fraction, or 0 to 0
// for a bar that just shows activity.
QProgressBar* linearBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setTextVisible(false);
    bar->setMaximumWidth(190);
    bar->setFixedHeight(6);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, Theme::color(ThemeColor::accent));
    bar->setPalette(palette);
    return bar;
}

// The job's own engine decides, since the active backend can be a different one. The active
// backend answers only when the job carries no generator id or the catalogue has no row for that
// id.
bool runSupportsPause(const GenerationCoordinator& coordinator, const GenerationJob& job)
{
    if (job.generatorID) {
        if (const auto row = storage::ModelManifest::generator(*job.generatorID))
            return coordinator.backend(row->engineKind).supportsPause();
    }
    return coordinator.activeBackend().supportsPause();
}

// The order of the list is the order of preference, and an empty string counts as missing. An
// absent first path and "a.png" give "a.png"; an empty string and an absent path give no value.
std::optional<QString> firstPath(std::initializer_list<std::optional<QString>> paths)
{
    for (const auto& path : paths) {
        if (path && !path->isEmpty())
            return path;
    }
    return std::nullopt;
}

// A queued row: dragged by its id, and a drop target for the other queued rows.
class QueuedRowWidget : public QWidget {
public:
    QueuedRowWidget(GenerationCoordinator& coordinator, QUuid id, QWidget* parent)
        : QWidget(parent)
        , m_coordinator(coordinator)
        , m_id(id)
    {
        // Without this Qt sends the row no drag or drop events, and it could be dragged but never
        // dropped on.
        setAcceptDrops(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press arms a drag; the move handler does nothing while m_pressAt is unset.
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
        QWidget::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button still down and enough movement from the press,
        // so an unsteady click does not move the queue. The distance is the sum of both axes: with
        // a start distance of 10, moving 6 across and 3 down gives 9 and does nothing, while 6 and
        // 4 starts the drag.
        if (!m_pressAt || !(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // Disarmed before the drag begins, so one press starts one drag and later move events
        // cannot start another.
        m_pressAt.reset();
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // The payload is just the request's id as text, the same form dropEvent hands to
        // queueMove. Changing it here means changing how it is read there.
        data->setText(m_id.toString(QUuid::WithoutBraces));
        drag->setMimeData(data);
        drag->setPixmap(grab());
        // Blocks until the drag has ended, while events go on being handled and the queue may
        // change. Nothing in this method uses the row after it.
        drag->exec(Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Any text is welcome at this stage; whether it names a queued request is settled only at
        // the drop.
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override
    {
        // The ids are collected at the drop and not when the row was built, so the move is worked
        // out against the queue's present order.
        QList<QUuid> ids;
        for (const generation::QueuedRequest& request : m_coordinator.queue())
            ids.append(request.id);
        // The dragged text says what moves and this row's id says where to. No result means there
        // is nothing to move, and the drop is refused.
        const auto move = queueMove(ids, event->mimeData()->text(), m_id);
        if (!move) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // The coordinator's change rebuilds this row; let the drop finish first.
        QTimer::singleShot(0, &m_coordinator, [coordinator = &m_coordinator, move = *move] {
            // The move is captured by value because dropEvent has returned by the time this runs.
            // With the coordinator as the timer's context, the call does not depend on this row
            // still existing.
            coordinator->moveQueued({move.from}, move.toOffset);
        });
    }

private:
    GenerationCoordinator& m_coordinator;
    QUuid m_id;
    std::optional<QPoint> m_pressAt;
};

} // namespace

// The window is found by its object name among the top-level widgets, so that name must stay
// "main" for this to work. Without a match the screen still changes, but no window comes forward.
void showEditor(app::AppModel& model)
{
    if (model.activeScreen() != app::AppModel::MainScreen::editor)
        model.setActiveScreen(app::AppModel::MainScreen::editor);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Dialogs and popups are top-level widgets as well; requiring no parent widget leaves out
        // those that belong to another window.
        if (top->objectName() == QStringLiteral("main") && !top->parentWidget()) {
            // Each call covers a different case: show for a hidden window, raise for one behind
            // others, and activateWindow to ask for keyboard focus.
            top->show();
            top->raise();
            top->activateWindow();
            return;
        }
    }
}

void openEnginesSettings(app::AppModel& model)
{
    // The pane is requested before the window is opened, so the request is already in the model
    // when Settings appears.
    model.setRequestedSettingsPane(app::AppModel::SettingsPane::models);
    // The slot may be unset, and calling an empty function would throw. In that case only the pane
    // request is recorded.
    if (const auto& open = viewSlots().showSettingsWindow)
        open();
}

// Percent and paused state are read once for the bar and the pause icon, so those change only when
// the row is built again. The status line alone refreshes itself.
QWidget* runningRow(const RowContext& context, const GenerationJob& job, QWidget* parent)
{
    app::AppModel& model = *context.model;
    GenerationCoordinator& coordinator = model.coordinator();
    auto* row = new RowButton(parent);
    row->setObjectName(QStringLiteral("runningRow"));
    QObject::connect(row, &RowButton::clicked, row, [&model] {
        // The click promises live progress, so a job being viewed and the composer are both put
        // away before the editor comes forward.
        model.coordinator().setViewedJob(std::nullopt);
        model.coordinator().dismissComposer();
        showEditor(model);
    });
    QHBoxLayout* layout = rowFrame(row, 8);

    ActivityThumb::Source source;
    // The prepared picture is preferred, and the original input stands in until there is one.
    source.imageURL = firstPath({job.preparedImagePath, job.inputImagePath});
    auto* thumb = new ActivityThumb(source, context.thumbs, row);
    thumb->setObjectName(QStringLiteral("thumb"));
    // This counts the views beyond the main picture. With 3 of them the badge is given 3 while the
    // tooltip says 4 views, the main one included.
    const int extraViews = int(coordinator.runningViewURLs().size());
    if (extraViews > 0) {
        thumb->setExtraViewsBadge(extraViews);
        thumb->setToolTip(QStringLiteral("Show live progress. %1 views").arg(extraViews + 1));
    } else {
        thumb->setToolTip(QStringLiteral("Show live progress"));
    }
    layout->addWidget(thumb);

    QVBoxLayout* column = textColumn(3);
    column->addWidget(nameLine(job.name, row));
    auto* bar = new ProgressCapsule(coordinator.percent(), coordinator.isPaused(), row);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setAccessibleName(QStringLiteral("Progress %1 percent").arg(coordinator.percent()));
    column->addWidget(bar);
    auto* status = new ThemedLabel(QString(), pixelFont(10.5), ThemeColor::inkSecondary, row);
    status->setObjectName(QStringLiteral("status"));
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The preset is copied because the job reference need not outlive this call, while the timer
    // keeps calling the function. The coordinator is read afresh each time.
    const auto refreshStatus = [status, &coordinator, preset = job.preset] {
        status->setText(runningDetail(coordinator.isPaused(), coordinator.percent(), coordinator.currentStage(), preset,
                                      coordinator.timeRemainingPhrase()));
    };
    refreshStatus();
    // The time left moves on without progress events: the line is redrawn once a second.
    auto* clock = new QTimer(status);
    // The timer is a child of the label and the label is the connection's context, so the ticking
    // ends with the row and never reaches a deleted label.
    clock->setInterval(1000);
    QObject::connect(clock, &QTimer::timeout, status, refreshStatus);
    clock->start();
    column->addWidget(status);
    layout->addLayout(column, 1);

    const QString name = job.name;
    // A backend that cannot pause gets no button at all, rather than a disabled one.
    if (runSupportsPause(coordinator, job)) {
        const bool paused = coordinator.isPaused();
        auto* pause = iconButton(QStringLiteral("pause"),
                                 paused ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle.fill"),
                                 paused ? ThemeColor::accent : ThemeColor::inkTertiary,
                                 paused ? QStringLiteral("Resume this generation") : QStringLiteral("Pause this generation"),
                                 (paused ? QStringLiteral("Resume ") : QStringLiteral("Pause ")) + name, row);
        // The icon shows the state at build time, but the click asks the coordinator again, so it
        // acts on the state of that moment even if the row is not yet rebuilt.
        QObject::connect(pause, &QAbstractButton::clicked, row, [&coordinator] {
            if (coordinator.isPaused())
                coordinator.resumeGeneration();
            else
                coordinator.pauseGeneration();
        });
        layout->addWidget(pause);
    }
    auto* cancel = iconButton(QStringLiteral("cancel"), QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary,
                              QStringLiteral("Cancel this generation"), QStringLiteral("Cancel ") + name, row);
    QObject::connect(cancel, &QAbstractButton::clicked, row, [&model] {
        // Only asks: the project window confirms before the run stops.
        if (model.coordinator().phase().isGenerating())
            model.setStopConfirmationPending(true);
    });
    layout->addWidget(cancel);
    return row;
}

QWidget* queuedRow(const RowContext& context, const generation::QueuedRequest& request, QWidget* parent)
{
    GenerationCoordinator& coordinator = context.model->coordinator();
    auto* row = new QueuedRowWidget(coordinator, request.id, parent);
    row->setObjectName(QStringLiteral("queuedRow"));
    row->setProperty("requestID", request.id.toString(QUuid::WithoutBraces));
    QHBoxLayout* layout = rowFrame(row);

    ActivityThumb::Source source;
    // The prepared image is used once the request has one, and the source image until then.
    source.image = request.preparedImage ? request.preparedImage : request.sourceImage;
    // The suffix keeps the two pictures apart. With the id alone both would share one key, and the
    // thumbnail cache, which outlives the rows, could not tell the prepared image from the source.
    source.imageKey = request.id.toString(QUuid::WithoutBraces) + (request.preparedImage ? "-prepared" : "-source");
    layout->addWidget(new ActivityThumb(source, context.thumbs, row));

    QVBoxLayout* column = textColumn(2);
    column->addWidget(nameLine(request.name, row));
    // The line reads as one piece of text, but it is made of separate widgets because the preset
    // in its middle is a button with a menu.
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(
        new ThemedLabel(QStringLiteral("Waiting\u2026 \u00B7"), pixelFont(10.5), ThemeColor::inkSecondary, row));

    auto* presetButton = new QToolButton(row);
    presetButton->setObjectName(QStringLiteral("presetMenu"));
    presetButton->setText(presetTitle(request.preset));
    presetButton->setAutoRaise(true);
    // The menu opens on the press itself, with no separate arrow; the style sheet below hides the
    // indicator to match.
    presetButton->setPopupMode(QToolButton::InstantPopup);
    presetButton->setCursor(Qt::PointingHandCursor);
    QFont presetFont = presetButton->font();
    presetFont.setPixelSize(11);
    presetFont.setWeight(QFont::Medium);
    presetButton->setFont(presetFont);
    presetButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; color: %1; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(Theme::color(ThemeColor::accent).name()));
    presetButton->setToolTip(QStringLiteral("Change this queued item's preset"));
    presetButton->setAccessibleName(
        QStringLiteral("Preset for %1: %2. Click to change").arg(request.name, presetTitle(request.preset)));
    auto* menu = new QMenu(presetButton);
    menu->setObjectName(QStringLiteral("presets"));
    for (const core::GenerationPreset preset : core::kAllGenerationPresets) {
        QAction* action = menu->addAction(presetTitle(preset));
        // A checkmark icon marks the current preset in place of a checkable action, and the
        // action's data holds the same fact as a boolean.
        if (preset == request.preset)
            action->setIcon(Icons::icon(QStringLiteral("checkmark"), ThemeColor::ink));
        action->setCheckable(false);
        action->setData(preset == request.preset);
        // The request is named by id and not by position, so a reordering while the menu is open
        // cannot send the new preset to another request.
        QObject::connect(action, &QAction::triggered, row, [&coordinator, id = request.id, preset] {
            coordinator.updateQueuedPreset(id, preset);
        });
    }
    presetButton->setMenu(menu);
    line->addWidget(presetButton);
    // The engine the request will run on: its own when it carries one, else the preferences'.
    const std::optional<QString> engine = request.engine ? std::optional(request.engine->generatorID) : std::nullopt;
    // With no typical time to show, this part is left out and the line ends after the preset.
    if (const auto minutes = typicalMinutes(coordinator.typicalSeconds(request.preset, engine))) {
        auto* typical = new ThemedLabel(QStringLiteral("\u00B7 typically \u2248 %1 min").arg(*minutes), pixelFont(10.5),
                                        ThemeColor::inkSecondary, row);
        typical->setObjectName(QStringLiteral("typical"));
        line->addWidget(typical);
    }
    line->addStretch(1);
    column->addLayout(line);
    layout->addLayout(column, 1);

    auto* remove = iconButton(QStringLiteral("remove"), QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary,
                              QStringLiteral("Remove from queue"), QStringLiteral("Remove %1 from queue").arg(request.name), row);
    QObject::connect(remove, &QAbstractButton::clicked, row, [&coordinator, id = request.id] {
        coordinator.removeQueued(id);
    });
    layout->addWidget(remove);
    return row;
}

QWidget* finishedRow(const RowContext& context, const GenerationJob& job, QWidget* parent)
{
    app::AppModel& model = *context.model;
    GenerationCoordinator& coordinator = model.coordinator();
    auto* row = new RowButton(parent);
    row->setObjectName(QStringLiteral("finishedRow"));
    row->setProperty("jobID", job.id);
    // The status badge is only drawn, so the status is put into the accessible name as well.
    row->setAccessibleName(QStringLiteral("%1, %2").arg(job.name, core::toRaw(job.status)));
    // The whole job is copied into the handler, because the reference passed in need not be valid
    // when the click comes.
    QObject::connect(row, &RowButton::clicked, row, [&model, job] {
        // Completed jobs take their own path to the viewer; any other status is opened as the
        // viewed job, which matches the two tooltips below.
        if (job.status == core::JobStatus::completed)
            model.coordinator().showCompletedJob(job);
        else
            model.coordinator().setViewedJob(job);
        showEditor(model);
    });
    QHBoxLayout* layout = rowFrame(row);

    ActivityThumb::Source source;
    source.imageURL = firstPath({job.previewImagePath, job.preparedImagePath});
    source.cached = coordinator.history().cachedThumbnail(job);
    auto* thumb = new ActivityThumb(source, context.thumbs, row);
    thumb->setObjectName(QStringLiteral("thumb"));
    thumb->setStatusBadge(job.status);
    thumb->setToolTip(job.status == core::JobStatus::completed ? QStringLiteral("Open in the 3D viewer")
                                                                : QStringLiteral("Show details"));
    layout->addWidget(thumb);

    QVBoxLayout* column = textColumn(2);
    column->addWidget(nameLine(job.name, row));
    // Two lines at most, the second ending with an ellipsis when a failure says more.
    auto* subtitle = new ui::ClampedLabel(2, row);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    QFont subtitleFont = subtitle->font();
    // setPixelSize takes whole pixels only, so 10.5 is rounded and the subtitle is set at 11.
    subtitleFont.setPixelSize(qRound(10.5));
    subtitle->setFont(subtitleFont);
    // Only a failure is coloured as danger; a cancelled job keeps the ordinary secondary colour.
    ui::setThemeColor(subtitle, job.status == core::JobStatus::failed ? ThemeColor::danger : ThemeColor::inkSecondary);
    subtitle->setFullText(finishedSubtitle(job));
    column->addWidget(subtitle);
    layout->addLayout(column, 1);

    // Retry is offered only for failed or cancelled jobs whose folder is still on disk. The disk
    // is checked while the row is built, so a folder removed later leaves the button in place
    // until the next rebuild.
    const bool retryable = (job.status == core::JobStatus::failed || job.status == core::JobStatus::cancelled)
        && !job.jobFolderPath.isEmpty() && QFileInfo::exists(job.jobFolderPath);
    if (retryable) {
        auto* retry = iconButton(QStringLiteral("retry"), QStringLiteral("arrow.clockwise.circle.fill"), ThemeColor::inkTertiary,
                                 QStringLiteral("Retry with the same settings. Starts now, or queues while one is running"),
                                 QStringLiteral("Retry ") + job.name, row);
        QObject::connect(retry, &QAbstractButton::clicked, row, [&model, job] {
            // The old entry leaves the list before the job is loaded again, so it is gone whether
            // or not a new run starts.
            model.coordinator().dismissFinished(job.id);
            // A photo that cannot be read again starts nothing; the editor says why.
            if (model.generator().loadForRegenerate(job))
                model.generator().start(false, false, false);
        });
        layout->addWidget(retry);
    }
    auto* remove = iconButton(QStringLiteral("remove"), QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary,
                              QStringLiteral("Remove from this list. The job stays in the Library"),
                              QStringLiteral("Remove %1 from list").arg(job.name), row);
    QObject::connect(remove, &QAbstractButton::clicked, row, [&coordinator, id = job.id] { coordinator.dismissFinished(id); });
    layout->addWidget(remove);

    // With this policy Qt emits customContextMenuRequested on a right click instead of calling the
    // widget's own context menu handler.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(row, &QWidget::customContextMenuRequested, row,
                     [row, &coordinator, job, askDelete = context.askDelete](const QPoint& at) {
                         auto* menu = new QMenu(row);
                         menu->setObjectName(QStringLiteral("finishedMenu"));
                         // A new menu is made for each request. Without this attribute, closed
                         // menus would pile up as children of the row for as long as it lives.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         QObject::connect(menu->addAction(QStringLiteral("Remove from List")), &QAction::triggered, &coordinator,
                                          [&coordinator, id = job.id] { coordinator.dismissFinished(id); });
                         // Qt reads a single ampersand in an action's text as the mark of a
                         // keyboard mnemonic, which is why this text goes through literalText.
                         QObject::connect(menu->addAction(literalText(QStringLiteral("Delete Generation & Files\u2026"))), &QAction::triggered,
                                          &coordinator, [askDelete, job] {
                                              // A RowContext may come without this callback, and
                                              // calling an empty std::function throws.
                                              if (askDelete)
                                                  askDelete(job);
                                          });
                         // The signal gives a position within the row, while popup wants screen
                         // coordinates. Unlike exec, popup returns at once and the menu stays open
                         // after the handler ends.
                         menu->popup(row->mapToGlobal(at));
                     });
    return row;
}

QWidget* noteRow(const RowContext& context, const QString& note, QWidget* parent)
{
    GenerationCoordinator& coordinator = context.model->coordinator();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("noteRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);
    auto* icon = new HoverIconButton(QStringLiteral("exclamationmark.triangle"), ThemeColor::warning, 14, 1.0, row);
    // The button class is used here only to draw the icon; letting the mouse through keeps it from
    // reacting to hovering or clicks.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto* text = new ThemedLabel(note, pixelFont(11), ThemeColor::inkSecondary, row);
    text->setObjectName(QStringLiteral("note"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    auto* retry = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Retry"), 12, row);
    retry->setObjectName(QStringLiteral("retry"));
    // The coordinator starts nothing while a note is set: clear it, then ask for the next start.
    QObject::connect(retry, &QAbstractButton::clicked, row, [&coordinator] {
        // Clearing the note can take this very row away, so it waits until the click has been
        // fully handled. The timer hangs on the coordinator, so the call still happens if the row
        // goes first.
        QTimer::singleShot(0, &coordinator, [&coordinator] { coordinator.dismissQueueNote(); });
    });
    layout->addWidget(retry);
    return row;
}

// When the manager no longer reports a download under way, the row holds just the spinner, the
// name and Cancel, without a bar or detail line.
QWidget* downloadRow(const RowContext& context, const storage::ModelManifest& manifest, QWidget* parent)
{
    app::AppModel& model = *context.model;
    storage::ModelDownloadManager& downloads = model.modelDownloads();
    auto* row = new RowButton(parent);
    row->setObjectName(QStringLiteral("downloadRow"));
    row->setProperty("manifestID", manifest.id);
    row->setToolTip(QStringLiteral("Open in Settings, Models"));
    QObject::connect(row, &RowButton::clicked, row, [&model] { openEnginesSettings(model); });
    QHBoxLayout* layout = rowFrame(row, 8);
    layout->addWidget(spinnerColumn(row));
    QVBoxLayout* column = textColumn(3);
    column->addWidget(nameLine(manifest.name, row));
    // The state is taken once, so the bar and the text beneath it describe the same moment.
    const storage::ModelInstallState state = downloads.state(manifest);
    if (state.isDownloading()) {
        QProgressBar* bar = linearBar(row);
        bar->setRange(0, 1000);
        // Despite its name, percent() is used as a fraction from 0 to 1: 0.4567 becomes 457 of
        // 1000. The clamp matters because QProgressBar ignores a value outside its range, so 1.2
        // would leave the bar unchanged instead of full.
        bar->setValue(qRound(std::clamp(state.percent(), 0.0, 1.0) * 1000));
        column->addWidget(bar);
        auto* detail
            = new ThemedLabel(downloadDetail(state.percent(), state.detail(), downloads.remainingText(manifest)),
                              pixelFont(10, QFont::Normal, true), ThemeColor::inkSecondary, row);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(detail);
    }
    layout->addLayout(column, 1);
    QToolButton* cancel = plainTextButton(QStringLiteral("cancel"), QStringLiteral("Cancel"), row);
    // The manifest is copied into the handler, since the reference given to this function may be
    // gone by the time of the click.
    QObject::connect(cancel, &QAbstractButton::clicked, row, [&downloads, manifest] { downloads.cancel(manifest); });
    layout->addWidget(cancel);
    return row;
}

QWidget* installingRow(const RowContext& context, const InstallingItem& item, QWidget* parent)
{
    app::AppModel& model = *context.model;
    storage::ModelDownloadManager& downloads = model.modelDownloads();
    auto* row = new RowButton(parent);
    row->setObjectName(QStringLiteral("installingRow"));
    row->setProperty("manifestID", item.manifest.id);
    row->setToolTip(QStringLiteral("Open in Settings, Models"));
    QObject::connect(row, &RowButton::clicked, row, [&model] { openEnginesSettings(model); });
    QHBoxLayout* layout = rowFrame(row, 8);
    layout->addWidget(spinnerColumn(row));
    QVBoxLayout* column = textColumn(3);
    column->addWidget(nameLine(item.manifest.name, row));
    // The bar and its text come from one result, which joins the progress of the engine's parts
    // with the time left for its weights.
    const InstallRowContent content = installRowContent(item.progress, downloads.remainingText(item.manifest));
    QProgressBar* bar = linearBar(row);
    if (content.indeterminate) {
        // A range from 0 to 0 is Qt's way of asking for a busy bar that shows no amount.
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        // The fraction is scaled to the range just set, so 0.25 gives 250.
        bar->setValue(qRound(content.bar * 1000));
    }
    column->addWidget(bar);
    auto* detail = new ThemedLabel(content.text, pixelFont(10, QFont::Normal, true), ThemeColor::inkSecondary, row);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(detail);
    layout->addLayout(column, 1);
    QToolButton* cancel = plainTextButton(QStringLiteral("cancel"), QStringLiteral("Cancel"), row);
    // Cancel stops everything the row shows: the weights and the engine pack being installed.
    QObject::connect(cancel, &QAbstractButton::clicked, row, [&model, &downloads, manifest = item.manifest] {
        downloads.cancel(manifest);
        // The installer may be null for an engine kind; then cancelling the weights is all there
        // is to do.
        if (engines::EngineInstaller* installer = model.engineInstaller(manifest.engineKind))
            installer->cancel();
    });
    layout->addWidget(cancel);
    return row;
}

// The name is read once, but the progress text follows the exporter's signal, so the row need not
// be rebuilt for each step of the render.
QWidget* videoRow(exporting::ExportManager& exporter, QWidget* parent)
{
    const QString name = exporter.renderingVideoNameText();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("videoRow"));
    QHBoxLayout* layout = rowFrame(row, 8);
    layout->addWidget(spinnerColumn(row));
    QVBoxLayout* column = textColumn(3);
    column->addWidget(new ThemedLabel(QStringLiteral("Rendering turntable video"), pixelFont(13, QFont::DemiBold),
                                      ThemeColor::ink, row));
    auto* detail = new ThemedLabel(name, pixelFont(10.5), ThemeColor::inkSecondary, row);
    detail->setObjectName(QStringLiteral("videoName"));
    column->addWidget(detail);
    auto* progress = new ThemedLabel(QString(), pixelFont(10.5), ThemeColor::inkTertiary, row);
    progress->setObjectName(QStringLiteral("videoProgress"));
    column->addWidget(progress);
    const auto follow = [&exporter, progress] {
        // The progress may be absent, before or after a render for instance, and the line is then
        // emptied so that no old figure stays.
        const auto& now = exporter.videoProgress();
        progress->setText(now ? now->text() : QString());
    };
    // The signal comes only with a change, so the first text is filled in by hand.
    follow();
    // The label is the connection's context, so the connection ends with it and the exporter never
    // calls into a deleted row.
    QObject::connect(&exporter, &exporting::ExportManager::videoProgressChanged, progress, follow);
    layout->addLayout(column, 1);
    auto* stop = iconButton(QStringLiteral("stop"), QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary,
                            QStringLiteral("Stop rendering this video; nothing is saved"),
                            QStringLiteral("Stop rendering ") + name, row);
    QObject::connect(stop, &QAbstractButton::clicked, &exporter, &exporting::ExportManager::cancelVideoRender);
    layout->addWidget(stop);
    return row;
}

QWidget* retopoRow(const RowContext& context, QWidget* parent)
{
    mesh::RetopoActivity& retopo = context.model->retopoActivity();
    // The state is optional and is used only while the row is built; no handler keeps this
    // reference. Each use below tests it, so a run that has just ended gives empty texts instead
    // of reading a missing value.
    const auto& state = retopo.state();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("retopoRow"));
    QHBoxLayout* layout = rowFrame(row, 8);
    layout->addWidget(spinnerColumn(row));
    QVBoxLayout* column = textColumn(3);
    auto* title = new ThemedLabel(state ? state->jobName + QStringLiteral(" \u00B7 ") + state->detail : QString(),
                                  pixelFont(13, QFont::DemiBold), ThemeColor::ink, row);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(title);
    auto* stage
        = new ThemedLabel(state ? retopoStageText(state->stage) + QStringLiteral(". Uses a lot of CPU.") : QString(),
                          pixelFont(10.5), ThemeColor::inkSecondary, row);
    stage->setObjectName(QStringLiteral("retopoStage"));
    column->addWidget(stage);
    layout->addLayout(column, 1);
    auto* stop = iconButton(QStringLiteral("stop"), QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary,
                            QStringLiteral("Stop building this quad version"),
                            QStringLiteral("Stop retopologizing ") + (state ? state->jobName : QString()), row);
    // Cancel goes to the activity as a whole and names no job, so it applies to whatever run is
    // current at the click.
    QObject::connect(stop, &QAbstractButton::clicked, row, [&retopo] { retopo.cancel(); });
    layout->addWidget(stop);
    return row;
}

} // namespace sculptory::ui::activity
