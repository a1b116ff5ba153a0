/*
 * Runs the result screen as a switch between three pages, with chooseStage as the one place that
 * decides which is on screen. A change of the mounted volume or of the wanted stage leads to
 * chooseStage, which deletes the page and builds another; a change in the history or the
 * coordinator leads to followJob, which refreshes the record in the shared state. The state, the
 * crop session and the camera controller outlive the pages, so a rebuilt page works on the same
 * objects. Camera keys arrive through an application-wide event filter that is removed when the
 * screen is hidden.
 */
#include "ui/result/ResultView.h"

#include "core/UserDefaults.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "render/SavedLook.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/inspector/OfflineProjectView.h"
#include "ui/inspector/ResultState.h"
#include "ui/inspector/ViewerInspector.h"
#include "ui/result/FinishedStagePreview.h"
#include "ui/result/ModelStage.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/WindowUndo.h"
#include "viewer/CropSession.h"
#include "viewer/ModelPreviewController.h"
#include "export/RenderAngle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStackedLayout>
#include <QTextEdit>

namespace sculptory::ui {

ResultView::ResultView(app::AppModel& model, core::GenerationJob job, InspectorServices services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services.resolved(model)),
      m_state(std::make_unique<ResultState>(std::move(job))), m_crop(std::make_unique<viewer::CropSession>()),
      m_controller(std::make_unique<viewer::ModelPreviewController>())
{
    setObjectName(QStringLiteral("resultView"));
    // Every new screen starts from the look saved for new models (or the built-in one).
    const render::SavedLook look = render::SavedLook::current(*m_services.defaults);
    m_state->setMode(look.mode());
    m_state->setLighting(look.lighting);
    m_state->setGroundShadow(look.groundShadow);
    m_crop->showJob(m_state->job().id);
    offerUndo(this, m_crop->undoGroup()); // Edit › Undo and Ctrl+Z take back a crop

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    connect(&m_model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, &ResultView::chooseStage);
    connect(&m_model, &app::AppModel::finishedStageViewChanged, this, &ResultView::chooseStage);
    connect(&m_model, &app::AppModel::exportSheetRequestChanged, this, [this] {
        // In the other stages the request stays in the model, and chooseStage opens it once the
        // live stage appears.
        if (m_stage == Stage::live)
            openExport(m_model.exportSheetRequest());
    });
    connect(m_crop.get(), &viewer::CropSession::isActiveChanged, this, [this](bool active) {
        if (m_stage == Stage::live)
            m_model.setCropModeActive(active);
        if (active)
            m_crop->loadCentroids(m_state->shownPath());
    });
    connect(m_state.get(), &ResultState::previewOverrideChanged, this, [this] {
        // An active crop works on the centroids of the shown file, so a change of version loads
        // them again.
        if (m_crop->isActive())
            m_crop->loadCentroids(m_state->shownPath());
        // Only a version picked on this screen is remembered for the project; one put back, or
        // borrowed by the export sheet, must not overwrite that choice.
        if (!m_versionBorrowed && !m_exportSheet)
            m_model.setChosenVersion(m_state->job().id, m_state->previewOverride());
    });
    connect(m_state.get(), &ResultState::errorChanged, this, &ResultView::showError);
    // The job's record keeps growing after the screen opens (its statistics, preview and
    // lighter copy come from the steps after the run): the screen follows it.
    connect(&m_model.history(), &generation::GenerationHistoryStore::jobsChanged, this, &ResultView::followJob);
    connect(&m_model.coordinator(), &generation::GenerationCoordinator::currentJobChanged, this, &ResultView::followJob);
    connect(&m_model.coordinator(), &generation::GenerationCoordinator::viewedJobChanged, this, &ResultView::followJob);

    // The version is put back before the first page is built, so that page starts with the right
    // file.
    showChosenVersion();
    // Opening a finished project always starts on the Model stage.
    m_model.setFinishedStageView(app::AppModel::ProjectStage::model);
    // Called directly as well, so a page exists even if setting the stage changed nothing and sent
    // no signal.
    chooseStage();
}

ResultView::~ResultView()
{
    if (m_keysInstalled)
        qApp->removeEventFilter(this);
    if (m_exportSheet)
        delete m_exportSheet.data();
    // The page has to go while the state, the crop session and the controller are alive, because
    // its widgets are built on references to them. Left to the QWidget destructor, it would be
    // deleted after those members.
    clearStage();
    m_model.setCropModeActive(false);
}

void ResultView::setJob(const core::GenerationJob& job)
{
    const bool otherJob = job.id != m_state->job().id;
    {
        // Another job's record drops the version shown: it belonged to the previous job.
        const QScopedValueRollback borrowed(m_versionBorrowed, true);
        m_state->setJob(job);
    }
    // A newer record of the same job needs only the page built again, as its folder may have come
    // or gone.
    if (!otherJob) {
        chooseStage();
        return;
    }
    // Looks the version up by the id held in the state, so it has to come after the state has
    // taken the new job.
    showChosenVersion();
    m_crop->setActive(false);
    m_crop->showJob(job.id);
    m_model.setFinishedStageView(app::AppModel::ProjectStage::model);
    chooseStage();
}

void ResultView::followJob()
{
    const QString& id = m_state->job().id;
    std::optional<core::GenerationJob> fresh = m_model.history().job(id);
    const generation::GenerationCoordinator& coordinator = m_model.coordinator();
    // The history wins; the coordinator's viewed job, then its current one, is used only when the
    // history has no record with this id. Without a match the state keeps the record it has.
    for (const std::optional<core::GenerationJob>* held : {&coordinator.viewedJob(), &coordinator.currentJob()}) {
        if (!fresh && *held && (*held)->id == id)
            fresh = **held;
    }
    if (fresh)
        m_state->setJob(*fresh);
}

void ResultView::showChosenVersion()
{
    // The guard keeps the fallback from being stored: if the chosen file cannot be found, the
    // model is shown but the project's recorded choice stays.
    const QScopedValueRollback borrowed(m_versionBorrowed, true);
    std::optional<QString> chosen = m_model.chosenVersion(m_state->job().id);
    if (chosen && !QFileInfo::exists(*chosen))
        chosen.reset();
    m_state->setPreviewOverride(chosen);
}

void ResultView::clearStage()
{
    // The page is either the parent of the live widgets or the single offline or preview widget
    // itself, so one delete frees them all and the pointers below must be cleared with it.
    if (m_page) {
        m_stack->removeWidget(m_page);
        delete m_page;
    }
    m_page = nullptr;
    m_modelStage = nullptr;
    m_inspector = nullptr;
    m_offline = nullptr;
    m_preview = nullptr;
}

// A missing folder outranks everything else, and an imported model skips the preview, so it is
// live whenever its folder exists. The page is rebuilt even when the stage stays the same, so
// pointers taken from modelStage() or inspector() do not survive this call.
void ResultView::chooseStage()
{
    const core::GenerationJob& job = m_state->job();
    Stage stage = Stage::live;
    if (job.jobFolderPath.isEmpty() || !QFileInfo::exists(job.jobFolderPath))
        stage = Stage::offline;
    else if (!job.imported.value_or(false) && m_model.finishedStageView() != app::AppModel::ProjectStage::model)
        stage = Stage::preview;

    // m_stage reads live before anything has been built, so the pointer is what tells a first
    // build from a rebuild.
    const bool wasLive = m_stage == Stage::live && m_modelStage;
    clearStage();
    m_stage = stage;
    switch (stage) {
    case Stage::offline:
        m_offline = new OfflineProjectView(m_model, job, m_services, viewSlots().showSettingsWindow, this);
        m_page = m_offline;
        break;
    case Stage::preview:
        m_preview = new FinishedStagePreview(job, m_model.finishedStageView(), [this] {
            m_model.generator().loadForRegenerate(m_state->job());
        }, this);
        m_page = m_preview;
        break;
    case Stage::live:
        buildLive();
        break;
    }
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_page);
    if (stage != Stage::live) {
        // The crop signal's handler reports to the model only in the live stage, and m_stage has
        // already changed, so the model is told directly as well.
        m_crop->setActive(false);
        m_model.setCropModeActive(false);
    } else if (!wasLive) {
        openExport(m_model.exportSheetRequest()); // a request made before the stage was shown
    }
}

void ResultView::buildLive()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stage and the inspector get the same state and crop session, which is how they stay in
    // step. The callbacks capture this screen, which outlives the page.
    InspectorContext context{m_model, *m_state, *m_crop, m_services, [this] { resetCamera(); },
                             [this] { m_model.generator().loadForRegenerate(m_state->job()); }};
    ModelStage::Actions actions{[this] { toggleSpin(); }, [this] { resetCamera(); },
                                [this](const QVector3D& direction) { aim(direction); }};
    m_modelStage = new ModelStage(context, *m_controller, actions, page);
    row->addWidget(m_modelStage, 1);
    m_inspector = new ViewerInspector(context, page);
    row->addWidget(m_inspector);
    m_page = page;
}

// The flag in the state decides the direction, not the controller. Whatever else stops the spin
// must therefore clear the flag too, as resetCamera and aim do, or the next press would stop a
// spin that is not running.
void ResultView::toggleSpin()
{
    if (m_state->spinning())
        m_controller->stopPreview();
    else
        m_controller->previewSpin(true, m_state->lighting().spinSeconds);
    m_state->setSpinning(!m_state->spinning());
}

void ResultView::resetCamera()
{
    m_controller->stopPreview();
    m_state->setSpinning(false);
    m_state->bumpReloadToken();
}

void ResultView::aim(const QVector3D& direction)
{
    m_controller->stopPreview();
    m_state->setSpinning(false);
    m_controller->pointCamera(direction, 1);
}

void ResultView::openExport(std::optional<app::AppModel::ExportKind> kind)
{
    if (!kind)
        return;
    // The kind is recorded even when a sheet is already open. Clearing the request may signal
    // again; that call arrives here without a kind and ends at the check above.
    m_exportKind = *kind;
    if (m_model.exportSheetRequest())
        m_model.setExportSheetRequest(std::nullopt);
    if (m_exportSheet || !viewSlots().exportSheet)
        return;
    // The sheet shows the chosen version, then versions and lighter copies of its own; once
    // it closes, the screen shows the chosen version again.
    QDialog* sheet = nullptr;
    {
        // m_exportSheet is set only after the factory returns, so this flag covers version changes
        // made while the sheet is being built. From then on the pointer itself blocks them.
        const QScopedValueRollback borrowed(m_versionBorrowed, true);
        sheet = viewSlots().exportSheet(m_model, window());
    }
    if (!sheet)
        return;
    m_exportSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_exportSheet = nullptr;
        m_state->clearExportOverlays();
        showChosenVersion();
        // The sheet is still sending its finished signal here, so it must not be deleted on the
        // spot.
        sheet->deleteLater();
    });
    sheet->open();
}

bool ResultView::viewerKey(QKeyEvent* event)
{
    if (m_stage != Stage::live || m_exportSheet || m_crop->isActive()
        || m_model.finishedStageView() != app::AppModel::ProjectStage::model)
        return false;
    // Lower case makes F and S work with Shift or Caps Lock too. Keys that produce no text, such
    // as the arrows, are left to others.
    const QString text = event->text().toLower();
    if (text.isEmpty())
        return false;
    static const std::pair<QString, exporting::RenderAngle> presets[] = {
        {QStringLiteral("1"), exporting::RenderAngle::front},
        {QStringLiteral("2"), exporting::RenderAngle::side},
        {QStringLiteral("3"), exporting::RenderAngle::back},
        {QStringLiteral("4"), exporting::RenderAngle::threeQuarter},
    };
    for (const auto& [key, angle] : presets) {
        if (text == key) {
            aim(exporting::direction(angle));
            return true;
        }
    }
    if (text == QLatin1String("f")) {
        resetCamera();
        return true;
    }
    if (text == QLatin1String("s")) {
        toggleSpin();
        return true;
    }
    return false;
}

bool ResultView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys held with Ctrl, Alt or Meta belong to shortcuts: Alt+F must not reset the camera.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Digits and letters typed into a text or number field belong to that field, not to the
    // camera.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus))
        return false;
    // Only keys meant for this screen's window, once (the event reaches the filter once per
    // receiver on its way up; take it at the window).
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || !target->isWindow() || target != window())
        return false;
    // True stops the key here; false lets the window handle it as usual. A child widget that
    // accepts the key ends its way up, so such a key does not get this far.
    return viewerKey(key);
}

void ResultView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event also comes when a minimised window is restored; the flag keeps one installation
    // for each removal.
    if (!m_keysInstalled) {
        qApp->installEventFilter(this);
        m_keysInstalled = true;
    }
}

void ResultView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous event comes from the window system, as when the window is minimised. The
    // filter and crop mode are then kept for its return.
    if (event->spontaneous())
        return;
    if (m_keysInstalled) {
        qApp->removeEventFilter(this);
        m_keysInstalled = false;
    }
    m_model.setCropModeActive(false);
}

void ResultView::showError()
{
    const std::optional<core::AppError>& error = m_state->error();
    // Clearing the error when the box closes can send errorChanged again; that second call ends
    // here.
    if (!error)
        return;
    QMessageBox* box = showAppError(this, *error, &m_model);
    connect(box, &QMessageBox::finished, this, [this] { m_state->setError(std::nullopt); });
}

} // namespace sculptory::ui

#include "moc_ResultView.cpp"
