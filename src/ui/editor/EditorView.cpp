/*
 * Hosts the editor pane: one stage widget chosen by the route, an optional backdrop behind it, the
 * drop target, and the dialogs the generator's state calls for. Changes in the coordinator and the
 * generator lead to reroute, which replaces the stage only when the route's key changes. Generator
 * changes also lead to presentPending, which compares each pending request with the dialog open
 * for it and opens, replaces or closes to match. The dialogs are made on the top-level window and
 * found by name in m_sheets. Their answers are written back to the generator, which remains the
 * holder of what is pending.
 */
#include "ui/editor/EditorView.h"

#include "app/AppModel.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/entry/OpenedUrls.h"
#include "core/AppSettings.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/StorageMonitor.h"
#include "ui/editor/DropIntake.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/EmptyDropView.h"
#include "ui/editor/IntakeSheets.h"
#include "ui/editor/ReadyRules.h"
#include "ui/editor/ReadyView.h"
#include "ui/editor/RecoveryActions.h"
#include "ui/editor/VideoFramePickerSheet.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/ThemedButton.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui::editor {

using Field = generation::GeneratorViewModel::Field;

namespace {

// What a stage whose area has not landed shows instead: its words, and the actions it would
// offer as plain buttons.
QWidget* placeholderStage(const QString& name, const QString& text, QWidget* parent,
                          const QList<std::pair<QString, std::function<void()>>>& actions = {})
{
    auto* stage = new QWidget(parent);
    stage->setObjectName(name);
    auto* column = new QVBoxLayout(stage);
    column->addStretch(1);
    auto* label = new ThemedLabel(text, 13, ThemeColor::inkSecondary, QFont::Normal, stage);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto& [title, action] : actions) {
        auto* button = quietButton(title, {}, 12, stage, ClickFocus::tabOnly);
        // The stage is the connection's context, so an action cannot be triggered once its stage
        // has been deleted.
        QObject::connect(button, &QPushButton::clicked, stage, action);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return stage;
}

} // namespace

EditorView::EditorView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_importer(new app::OpenedUrlHandler(model, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("editorView"));
    setAcceptDrops(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    repaintWithTheme(this);

    // Import errors take the same path as the generator's own, so presentError shows both and only
    // one alert is tracked.
    connect(m_importer, &app::OpenedUrlHandler::importError, this,
            [this](const core::AppError& error) { m_model.generator().setPresentedError(error); });

    auto& coordinator = m_model.coordinator();
    connect(&coordinator, &generation::GenerationCoordinator::phaseChanged, this, &EditorView::reroute);
    connect(&coordinator, &generation::GenerationCoordinator::viewedJobChanged, this, &EditorView::reroute);
    connect(&coordinator, &generation::GenerationCoordinator::currentJobChanged, this, &EditorView::reroute);
    connect(&m_model.generator(), &generation::GeneratorViewModel::changed, this,
            [this](Field field) { generatorChanged(int(field)); });
    // The signals report later changes only, so the first stage has to be built by hand.
    reroute();
}

EditorView::~EditorView()
{
    // The sheets are given the window as parent and would outlive this view, while their callbacks
    // capture `this`. Deleting them here prevents a late click from reaching a destroyed view;
    // sheets already gone read as null and are skipped.
    for (const auto& sheet : std::as_const(m_sheets))
        if (sheet)
            delete sheet.data();
}

// --- Routing ------------------------------------------------------------------------------------

void EditorView::reroute()
{
    const auto& coordinator = m_model.coordinator();
    const auto& generator = m_model.generator();
    EditorRouteInput input;
    input.phase = coordinator.phase();
    input.viewedJob = coordinator.viewedJob();
    input.currentJob = coordinator.currentJob();
    input.showComposer = generator.showComposer();
    // A loaded photo is read from the image itself, which is why generatorChanged reroutes on
    // originalImage as well as on showComposer.
    input.photoLoaded = generator.originalImage() != nullptr;
    const AmbientMood mood = ambientMood(input);
    // The second condition covers a backdrop factory that is registered after the view was made:
    // the mood has not changed, yet there is still no backdrop.
    if (mood != m_mood || (!m_backdrop && viewSlots().ambientBackdrop)) {
        m_mood = mood;
        placeBackdrop();
        update();
    }
    const EditorRoute next = route(input);
    const QString key = routeKey(next);
    // Keeping the widget while the key is equal preserves what the user has typed or scrolled in
    // it. A setup route, for instance, has the same key whichever photo is loaded.
    if (m_stage && key == m_routeKey)
        return;
    m_route = next;
    m_routeKey = key;
    QWidget* old = m_stage;
    m_stage = makeStage(m_route);
    m_layout->addWidget(m_stage);
    // The old stage is hidden at once but deleted later from the event loop, because this call may
    // come from a click on one of its own buttons. Deleting it directly would destroy the button
    // while its signal is still being delivered.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Emitted last, when m_route and m_stage already describe the new route.
    emit routeChanged();
}

// Asks the slot table first and otherwise uses the editor's own view or a placeholder, so a stage
// appears also when its slot is empty.
QWidget* EditorView::makeStage(const EditorRoute& route)
{
    const ViewSlots& table = viewSlots();
    using Stage = EditorRoute::Stage;
    switch (route.stage) {
    case Stage::emptyDrop:
        return table.emptyDrop ? table.emptyDrop(m_model, this) : new EmptyDropView(m_model, this);
    case Stage::setup: return table.setupPage ? table.setupPage(m_model, this) : new ReadyView(m_model, this);
    case Stage::progress:
        if (table.progressStage)
            return table.progressStage(m_model, this);
        return placeholderStage(QStringLiteral("progressPlaceholder"), QStringLiteral("Generating your model\u2026"), this);
    case Stage::result:
        // The job is optional in a route, so it is tested before the dereference; without one the
        // placeholder appears with empty text.
        if (table.resultScreen && route.job)
            return table.resultScreen(m_model, *route.job, this);
        return placeholderStage(QStringLiteral("resultPlaceholder"),
                                route.job ? QStringLiteral("\u201C%1\u201D is ready.").arg(route.job->name) : QString(), this);
    case Stage::failure: {
        FailureStageContent content;
        content.job = route.job;
        content.failed = route.failed;
        content.message = route.message;
        // An action that is not offered stays an empty function. The placeholder below makes
        // buttons only for the functions that are set.
        if (route.offersEdit)
            content.edit = RecoveryActions::editAction(m_model, route.job);
        if (route.offersRetry)
            content.retry = RecoveryActions::retryAction(m_model, route.job);
        if (route.offersFallback)
            content.fallback = RecoveryActions::fallbackAction(m_model, route.job);
        if (table.failureStage)
            return table.failureStage(m_model, content, this);
        QList<std::pair<QString, std::function<void()>>> actions;
        if (content.edit)
            actions.append({QStringLiteral("Edit"), content.edit});
        if (content.retry)
            actions.append({QStringLiteral("Try Again"), content.retry});
        if (content.fallback)
            actions.append({QStringLiteral("Use the other engine"), content.fallback});
        return placeholderStage(QStringLiteral("failurePlaceholder"), content.message, this, actions);
    }
    case Stage::nothing: break;
    }
    // An empty widget instead of null, because reroute adds the result to the layout and reads a
    // null m_stage as no stage built yet.
    auto* nothing = new QWidget(this);
    nothing->setObjectName(QStringLiteral("noStage"));
    return nothing;
}

void EditorView::placeBackdrop()
{
    const auto& makeBackdrop = viewSlots().ambientBackdrop;
    if (!makeBackdrop)
        return;
    // A new backdrop for the new mood, under the stage; it takes no clicks.
    QWidget* old = m_backdrop;
    m_backdrop = makeBackdrop(m_mood, this);
    // The backdrop stays out of the layout, which would put it above or below the stage in the
    // column instead of behind it. Its size therefore has to be set by hand, here and in
    // resizeEvent.
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
    m_backdrop->show();
    // The old backdrop goes only after the new one is in place; for the first backdrop this
    // deletes null, which does nothing.
    delete old;
}

void EditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_backdrop)
        m_backdrop->setGeometry(rect());
}

void EditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
    if (m_backdrop)
        return;
    // Without the backdrop's area: a faint glow in the mood's colour.
    std::optional<ThemeColor> glow;
    switch (m_mood) {
    case AmbientMood::idle: break;
    case AmbientMood::generating: glow = ThemeColor::accent; break;
    case AmbientMood::success: glow = ThemeColor::success; break;
    case AmbientMood::failure: glow = ThemeColor::danger; break;
    }
    if (!glow)
        return;
    QColor centre = Theme::color(*glow);
    centre.setAlphaF(0.10);
    // The same colour with no opacity, so the gradient fades in strength only and does not shift
    // towards another hue.
    QColor edge = centre;
    edge.setAlphaF(0);
    // The radius is 0.6 of the longer side. A pane of 1000 by 600 gets a radius of 600 while its
    // corners lie about 583 from the centre, so the glow fades out there without a visible rim.
    QRadialGradient gradient(rect().center(), qMax(width(), height()) * 0.6);
    gradient.setColorAt(0, centre);
    gradient.setColorAt(1, edge);
    painter.fillRect(rect(), gradient);
}

// --- Drops --------------------------------------------------------------------------------------

void EditorView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && DropIntake::accepts(*event->mimeData()))
        event->acceptProposedAction();
}

void EditorView::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test as on entry, so the answer stays the same while the drag moves across the
    // pane.
    if (event->mimeData() && DropIntake::accepts(*event->mimeData()))
        event->acceptProposedAction();
}

void EditorView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData())
        return;
    // The mime data belongs to the drag and must not be used after this handler, so its contents
    // become files right here.
    const QStringList files = DropIntake::collectDroppedFiles(*event->mimeData(), DropIntake::defaultDropsFolder());
    event->acceptProposedAction();
    takeDroppedFiles(files);
}

void EditorView::takeDroppedFiles(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // Models are tried first. When the importer takes the drop, it ends here and neither the
    // coordinator nor the composer is touched.
    if (m_importer->importModels(urls))
        return;
    m_model.coordinator().reset();
    const app::OpenedUrls sorted = app::OpenedUrls::sort(urls);
    if (sorted.photosAndVideos.isEmpty()) {
        // Nothing here the composer can use: say so instead of doing nothing.
        for (const QString& path : paths) {
            // Folders and missing paths are passed over, and the first regular file is reported;
            // the return after it keeps a drop of many files to a single alert.
            if (!QFileInfo(path).isFile())
                continue;
            m_model.generator().setPresentedError(core::AppError(
                QStringLiteral("Can\u2019t open this file"),
                QStringLiteral("\u201C%1\u201D is not a photo, a video or a 3D model Sculptory can open.")
                    .arg(QFileInfo(path).fileName()),
                QStringLiteral("Drop PNG, JPEG, HEIC, TIFF, WebP or BMP photos, an MP4 or MOV video, or a model file.")));
            return;
        }
        return;
    }
    // The complete list goes on, not just the sorted part: sort serves above only to find out
    // whether the drop holds a photo or video at all.
    m_model.generator().ingest(paths);
}

void EditorView::presentPendingMultiPick()
{
    // A copy, not a reference, because the request is cleared before it is acted on. Clearing
    // first means that a change signal arriving in between finds nothing left to present.
    const auto request = m_model.generator().multiPickRequest();
    if (!request)
        return;
    m_model.generator().setMultiPickRequest(std::nullopt);
    // The setting decides without asking when it names one of the two ways; any other value brings
    // up the chooser.
    const QString choice = m_model.settings().multiDropDefaultRaw();
    if (choice == QLatin1String("oneProject")) {
        combineAsAngles(*request);
    } else if (choice == QLatin1String("separateProjects")) {
        m_model.generator().importBatch(*request);
    } else {
        m_multiDrop = *request;
        closeSheet(QStringLiteral("multiDrop"));
        // The sheet's callbacks run after this function has returned, so they capture their own
        // copy of the paths.
        const QStringList paths = *request;
        // Both choices and the dismissal run this, so m_multiDrop is reset whichever way the
        // question ends.
        auto clear = [this] { m_multiDrop.reset(); };
        auto* sheet = new MultiDropChooserSheet(
            int(paths.size()),
            [this, paths, clear] {
                clear();
                combineAsAngles(paths);
            },
            [this, paths, clear] {
                clear();
                m_model.generator().importBatch(paths);
            },
            clear, window());
        m_sheets.insert(QStringLiteral("multiDrop"), sheet);
        sheet->open();
    }
}

void EditorView::combineAsAngles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The first path becomes the main photo and the rest its further views: a, b, c gives a as the
    // photo and b, c as views. A single path passes on an empty list.
    m_model.generator().importImage(paths.first());
    m_model.generator().addViewImages(paths.mid(1));
}

// --- Sheets and questions ---------------------------------------------------------------------------

QDialog* EditorView::openSheet(const QString& name) const
{
    // Null for an unknown name, for a sheet already deleted and for one that is hidden, so a
    // caller gets only a sheet that is on screen.
    const QPointer<QDialog> sheet = m_sheets.value(name);
    return sheet && sheet->isVisible() ? sheet.data() : nullptr;
}

void EditorView::closeSheet(const QString& name)
{
    // Taken out of the map before it closes, so code that runs during the closing no longer finds
    // it under its name.
    const QPointer<QDialog> sheet = m_sheets.take(name);
    if (!sheet)
        return;
    if (auto* editorSheet = qobject_cast<EditorSheet*>(sheet.data()))
        editorSheet->closeQuietly();
    else
        sheet->deleteLater();
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A request made while the pane was hidden was left alone by generatorChanged, so it is picked
    // up now.
    presentPendingMultiPick();
    const auto& generator = m_model.generator();
    // Likewise for a video whose reading began, or even ended, while the pane was hidden.
    if (generator.isExtractingVideo() || generator.videoFrames())
        m_showVideoFrames = true;
    presentPending();
    m_model.storage().refreshFreeSpace();
    m_model.refreshBackendHealth();
}

void EditorView::generatorChanged(int raw)
{
    const auto field = Field(raw);
    switch (field) {
    case Field::showComposer:
    case Field::originalImage: reroute(); break;
    case Field::multiPickRequest:
        if (isVisible())
            presentPendingMultiPick();
        break;
    // The flag is only raised here. It is lowered by the sheet's own callback, or by
    // presentVideoFrames when the reading ends without frames.
    case Field::isExtractingVideo:
        if (m_model.generator().isExtractingVideo())
            m_showVideoFrames = true;
        break;
    default: break;
    }
    // Deferred, so a question raised in the middle of another change sees the final state.
    QTimer::singleShot(0, this, &EditorView::presentPending);
}

void EditorView::presentPending()
{
    // A hidden pane opens no dialogs; showEvent calls this again, so whatever is pending then
    // appears.
    if (!isVisible())
        return;
    presentVideoFrames();
    presentLicense();
    presentSubjectPreview();
    presentQuestions();
    // Comes last, so that an alert opens on top of a sheet opened in the same pass.
    presentError();
}

void EditorView::presentVideoFrames()
{
    const auto& generator = m_model.generator();
    // A video that could not be read ends its reading without frames: the sheet goes, and
    // the error alert says why.
    if (m_showVideoFrames && !generator.isExtractingVideo() && !generator.videoFrames()) {
        m_showVideoFrames = false;
        closeSheet(QStringLiteral("videoFrames"));
        return;
    }
    // The map holds guarded pointers, so the entry of a deleted sheet reads as null and does not
    // stop the sheet for the next video.
    if (!m_showVideoFrames || m_sheets.value(QStringLiteral("videoFrames")))
        return;
    // The callback lowers the flag, as the next pass would otherwise open the sheet again while
    // the frames are still there.
    auto* sheet = new VideoFramePickerSheet(m_model, [this] { m_showVideoFrames = false; }, window());
    m_sheets.insert(QStringLiteral("videoFrames"), sheet);
    sheet->open();
}

void EditorView::presentError()
{
    auto& generator = m_model.generator();
    const auto& error = generator.presentedError();
    if (!error) {
        m_shownErrorID = QUuid();
        closeSheet(QStringLiteral("error"));
        return;
    }
    // Errors are told apart by id, not by text: the same error is not shown twice on repeated
    // passes, yet a second one with equal words gets its own alert.
    if (error->id() == m_shownErrorID)
        return;
    closeSheet(QStringLiteral("error"));
    m_shownErrorID = error->id();
    QMessageBox* box = showAppError(window(), *error, &m_model);
    box->setObjectName(QStringLiteral("editorError"));
    // Copied, because `error` refers into the generator and may no longer be valid when the box is
    // closed.
    const QUuid id = error->id();
    connect(box, &QDialog::finished, this, [this, id] {
        auto& generator = m_model.generator();
        // If a second error has replaced this one by the time its box finishes, the second must
        // stay; the id comparison keeps it from being cleared unseen.
        if (generator.presentedError() && generator.presentedError()->id() == id)
            generator.setPresentedError(std::nullopt);
    });
    m_sheets.insert(QStringLiteral("error"), box);
}

void EditorView::presentLicense()
{
    auto& generator = m_model.generator();
    const auto& request = generator.licenseAgreementRequest();
    QDialog* open = m_sheets.value(QStringLiteral("license"));
    if (!request) {
        closeSheet(QStringLiteral("license"));
        return;
    }
    // The open sheet already asks about this row, so it stays as the user left it. A request for
    // another row replaces it.
    if (open && open->property("rowID").toString() == request->id)
        return;
    closeSheet(QStringLiteral("license"));
    // The callbacks need the id after the request has been cleared, and `request` is only a
    // reference into the generator.
    const QString rowID = request->id;
    auto* sheet = new LicenseAgreementSheet(
        *request,
        [this, rowID] {
            // The agreement is stored and the request cleared before the start, so the new attempt
            // finds both settled. The three false flags count none of the questions in
            // presentQuestions as answered, so those can still come up.
            auto agreed = m_model.settings().agreedModelLicenses();
            agreed.insert(rowID);
            m_model.settings().setAgreedModelLicenses(agreed);
            m_model.generator().setLicenseAgreementRequest(std::nullopt);
            m_model.generator().start(false, false, false);
        },
        [this] { m_model.generator().setLicenseAgreementRequest(std::nullopt); }, window());
    sheet->setProperty("rowID", rowID);
    m_sheets.insert(QStringLiteral("license"), sheet);
    sheet->open();
}

void EditorView::presentSubjectPreview()
{
    auto& generator = m_model.generator();
    const auto& preview = generator.subjectPreview();
    if (!preview) {
        m_shownPreviewID = QUuid();
        closeSheet(QStringLiteral("subjectPreview"));
        return;
    }
    // Remembered by id and not by the open sheet, so a preview whose sheet was just closed does
    // not appear again while the generator still holds it.
    if (preview->id == m_shownPreviewID)
        return;
    closeSheet(QStringLiteral("subjectPreview"));
    m_shownPreviewID = preview->id;
    auto* sheet = new SubjectPreviewSheet(
        preview->subject ? *preview->subject : QImage(), [this] { m_model.generator().confirmSubjectPreview(); },
        [this] {
            // The old preview is cleared before the cutout runs, so a preview that comes out of
            // the new run is not wiped by this step.
            m_model.generator().setSubjectPreview(std::nullopt);
            m_model.generator().runSmartCutout();
        },
        [this] { m_model.generator().setSubjectPreview(std::nullopt); }, window());
    m_sheets.insert(QStringLiteral("subjectPreview"), sheet);
    sheet->open();
}

void EditorView::presentQuestions()
{
    auto& generator = m_model.generator();
    // The answers arrive long after this function has returned, so the callbacks hold a guarded
    // pointer and do nothing when the generator is gone.
    const QPointer<generation::GeneratorViewModel> g(&generator);
    // Each flag marks a question as accepted. Accepting the unused views passes only the last
    // flag, the thin photo set the last two, and the memory warning all three, so a new start
    // carries the answers already given along.
    const auto start = [g](bool memory, bool photoCount, bool unused) {
        if (g)
            g->start(memory, photoCount, unused);
    };

    // ask runs for all four questions on every pass, also with nothing pending, because that is
    // how a box whose question was withdrawn gets closed. Hence the empty texts for a missing
    // value.
    const auto& memory = generator.memoryConfirmation();
    ask(QStringLiteral("memory"), memory.has_value(), QStringLiteral("Not enough free memory"),
        memory ? ReadyRules::memoryMessage(memory->generatorName, memory->need, memory->available, memory->total) : QString(),
        QStringLiteral("Generate anyway"), true, QStringLiteral("Cancel"),
        [g] { if (g) g->setMemoryConfirmation(std::nullopt); }, [start] { start(true, true, true); });

    const auto& offer = generator.cutRemainingOffer();
    // The offer carries a number that goes into both the message and the button: with 3 the button
    // reads "Cut out all 3".
    ask(QStringLiteral("cutRemaining"), offer.has_value(), QStringLiteral("Cut out the other photos too?"),
        offer ? ReadyRules::cutRemainingMessage(*offer) : QString(),
        offer ? QStringLiteral("Cut out all %1").arg(*offer) : QString(), false, QStringLiteral("Just this one"),
        [g] { if (g) g->setCutRemainingOffer(std::nullopt); }, [g] { if (g) g->runBatchCutout(); });

    const auto& thin = generator.thinPhotoSetConfirmation();
    ask(QStringLiteral("thinPhotoSet"), thin.has_value(), QStringLiteral("Not many photos for a scan"),
        thin.value_or(QString()), QStringLiteral("Scan anyway"), false, QStringLiteral("Add more photos"),
        [g] { if (g) g->setThinPhotoSetConfirmation(std::nullopt); }, [start] { start(false, true, true); });

    const auto& unused = generator.unusedViewsConfirmation();
    ask(QStringLiteral("unusedViews"), unused.has_value(), QStringLiteral("Not all your photos will be used"),
        unused.value_or(QString()), QStringLiteral("Generate"), false, QStringLiteral("Cancel"),
        [g] { if (g) g->setUnusedViewsConfirmation(std::nullopt); }, [start] { start(false, false, true); });
}

// Brings one yes-or-no box in line with the generator. Nothing pending closes the box, the same
// message leaves it alone, and a new message replaces it, for example when the amount of free
// memory has changed.
void EditorView::ask(const QString& name, bool pending, const QString& title, const QString& message,
                     const QString& acceptText, bool destructive, const QString& cancelText, const Answer& clear,
                     const Answer& accept)
{
    QPointer<QDialog> open = m_sheets.value(name);
    if (!pending) {
        if (open) {
            // closeSheet deletes a message box only from the event loop, so it can still be closed
            // by the user until then. The mark makes its finished handler return without clearing
            // or accepting anything.
            open->setProperty("answered", true);
            closeSheet(name);
        }
        return;
    }
    if (open && open->property("message").toString() == message)
        return;
    if (open) {
        open->setProperty("answered", true);
        closeSheet(name);
    }
    auto* box = new QMessageBox(window());
    box->setObjectName(name);
    // The box deletes itself once closed, and its entry in m_sheets then reads as null, which
    // leaves the name free for the next question.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // Kept as a property because the comparison above reads it on the next pass to see whether the
    // question is still the same.
    box->setProperty("message", message);
    QPushButton* acceptButton = box->addButton(literalText(acceptText), destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    acceptButton->setObjectName(QStringLiteral("acceptButton"));
    QPushButton* cancelButton = box->addButton(literalText(cancelText), QMessageBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Escape and Return both end in the cancelling button, so accepting takes a deliberate choice.
    box->setEscapeButton(cancelButton);
    box->setDefaultButton(cancelButton);
    // Every way of closing it clears the question first; only the accepting button acts.
    connect(box, &QDialog::finished, this, [box, acceptButton, clear, accept] {
        if (box->property("answered").toBool())
            return;
        // Marked before clear runs, since clear changes the generator and may lead back to ask
        // while this handler is still at work.
        box->setProperty("answered", true);
        const bool accepted = box->clickedButton() == acceptButton;
        // The order matters: accept may start a run that raises the same question again, and
        // clearing afterwards would wipe out that new question.
        clear();
        if (accepted)
            accept();
    });
    // Entered under its name before it opens, so a later pass finds this box instead of making a
    // second one. open() returns at once, and the answer arrives through finished.
    m_sheets.insert(name, box);
    box->open();
}

} // namespace sculptory::ui::editor

#include "moc_EditorView.cpp"
