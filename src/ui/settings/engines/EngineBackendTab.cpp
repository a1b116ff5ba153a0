/*
 * Shows the backend, the engine packs and the models folder, and rebuilds all of it from the model
 * in refresh(). The watch, the one-second ticker, showing the tab and a changed folder override
 * all lead there, so widgets are never patched in place. Buttons hand their work to the model, the
 * installers or the install prompts, and the row changes when the next refresh() reads the new
 * state. What has to survive a rebuild lives in members: the folder check, the open removal prompt
 * and the ticker.
 */
#include "ui/settings/engines/EngineBackendTab.h"

#include "app/AppModel.h"
#include "app/system/ModelDiagnostics.h"
#include "app/EngineReadiness.h"
#include "app/system/Diagnostics.h"
#include "core/AppSettings.h"
#include "core/Formatting.h"
#include "engines/EngineInstaller.h"
#include "engines/GenerationBackend.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/StorageMonitor.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/settings/engines/EngineWatch.h"
#include "generation/GenerationCoordinator.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sculptory::ui::settings {

using core::EngineKind;
using sculptory::engines::EngineInstaller;
using sculptory::engines::EnginePackState;

namespace {

ThemedLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return new ThemedLabel(text, pixelFont(11.5, QFont::DemiBold), ThemeColor::inkSecondary, parent);
}


} // namespace

// The tab keeps a reference to the model, which has to outlive it. The install prompts receive a
// callback that passes the manifest to installGenerator(), so installs begun here go through them.
// The folder check starts out with no folder and gets its real result in showEvent().
EngineBackendTab::EngineBackendTab(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_watch(new EngineWatch(model, this))
    , m_prompts(new InstallPrompts(model, this, [this](const storage::ModelManifest& row) { m_model.installGenerator(row); }))
    , m_validation(storage::ModelFolderValidator::validate(std::nullopt))
    , m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("engineBackendTab"));
    // Held as a replaceable function, so the folder question can be answered without this dialog.
    // It returns nothing when the dialog is dismissed, and callers then leave the setting as it
    // is.
    chooseFolder = [this]() -> std::optional<QString> {
        QFileDialog dialog(this, QStringLiteral("Choose Model Folder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use Model Folder"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("backendScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new FilledPanel(ThemeColor::panel, scroll);
    m_layout = new QVBoxLayout(page);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(10);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    connect(m_watch, &EngineWatch::changed, this, &EngineBackendTab::refresh);
    // The verification clock ticks once a second while a pack verifies.
    m_ticker->setInterval(1000);
    // The timer is only connected here; refresh() starts and stops it. A tick rebuilds the tab,
    // which is how the elapsed time in the verifying text moves on.
    connect(m_ticker, &QTimer::timeout, this, &EngineBackendTab::refresh);
    // A change of the stored id while the tab exists counts as the user's own choice, whichever
    // control caused it. The health is then asked for again because it describes the selected
    // backend.
    connect(&model.settings(), &core::AppSettings::selectedBackendIDChanged, this, [this] {
        m_model.settings().setUserChoseBackend(true);
        m_model.refreshBackendHealth();
    });
    refresh();
}

// The folder may have changed on disk while the tab was hidden, so it is checked again on showing.
// This comes before refresh(), which prints the stored result and does not check for itself.
void EngineBackendTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_validation = storage::ModelFolderValidator::validate(m_model.settings().modelFolderURL());
    m_model.modelDownloads().refresh();
    refresh();
}

// The order here is the order of the rows and has nothing to do with the preference order of the
// automatic pick. The kinds in the first list are shown even if they cannot be installed, and
// buildPackRow() then says why.
QList<EngineKind> EngineBackendTab::manageableEngines() const
{
    QList<EngineKind> kinds{EngineKind::trellis2MLX, EngineKind::triposG, EngineKind::spar3d,
                            EngineKind::sf3d,        EngineKind::tripoSR, EngineKind::sam3DObjects,
                            EngineKind::step1X,      EngineKind::hi3DGen, EngineKind::pixal3D};
    // lato2 is the one kind whose row can be missing. It needs a catalogue entry; a developer-only
    // entry also needs debug mode, and one marked as coming soon needs its development engine to
    // be available.
    if (const auto zovi = manifest(EngineKind::lato2)) {
        if ((!zovi->developerOnly || debugModeStored(m_model))
            && (!zovi->comingSoon || storage::ModelDownloadManager::devEngineAvailable(*zovi)))
            kinds << EngineKind::lato2;
    }
    kinds << EngineKind::objectCapture;
    return kinds;
}

// Returns a copy of the first generator of this kind, or nothing if the catalogue has none, a case
// that callers have to handle.
std::optional<storage::ModelManifest> EngineBackendTab::manifest(EngineKind kind) const
{
    for (const storage::ModelManifest& generator : generators(m_model)) {
        if (generator.engineKind == kind)
            return generator;
    }
    return std::nullopt;
}

// Asks through the prompts instead of installing directly. A kind without a catalogue entry is
// ignored.
void EngineBackendTab::beginInstall(EngineKind kind)
{
    if (const auto row = manifest(kind))
        m_prompts->get(*row);
}

// Searches by the object name that buildPackRow() gives the row, which is made from the displayed
// name; the two have to change together. Rows are replaced by refresh(), so the pointer is good
// for immediate use only.
QWidget* EngineBackendTab::packRow(EngineKind kind) const
{
    return findChild<QWidget*>(QStringLiteral("pack-") + EngineTexts::displayName(kind));
}

// Clears the page and builds it again from top to bottom. The scroll position is read before
// clearing, because an empty page has no range to hold it, and is put back at the end. On the
// first call from the constructor the position is simply 0.
void EngineBackendTab::refresh()
{
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("backendScroll"));
    const int position = scroll ? scroll->verticalScrollBar()->value() : 0;
    clearLayout(m_layout);
    QWidget* page = m_layout->parentWidget();
    const core::AppSettings& settings = m_model.settings();

    // Generation backend.
    m_layout->addWidget(sectionTitle(QStringLiteral("Generation backend"), page));
    auto* backendCard = new CardFrame(10, page);
    auto* backendLayout = new QVBoxLayout(backendCard);
    backendLayout->setContentsMargins(14, 10, 14, 10);
    // The choice is left out in the ordinary case, when debug mode is off and trellis2-mlx is
    // selected. With another backend selected it appears even without debug mode, so that there is
    // a way back.
    if (settings.debugMode() || settings.selectedBackendID() != QLatin1String("trellis2-mlx")) {
        // The group belongs to the card, so it goes away together with its buttons at the next
        // rebuild.
        auto* group = new QButtonGroup(backendCard);
        backendLayout->addWidget(
            new ThemedLabel(QStringLiteral("Backend"), pixelFont(12), ThemeColor::ink, backendCard));
        // Backends that run alike on this computer carry one name (both stored TRELLIS.2
        // variants compute on CUDA or the CPU): each name is offered once, as the chosen
        // backend where it is one of them.
        QStringList offered;
        for (const auto& backend : m_model.backends()) {
            // This id is offered in debug mode, or when it is already the selected one and would
            // otherwise be missing from its own list.
            if (backend->id() == QLatin1String("trellis2") && !settings.debugMode()
                && settings.selectedBackendID() != backend->id())
                continue;
            const bool chosen = settings.selectedBackendID() == backend->id();
            // Suppose backends A and B share a name. With B selected, A is passed over because its
            // namesake is the chosen one, and B is offered. With neither selected, A is offered as
            // the first of the two and B is dropped because its name is already in the list.
            const bool namesake = std::ranges::any_of(m_model.backends(), [&](const auto& other) {
                return other != backend && other->displayName() == backend->displayName()
                       && settings.selectedBackendID() == other->id();
            });
            if (offered.contains(backend->displayName()) || (!chosen && namesake))
                continue;
            offered.append(backend->displayName());
            auto* option = new QRadioButton(backend->displayName(), backendCard);
            // Set before the signal is connected, so that showing the stored choice does not count
            // as making one.
            option->setChecked(settings.selectedBackendID() == backend->id());
            group->addButton(option);
            const QString id = backend->id();
            // Switching fires toggled twice, once for the button going off and once for the one
            // going on, and only the latter stores an id. The store waits for the next pass of the
            // event loop, because a refresh() following from it would clear away the button that
            // is still sending the signal.
            connect(option, &QRadioButton::toggled, this, [this, id](bool on) {
                if (on)
                    QTimer::singleShot(0, this, [this, id] { m_model.settings().setSelectedBackendID(id); });
            });
            backendLayout->addWidget(option);
        }
    }
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(new ThemedLabel(QStringLiteral("Status"), pixelFont(12), ThemeColor::ink, backendCard));
    status->addStretch(1);
    // The status is that of the backend named above, not of the engine picked for the next run.
    const core::BackendHealth& health = m_model.runtimeHealth();
    // A state other than ready or degraded shows as danger, which includes an unavailable backend.
    status->addWidget(new StatusDot(health.state == core::BackendHealth::State::ready      ? ThemeColor::success
                                    : health.state == core::BackendHealth::State::degraded ? ThemeColor::warning
                                                                                            : ThemeColor::danger,
                                    backendCard));
    auto* healthText = new ThemedLabel(health.message, pixelFont(11.5), ThemeColor::inkSecondary, backendCard);
    healthText->setObjectName(QStringLiteral("health"));
    // A long reason ("No Python environment …") wraps instead of widening the sheet.
    healthText->setWordWrap(true);
    healthText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(healthText, 1);
    backendLayout->addLayout(status);
    m_layout->addWidget(backendCard);

    // Engines.
    m_layout->addWidget(sectionTitle(QStringLiteral("Engines"), page));
    auto* enginesCard = new CardFrame(10, page);
    auto* enginesLayout = new QVBoxLayout(enginesCard);
    enginesLayout->setContentsMargins(14, 10, 14, 10);
    enginesLayout->setSpacing(10);
    // Collected over all rows, since a single verifying pack is enough to keep the one shared
    // ticker running.
    bool verifying = false;
    bool first = true;
    for (EngineKind kind : manageableEngines()) {
        if (!first)
            enginesLayout->addWidget(new HairlineRule(enginesCard));
        first = false;
        enginesLayout->addWidget(buildPackRow(kind));
        // Not all kinds need to have an installer. An install without a start time does not count,
        // as its row has no elapsed time to show.
        if (const EngineInstaller* installer = m_model.engineInstaller(kind))
            verifying = verifying || (installer->state().isInstalling() && installer->verifyStartedAt());
    }
    // The failure is kept by the model, not by a row, so it appears once below all the engines and
    // stays through rebuilds until the model no longer reports it.
    if (const auto failure = m_model.engineInstallFailure()) {
        enginesLayout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *failure,
                                                 ThemeColor::danger, 11.5, enginesCard));
        auto* advice
            = new ThemedLabel(QStringLiteral("Your current engine is unchanged. If this keeps happening, copy the "
                                             "details and send them to support so we can look into it."),
                              pixelFont(11), ThemeColor::inkTertiary, enginesCard);
        advice->setWordWrap(true);
        enginesLayout->addWidget(advice);
        auto* copy = makeQuietButton(QStringLiteral("Copy error details"), enginesCard);
        copy->setObjectName(QStringLiteral("copyErrorDetails"));
        // The button needs its own copy of the text, because the local value is gone by the time
        // it is clicked.
        const QString text = *failure;
        connect(copy, &QAbstractButton::clicked, this, [this, text] { copyFailureDetails(text); });
        enginesLayout->addWidget(copy, 0, Qt::AlignLeft);
    }
    auto* explain
        = new ThemedLabel(QStringLiteral("An engine is the on-device program that runs a model. Each model family "
                                         "uses its own, and updates install in place. Nothing you generate "
                                         "leaves the device."),
                          pixelFont(11), ThemeColor::inkSecondary, enginesCard);
    explain->setWordWrap(true);
    enginesLayout->addWidget(explain);
    m_layout->addWidget(enginesCard);

    // Models folder.
    m_layout->addWidget(sectionTitle(QStringLiteral("Models folder"), page));
    auto* folderCard = new CardFrame(10, page);
    auto* folderLayout = new QVBoxLayout(folderCard);
    folderLayout->setContentsMargins(14, 10, 14, 10);
    folderLayout->setSpacing(6);
    // There is no configuration until a workspace is selected; the path then gives way to a short
    // sentence and the button below is disabled.
    const auto config = m_model.workspace().config();
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new ThemedLabel(QStringLiteral("Folder"), pixelFont(12), ThemeColor::ink, folderCard));
    folderRow->addStretch(1);
    auto* path = new ThemedLabel(config ? config->modelsPath : QStringLiteral("No workspace selected"), pixelFont(11),
                                 ThemeColor::inkSecondary, folderCard);
    path->setObjectName(QStringLiteral("modelsFolder"));
    path->setFont(pixelFont(11, QFont::Normal, true));
    folderRow->addWidget(path);
    folderLayout->addLayout(folderRow);
    auto* reveal = makeQuietButton(QStringLiteral("Show in Folder"), folderCard);
    reveal->setEnabled(config && m_model.workspace().isVolumeMounted());
    // Workspace and drive are looked at again on the click, because the drive may have been
    // unplugged since the button was enabled.
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        const auto current = m_model.workspace().config();
        if (current && m_model.workspace().isVolumeMounted())
            QDesktopServices::openUrl(QUrl::fromLocalFile(current->modelsPath));
    });
    folderLayout->addWidget(reveal, 0, Qt::AlignLeft);
    auto* folderNote
        = new ThemedLabel(QStringLiteral("Every model you download lives here, inside your workspace. Add or "
                                         "remove models in the Engines pane; removing one frees its space, and "
                                         "nothing else on the drive is touched."),
                          pixelFont(11), ThemeColor::inkSecondary, folderCard);
    folderNote->setWordWrap(true);
    folderLayout->addWidget(folderNote);
    if (settings.debugMode()) {
        auto* overrideRow = new QHBoxLayout;
        overrideRow->addWidget(
            new ThemedLabel(QStringLiteral("TRELLIS.2 override"), pixelFont(12), ThemeColor::ink, folderCard));
        overrideRow->addStretch(1);
        auto* value = new ThemedLabel(settings.modelFolderPath().isEmpty() ? QStringLiteral("Auto (Models/TRELLIS2)")
                                                                           : settings.modelFolderPath(),
                                      pixelFont(11), ThemeColor::inkSecondary, folderCard);
        value->setFont(pixelFont(11, QFont::Normal, true));
        overrideRow->addWidget(value);
        folderLayout->addLayout(overrideRow);
        auto* buttons = new QHBoxLayout;
        auto* choose = makeQuietButton(QStringLiteral("Choose\u2026"), folderCard);
        // The order matters: the path is stored first, the check reads it back from the settings,
        // the health is asked for with the new folder in place, and refresh() comes last to show
        // the new result. Without the new check the old text would stay under the buttons.
        connect(choose, &QAbstractButton::clicked, this, [this] {
            const auto folder = chooseFolder ? chooseFolder() : std::nullopt;
            if (!folder)
                return;
            m_model.settings().setModelFolderPath(*folder);
            m_validation = storage::ModelFolderValidator::validate(m_model.settings().modelFolderURL());
            m_model.refreshBackendHealth();
            refresh();
        });
        buttons->addWidget(choose);
        auto* clearButton = makeQuietButton(QStringLiteral("Clear"), folderCard);
        clearButton->setEnabled(!settings.modelFolderPath().isEmpty());
        // The box is a child of the tab and not of the card, because refresh() can replace the
        // card while the question is open. It opens without blocking and deletes itself when
        // closed, so the answer is handled in the finished signal.
        connect(clearButton, &QAbstractButton::clicked, this, [this] {
            auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Clear the TRELLIS.2 override?"),
                                        QStringLiteral("Clear the TRELLIS.2 override?"), QMessageBox::NoButton, this);
            box->setInformativeText(QStringLiteral("This only unsets the override here. The model files on your drive "
                                                   "are not deleted, and it is auto-detected again from Models/TRELLIS2."));
            box->setAttribute(Qt::WA_DeleteOnClose);
            QPushButton* confirm = box->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
            box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            // Closing the box or pressing Cancel leaves a different clicked button, or none, and
            // so changes nothing. On confirmation an empty path stands for no override, and the
            // steps are the same as after choosing a folder.
            connect(box, &QMessageBox::finished, this, [this, box, confirm] {
                if (box->clickedButton() != confirm)
                    return;
                m_model.settings().setModelFolderPath(QString());
                m_validation = storage::ModelFolderValidator::validate(m_model.settings().modelFolderURL());
                m_model.refreshBackendHealth();
                refresh();
            });
            box->open();
        });
        buttons->addWidget(clearButton);
        buttons->addStretch(1);
        folderLayout->addLayout(buttons);
        // Prints the stored check. Running it here would go to the disk again on each rebuild,
        // which during a verification means once a second.
        auto* check = new ThemedLabel(m_validation.detail, pixelFont(11), ThemeColor::inkSecondary, folderCard);
        check->setObjectName(QStringLiteral("folderCheck"));
        check->setWordWrap(true);
        folderLayout->addWidget(check);
    }
    m_layout->addWidget(folderCard);

    // Low space.
    const auto space = m_model.storage().workspaceState();
    // The other states of the workspace add no line here.
    if (space.kind == storage::StorageMonitor::WorkspaceState::Kind::low) {
        m_layout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"),
                                            QStringLiteral("Workspace drive is getting low (")
                                                + core::formatByteCount(space.freeBytes) + QStringLiteral(" free)."),
                                            ThemeColor::warning, 11, page));
    }
    m_layout->addStretch(1);
    showAll(m_layout);
    // Starting a running timer would begin its interval anew, so frequent refreshes could keep
    // pushing the next tick away; hence the test for an active one. Once no pack is verifying, the
    // refresh stops the timer, including when that refresh came from the timer itself.
    if (verifying && !m_ticker->isActive())
        m_ticker->start();
    else if (!verifying)
        m_ticker->stop();
    // Queued, so that the new rows can be laid out before the position is set; a scroll bar limits
    // a value to the range it has at that moment. The scroll area is the context object, so the
    // call is dropped if the area is gone by then.
    if (scroll)
        QMetaObject::invokeMethod(scroll, [scroll, position] { scroll->verticalScrollBar()->setValue(position); },
                                  Qt::QueuedConnection);
}

// Builds one engine's row: names and status in the header, then an optional note, then either the
// progress of an install or a line about an update. The installer may be null, and the later code
// relies on the installing flag being true only when there is one. The widget is returned without
// being added to a layout; refresh() does that.
QWidget* EngineBackendTab::buildPackRow(EngineKind kind)
{
    auto* rowWidget = new QWidget(m_layout->parentWidget());
    rowWidget->setObjectName(QStringLiteral("pack-") + EngineTexts::displayName(kind));
    auto* layout = new QVBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    EngineInstaller* installer = m_model.engineInstaller(kind);
    const bool installing = installer && installer->state().isInstalling();

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(
        new ThemedLabel(EngineTexts::displayName(kind), pixelFont(12, QFont::DemiBold), ThemeColor::ink, rowWidget));
    names->addWidget(new ThemedLabel(EngineTexts::purpose(kind), pixelFont(10.5), ThemeColor::inkTertiary, rowWidget));
    header->addLayout(names, 1);
    ThemedLabel* rowNote = nullptr; // a sentence under the row: why it cannot be had or run
    // While a pack installs, the header shows just the names and the progress below replaces the
    // status. Otherwise the chain of cases is read from the top and the first that applies wins,
    // so an installed pack is shown as such even if its catalogue entry would be withheld.
    if (!installing) {
        const auto row = manifest(kind);
        // Adds the status text at the right end of the header under a common object name. A case
        // calls it once, so a row has at most one such label.
        auto trailing = [&](const QString& text, ThemeColor color) {
            auto* label = new ThemedLabel(text, pixelFont(11), color, rowWidget);
            label->setObjectName(QStringLiteral("packStatus"));
            header->addWidget(label);
            return label;
        };
        // This kind is settled first because it relies on a program on the computer and not on a
        // pack; no install or removal is offered for it.
        if (kind == EngineKind::objectCapture) {
            trailing(QStringLiteral("Uses COLMAP, installed on this computer"), ThemeColor::inkSecondary);
        } else if (installer && installer->state().kind() == EnginePackState::Kind::ready) {
            // An installed pack that failed its self-test cannot run: the row says so.
            const bool failedCheck = installer->packCheck().kind == engines::EnginePackCheck::Kind::failed;
            header->addWidget(new StatusDot(failedCheck ? ThemeColor::danger : ThemeColor::success, rowWidget));
            trailing(QStringLiteral("Installed pack ") + installer->state().version(), ThemeColor::inkSecondary);
            if (failedCheck) {
                rowNote
                    = new ThemedLabel(QStringLiteral("Its engine failed its check: ") + installer->packCheck().detail,
                                      pixelFont(11), ThemeColor::danger, rowWidget);
                rowNote->setObjectName(QStringLiteral("rowNote"));
                rowNote->setWordWrap(true);
            }
            header->addWidget(new EngineUpdateCapsule(m_model, kind, *m_watch, rowWidget));
            // The menu is enabled in this case alone, so removal is offered just for a pack that
            // is installed.
            rowWidget->setContextMenuPolicy(Qt::CustomContextMenu);
            // The position arrives in the row's own coordinates and has to be mapped to the
            // screen. The menu belongs to the tab, opens without blocking and deletes itself on
            // closing.
            connect(rowWidget, &QWidget::customContextMenuRequested, this, [this, kind, rowWidget](const QPoint& at) {
                auto* menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addAction(QStringLiteral("Remove engine"), this, [this, kind] { askRemovePack(kind); });
                menu->popup(rowWidget->mapToGlobal(at));
            });
        } else if (kind == EngineKind::trellis2MLX
                   && m_model.runtimeHealth().state != core::BackendHealth::State::unavailable) {
            // Reached when no pack is ready, yet the backend reports something other than
            // unavailable. A degraded backend therefore also counts as the engine of this
            // computer.
            trailing(QStringLiteral("Sculptory engine (this computer)"), ThemeColor::inkSecondary);
        } else if (!row) {
            trailing(QStringLiteral("Not installed"), ThemeColor::inkTertiary);
        } else if ((row->developerOnly && !debugModeStored(m_model))
                   || (row->comingSoon && !storage::ModelDownloadManager::devEngineAvailable(*row))) {
            // The same two conditions that hide lato2 in manageableEngines() keep the other kinds
            // listed, but without an install button.
            trailing(QStringLiteral("Coming soon"), ThemeColor::inkTertiary);
        } else if (!m_model.runnerScriptPresent(kind)) {
            trailing(QStringLiteral("Not available on Linux yet"), ThemeColor::inkTertiary);
        } else if (const std::optional<QString> reason = m_model.unofferedReason(*row)) {
            // Nothing is offered that could not be completed; the row says why instead.
            trailing(QStringLiteral("Not installed"), ThemeColor::inkTertiary);
            // The reason can be a long sentence, so it goes on its own wrapped line under the
            // header and the short status stays beside the name.
            rowNote = new ThemedLabel(*reason, pixelFont(11), ThemeColor::warning, rowWidget);
            rowNote->setObjectName(QStringLiteral("rowNote"));
            rowNote->setWordWrap(true);
        } else {
            trailing(QStringLiteral("Not installed"), ThemeColor::inkTertiary);
            // The install button exists in this last case only, after the earlier ones have ruled
            // out a missing entry, a missing runner script and a reason for not offering the
            // engine.
            auto* install = makeCapsuleButton(QStringLiteral("Install"), QStringLiteral("arrow.down.circle.fill"), rowWidget);
            install->setObjectName(QStringLiteral("install"));
            connect(install, &QAbstractButton::clicked, this, [this, kind] { beginInstall(kind); });
            header->addWidget(install);
        }
    }
    layout->addLayout(header);
    if (rowNote)
        layout->addWidget(rowNote);

    if (installing) {
        // One progress value covers two phases: below 0.9 it is the download, from 0.9 on the
        // verification. The download is scaled back to a full bar, so 0.45 shows as 50%. Digits
        // after the point are cut off and not rounded: 0.899 gives 99%, not 100%.
        const double fraction = installer->state().progress();
        if (fraction < 0.9) {
            layout->addWidget(makeProgressBar(fraction / 0.9, rowWidget));
            auto* line = new QHBoxLayout;
            auto* text = new ThemedLabel(QStringLiteral("Downloading\u2026 ")
                                             + QString::number(static_cast<long long>(std::trunc(fraction / 0.9 * 100)))
                                             + QLatin1Char('%'),
                                         pixelFont(11), ThemeColor::inkSecondary, rowWidget);
            text->setObjectName(QStringLiteral("downloadText"));
            line->addWidget(text);
            line->addStretch(1);
            // Cancel is offered during the download; the verifying branch below has no such
            // button.
            auto* cancel = makeQuietButton(QStringLiteral("Cancel"), rowWidget);
            cancel->setObjectName(QStringLiteral("cancel"));
            connect(cancel, &QAbstractButton::clicked, this, [this, kind] { cancelPackDownload(m_model, kind); });
            line->addWidget(cancel);
            layout->addLayout(line);
        } else {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* busy = new QProgressBar(rowWidget);
            // A range from 0 to 0 makes the bar a moving busy sign, as this phase has no
            // percentage to show.
            busy->setRange(0, 0);
            busy->setFixedSize(40, 5);
            busy->setTextVisible(false);
            line->addWidget(busy);
            // The elapsed seconds are worked out anew at each rebuild from the start time. If that
            // is not known, a general text without a clock takes its place, and refresh() does not
            // count the row as verifying.
            const auto started = installer->verifyStartedAt();
            auto* text
                = new ThemedLabel(started ? EngineTexts::verifyingText(started->secsTo(QDateTime::currentDateTime()))
                                          : QStringLiteral("Verifying and installing\u2026"),
                                  pixelFont(11), ThemeColor::inkSecondary, rowWidget);
            text->setObjectName(QStringLiteral("verifyText"));
            line->addWidget(text);
            line->addStretch(1);
            layout->addLayout(line);
            auto* note
                = new ThemedLabel(QStringLiteral("This can take several minutes, and longer on an external drive. "
                                                 "Keep the app open."),
                                  pixelFont(10.5), ThemeColor::inkTertiary, rowWidget);
            note->setWordWrap(true);
            layout->addWidget(note);
        }
    } else {
        // Looked up only when no install is running, so an update being installed is not
        // advertised beneath its own progress. The version and a full stop come first, then the
        // text about what the update adds: a version 2.1 begins the line with "Update to 2.1."
        const auto update = m_model.packUpdate(kind);
        if (update.kind == sculptory::engines::EnginePackUpdate::Kind::updateAvailable) {
            auto* line = new ThemedLabel(QStringLiteral("Update to ") + update.to + QLatin1Char('.')
                                             + EngineTexts::updateAdds(update.adds),
                                         pixelFont(10.5), ThemeColor::inkTertiary, rowWidget);
            line->setObjectName(QStringLiteral("updateLine"));
            line->setWordWrap(true);
            layout->addWidget(line);
        }
    }
    return rowWidget;
}

// Works in two stages: the question is put here, and the removal happens in the finished handler.
// The state is tested again although the menu appears on installed packs only, because it can
// change while the menu is open. A prompt that is still up blocks a second one.
void EngineBackendTab::askRemovePack(EngineKind kind)
{
    EngineInstaller* installer = m_model.engineInstaller(kind);
    if (!installer || installer->state().kind() != EnginePackState::Kind::ready || m_removePrompt)
        return;
    // Remembered now, so that the version named in the question is also the one passed to
    // remove(), even if the installer reports another by the time of the answer.
    const QString version = installer->state().version();
    // Removing the pack takes away the program a queued or running job would use: ask first,
    // and refuse while generations run, as an update does.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove the %1 engine?").arg(EngineTexts::displayName(kind)),
                                QStringLiteral("Remove the %1 engine?").arg(EngineTexts::displayName(kind)),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("removePackPrompt"));
    box->setInformativeText(QStringLiteral("Deletes engine pack %1 from the workspace. Its models stay; install the "
                                           "engine again to use them.")
                                .arg(version));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape removes the
    // pack by accident.
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove, kind, version] {
        if (box->clickedButton() != remove)
            return;
        // Tested when the answer comes and not when the box opens, since a generation can be
        // started or queued in between. In that case the pack stays and the message tells the user
        // to wait.
        if (m_model.coordinator().phase().isGenerating() || m_model.coordinator().queueLength() > 0) {
            showAppError(this,
                         core::AppError(QStringLiteral("The engine is in use"),
                                        QStringLiteral("A generation is running or waiting in the queue, and it needs this engine."),
                                        QStringLiteral("Wait until the queue is empty, then remove the engine.")),
                         &m_model);
            return;
        }
        // The installer is fetched afresh instead of keeping the earlier pointer through the time
        // the box was open. A failed removal is reported; a successful one needs no message.
        if (EngineInstaller* current = m_model.engineInstaller(kind)) {
            if (const auto error = current->remove(version))
                showAppError(this, error->appError(), &m_model);
        }
    });
    m_removePrompt = box;
    box->open();
}

// Puts a report on the clipboard, made of the failure text, the pack version of the trellis2MLX
// release and a summary of diagnostics. The version is left empty when there is no such installer
// or it has no release.
void EngineBackendTab::copyFailureDetails(const QString& failure)
{
    std::optional<QString> target;
    if (const EngineInstaller* trellis = m_model.engineInstaller(EngineKind::trellis2MLX); trellis && trellis->release())
        target = trellis->release()->packVersion;
    QApplication::clipboard()->setText(EngineTexts::failureReport(failure, target, app::diagnosticsSummary(m_model)));
}

} // namespace sculptory::ui::settings

#include "moc_EngineBackendTab.cpp"
