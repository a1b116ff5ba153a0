/*
 * Builds the storage settings page and keeps it in step with the model. The constructor creates
 * the widgets once and connects the model's signals to rebuild(), which reads the present state
 * again and rewrites texts, visibility and enabled states. User actions change settings, the
 * workspace or the engine location, and the page follows through those signals or a direct
 * rebuild(). Folder sizes and free space take another path: refresh() asks the storage monitor to
 * measure, and its signals bring the results back. Changing the library or moving the engines
 * takes two steps, a folder choice and then a confirmation that does not block.
 */
#include "ui/settings/panes/StoragePane.h"

#include "app/AppModel.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/PreferenceEnums.h"
#include "core/WorkspaceConfig.h"
#include "engines/EngineInstaller.h"
#include "export/ExportDestinations.h"
#include "generation/GenerationCoordinator.h"
#include "storage/EngineLocationMover.h"
#include "storage/EngineLocationPlan.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/StorageMonitor.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/PaneServices.h"
#include "ui/settings/panes/StorageRules.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace sculptory::ui::settings {

// The usage bar: the segments on the library drive against the drive's whole size.
class UsageBar : public QWidget {
public:
    explicit UsageBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(8);
        // The bar is painted by hand and holds no text, so a screen reader needs this name to
        // announce it.
        setAccessibleName(QStringLiteral("Disk usage"));
    }
    // Replaces the segments and the drive size together, so a repaint never mixes new segments
    // with an old total. Without a total the segments get no width and just the background track
    // shows.
    void setUsage(QList<UsageSegment> segments, std::optional<std::int64_t> total)
    {
        m_segments = std::move(segments);
        m_total = total;
        update();
    }
    // The filled widths, in segment order (0 for segments on another drive).
    QList<qreal> widths() const
    {
        QList<qreal> result;
        // A segment's width is its share of the whole drive, not of the used space. With a 400
        // pixel bar and a 200 GB drive, 50 GB gives 400 * 50 / 200 = 100 pixels. The test for a
        // total above zero also prevents a division by zero.
        for (const UsageSegment& segment : m_segments)
            result << (segment.onThisDrive && m_total && *m_total > 0 ? width() * double(segment.bytes) / double(*m_total) : 0.0);
        return result;
    }

protected:
    // Paints the track first and then the segments from left to right, each starting where the one
    // before ended. What the segments leave uncovered stays in the track colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The clip rounds the ends of the whole bar, so the segments can be drawn as plain
        // rectangles. At the fixed height of 8 the corner radius is 4.
        painter.setClipPath(capsule);
        painter.fillRect(rect(), themeColor(ThemeColor::inkSecondary, 0.15));
        qreal x = 0;
        const QList<qreal> filled = widths();
        // widths() returns one entry per segment, including zeros, so the same index fits both
        // lists. A segment on another drive adds 0 to x and leaves no gap.
        for (qsizetype i = 0; i < m_segments.size(); ++i) {
            painter.fillRect(QRectF(x, 0, filled[i], height()), m_segments[i].color);
            x += filled[i];
        }
    }

private:
    QList<UsageSegment> m_segments;
    std::optional<std::int64_t> m_total;
};

namespace {

// Returns the id of the file system that holds the path, which is equal for two folders on the
// same one. It follows symbolic links, so a link to another drive reports that drive. A path that
// can't be read gives no value, and the caller has to decide what that means.
std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// Names the drive by the last part of its mount point: a volume mounted at /media/user/Models
// gives "Models". The root file system has no such part, so it gets the general wording, as does a
// path with no valid volume.
QString driveNameOf(const QString& path)
{
    const QStorageInfo volume(path);
    if (!volume.isValid() || volume.rootPath() == QLatin1String("/"))
        return QStringLiteral("another drive");
    return QFileInfo(volume.rootPath()).fileName();
}

QProgressBar* spinner(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    // An equal minimum and maximum puts a QProgressBar in its busy state, which shows activity
    // without a percentage.
    busy->setRange(0, 0);
    busy->setFixedSize(60, 6);
    busy->setTextVisible(false);
    return busy;
}

} // namespace

// Creates the rows from top to bottom, then connects the model, then calls rebuild(). That order
// matters because rebuild() uses nearly all the member widgets without null checks. Texts that
// depend on the model start empty or as placeholders and are filled by that first rebuild.
StoragePane::StoragePane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_search(search)
{
    setObjectName(QStringLiteral("pane-storage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("storageScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    // Usage.
    QVBoxLayout* usage = scroll->addSection({});
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("usageCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(10, 8, 10, 8);
    cardColumn->setSpacing(10);
    auto* header = new QHBoxLayout;
    m_driveName = new ThemedLabel({}, pixelFont(13, QFont::DemiBold), ThemeColor::ink, card);
    m_driveName->setObjectName(QStringLiteral("driveName"));
    header->addWidget(m_driveName);
    header->addStretch(1);
    m_measuring = spinner(card);
    header->addWidget(m_measuring);
    m_usageStatus = new ThemedLabel({}, pixelFont(11.5), ThemeColor::inkSecondary, card);
    m_usageStatus->setObjectName(QStringLiteral("usageStatus"));
    header->addWidget(m_usageStatus);
    cardColumn->addLayout(header);
    m_bar = new UsageBar(card);
    m_bar->setObjectName(QStringLiteral("usageBar"));
    cardColumn->addWidget(m_bar);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    // updateUsage() writes to these labels by segment index, so there must be at least as many
    // labels as segments. A fourth segment would need a fourth label here.
    for (int i = 0; i < 3; ++i) {
        auto* entry = new ThemedLabel({}, pixelFont(11.5), ThemeColor::inkSecondary, card);
        entry->setObjectName(QStringLiteral("legend%1").arg(i));
        // Rich text is needed for the coloured square that updateUsage() puts before each entry.
        entry->setTextFormat(Qt::RichText);
        legend->addWidget(entry);
        m_legend << entry;
    }
    legend->addStretch(1);
    cardColumn->addLayout(legend);
    usage->addWidget(card);
    // The warnings get a widget of their own so that updateUsage() can empty and refill this
    // layout without touching the rest of the section.
    auto* warnings = new QWidget(page);
    m_warnings = new QVBoxLayout(warnings);
    m_warnings->setContentsMargins(10, 0, 10, 6);
    m_warnings->setSpacing(4);
    usage->addWidget(warnings);

    // Locations and files.
    QVBoxLayout* locations = scroll->addSection({});
    auto* libraryRow = new FormRow({QStringLiteral("Library location"), QStringLiteral("Workspace"), QStringLiteral("Drive")},
                                   search, page);
    libraryRow->setObjectName(QStringLiteral("row-library"));
    QWidget* libraryLabel = rowLabel(QStringLiteral("Library location"), QStringLiteral("Not selected"), search, libraryRow, true);
    // The lookup uses the name that rowLabel() gives the detail label, so it must come before the
    // rename on the next line. rebuild() later casts this label to SearchText without a check, so
    // rowLabel() must supply that type.
    m_libraryDetail = libraryLabel->findChild<QLabel*>(QStringLiteral("rowDetail"));
    m_libraryDetail->setObjectName(QStringLiteral("libraryDetail"));
    libraryRow->setLabel(libraryLabel);
    m_showLibrary = new LinkText(QStringLiteral("Show in Folder"), 12, ThemeColor::accent, libraryRow);
    m_showLibrary->setObjectName(QStringLiteral("showLibrary"));
    m_changeLibrary = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Change\u2026"), 12, libraryRow);
    m_changeLibrary->setObjectName(QStringLiteral("changeLibrary"));
    libraryRow->addControl(m_showLibrary);
    libraryRow->addControl(m_changeLibrary);
    addRow(locations, libraryRow);
    // The configuration is read at the time of the click, so the button follows a library that was
    // changed after the pane was built. Without a library or a reveal service the click does
    // nothing.
    connect(m_showLibrary, &QAbstractButton::clicked, this, [this] {
        if (const auto config = m_model.workspace().config(); config && paneServices().reveal)
            paneServices().reveal(config->workspacePath);
    });
    connect(m_changeLibrary, &QAbstractButton::clicked, this, &StoragePane::pickWorkspaceParent);

    // The row starts with no search texts because its detail depends on where the engines are.
    // rebuild() supplies them through m_engineRow, which is why the row is kept as a member.
    auto* engineRow = new FormRow({}, search, page);
    m_engineRow = engineRow;
    engineRow->setObjectName(QStringLiteral("row-engines"));
    auto* engineLabel = new QWidget(engineRow);
    auto* engineStack = new QVBoxLayout(engineLabel);
    engineStack->setContentsMargins(0, 0, 0, 0);
    engineStack->setSpacing(1);
    engineStack->addWidget(
        new ThemedLabel(QStringLiteral("Engine location"), pixelFont(13), ThemeColor::ink, engineLabel));
    m_engineDetail = new ThemedLabel({}, pixelFont(11), ThemeColor::inkSecondary, engineLabel);
    m_engineDetail->setObjectName(QStringLiteral("engineDetail"));
    engineStack->addWidget(m_engineDetail);
    m_moveStatus = new ThemedLabel({}, pixelFont(11), ThemeColor::success, engineLabel);
    m_moveStatus->setObjectName(QStringLiteral("moveStatus"));
    m_moveStatus->setWordWrap(true);
    engineStack->addWidget(m_moveStatus);
    engineRow->setLabel(engineLabel);
    m_moveProgress = new QProgressBar(engineRow);
    m_moveProgress->setObjectName(QStringLiteral("moveProgress"));
    m_moveProgress->setFixedSize(90, 6);
    m_moveProgress->setTextVisible(false);
    m_movePercent = new ThemedLabel({}, pixelFont(11), ThemeColor::inkSecondary, engineRow);
    m_movePercent->setObjectName(QStringLiteral("movePercent"));
    m_movePercent->setFont(pixelFont(11, QFont::Normal, true));
    m_moveEngines = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Move\u2026"), 12, engineRow);
    m_moveEngines->setObjectName(QStringLiteral("moveEngines"));
    m_cancelMove = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12, engineRow);
    m_cancelMove->setObjectName(QStringLiteral("cancelMove"));
    // All four controls share the row, and rebuild() decides which are visible. Cancel and Move
    // are never shown together: one needs a running move, the other needs none.
    engineRow->addControl(m_moveProgress);
    engineRow->addControl(m_movePercent);
    engineRow->addControl(m_cancelMove);
    engineRow->addControl(m_moveEngines);
    addRow(locations, engineRow);
    connect(m_moveEngines, &QAbstractButton::clicked, this, &StoragePane::pickEngineRoot);
    // Cancel goes straight to the mover. The pane changes nothing itself and shows the outcome
    // when phaseChanged arrives.
    connect(m_cancelMove, &QAbstractButton::clicked, &model.engineLocation(), &storage::EngineLocationMover::cancel);

    const QString retentionDetail = QStringLiteral("Step previews saved in each job and engine scratch files");
    auto* retentionRow = new FormRow({QStringLiteral("Keep in-between files"), retentionDetail}, search, page);
    retentionRow->setObjectName(QStringLiteral("row-retention"));
    retentionRow->setLabel(rowLabel(QStringLiteral("Keep in-between files"), retentionDetail, search, retentionRow));
    m_retention = new PopupPicker(retentionRow);
    m_retention->setObjectName(QStringLiteral("retentionPicker"));
    m_retention->addEntry(QStringLiteral("1 day"), QStringLiteral("oneDay"));
    m_retention->addEntry(QStringLiteral("7 days"), QStringLiteral("sevenDays"));
    m_retention->addEntry(QStringLiteral("30 days"), QStringLiteral("thirtyDays"));
    m_retention->addEntry(QStringLiteral("Forever"), QStringLiteral("forever"));
    retentionRow->addControl(m_retention);
    addRow(locations, retentionRow);
    // Choosing the entry that is already stored returns early, so it neither writes the setting
    // nor starts a prune. For a real change the setting is stored first, so the prune runs with
    // the new period in place.
    connect(m_retention, &PopupPicker::chosen, this, [this](const QString& tag) {
        if (tag == core::toRaw(m_model.settings().inBetweenRetention()))
            return;
        m_model.settings().setInBetweenRetentionRaw(tag);
        m_model.pruneInBetweenFiles();
    });

    auto* tempRow = new FormRow({QStringLiteral("Temporary files"), QStringLiteral("Clear"), QStringLiteral("Cache")}, search, page);
    tempRow->setObjectName(QStringLiteral("row-temp"));
    tempRow->setLabel(rowLabel(QStringLiteral("Temporary files"), {}, search, tempRow));
    m_clearTemp = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Clear"), 12, tempRow);
    m_clearTemp->setObjectName(QStringLiteral("clearTemp"));
    tempRow->addControl(m_clearTemp);
    addRow(locations, tempRow);
    connect(m_clearTemp, &QAbstractButton::clicked, this, &StoragePane::cleanTemp);

    // Exports.
    QVBoxLayout* exports = scroll->addSection({});
    auto* exportsRow =
        new FormRow({QStringLiteral("Save exports to"), QStringLiteral("Export folder"), QStringLiteral("Downloads")}, search, page);
    exportsRow->setObjectName(QStringLiteral("row-exports"));
    // The single space is a placeholder that the first rebuild() replaces with the export folder
    // text. As with the library row, the label must be a SearchText and must be found before it is
    // renamed.
    QWidget* exportsLabel = rowLabel(QStringLiteral("Save exports to"), QStringLiteral(" "), search, exportsRow, true);
    m_exportsDetail = exportsLabel->findChild<QLabel*>(QStringLiteral("rowDetail"));
    m_exportsDetail->setObjectName(QStringLiteral("exportsDetail"));
    exportsRow->setLabel(exportsLabel);
    m_exports = new PopupPicker(exportsRow);
    m_exports->setObjectName(QStringLiteral("exportsPicker"));
    exportsRow->addControl(m_exports);
    addRow(exports, exportsRow);
    connect(m_exports, &PopupPicker::chosen, this, &StoragePane::chooseExports);
    m_exportLinks = new QWidget(page);
    m_exportLinks->setObjectName(QStringLiteral("exportLinks"));
    auto* links = new QHBoxLayout(m_exportLinks);
    links->setContentsMargins(10, 4, 10, 6);
    links->setSpacing(14);
    auto* showExports = new LinkText(QStringLiteral("Show Exports Folder"), 12, ThemeColor::accent, m_exportLinks);
    showExports->setObjectName(QStringLiteral("showExports"));
    auto* chooseFolder = new LinkText(QStringLiteral("Choose Folder\u2026"), 12, ThemeColor::accent, m_exportLinks);
    chooseFolder->setObjectName(QStringLiteral("chooseExportsFolder"));
    links->addWidget(showExports);
    links->addWidget(chooseFolder);
    links->addStretch(1);
    exports->addWidget(m_exportLinks);
    // Opens the custom folder when it is usable and otherwise the default one, so a stored folder
    // that can't be used still leaves the link with somewhere to go. The choice is made at each
    // click.
    connect(showExports, &QAbstractButton::clicked, this, [this] {
        const auto& custom = m_model.settings().customExportsPath();
        const QString folder = custom && exporting::ExportDestinations::isUsable(*custom)
            ? *custom
            : exporting::ExportDestinations::defaultExportsDirectory();
        if (paneServices().openFolder)
            paneServices().openFolder(folder);
    });
    connect(chooseFolder, &QAbstractButton::clicked, this, &StoragePane::chooseExportsFolder);
    scroll->finish();

    core::AppSettings& settings = model.settings();
    // The three signals have the same pointer type, which lets one braced list and one loop
    // connect them.
    for (auto changed : {&core::AppSettings::inBetweenRetentionRawChanged, &core::AppSettings::customExportsPathChanged,
                         &core::AppSettings::askWhereToSaveExportsChanged})
        connect(&settings, changed, this, &StoragePane::rebuild);
    // These signals all lead to a full rebuild, with no record of which value changed. State that
    // rebuild() or updateUsage() starts to read needs its own connection here, or the page will
    // show it late.
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, &StoragePane::rebuild);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, &StoragePane::rebuild);
    connect(&model.storage(), &storage::StorageMonitor::freeSpaceChanged, this, &StoragePane::rebuild);
    connect(&model.storage(), &storage::StorageMonitor::folderSizesChanged, this, &StoragePane::rebuild);
    connect(&model.storage(), &storage::StorageMonitor::isMeasuringSizesChanged, this, &StoragePane::rebuild);
    connect(&model.engineLocation(), &storage::EngineLocationMover::phaseChanged, this, &StoragePane::rebuild);
    connect(&model.coordinator(), &generation::GenerationCoordinator::phaseChanged, this, &StoragePane::rebuild);
    connect(&model, &app::AppModel::busyChanged, this, &StoragePane::rebuild);
    rebuild();
}

// Measures again each time the pane is shown, since files may have changed while it was hidden.
void StoragePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Starts the measurements but updates no labels itself. The results reach the page through the
// monitor's freeSpaceChanged and folderSizesChanged signals.
void StoragePane::refresh()
{
    m_model.storage().refreshFreeSpace();
    m_model.storage().refreshFolderSizes(m_model.settings().modelFolderURL());
}

void StoragePane::showError(const core::AppError& error)
{
    QMessageBox* box = showAppError(this, error, &m_model);
    box->setObjectName(QStringLiteral("storageError"));
}

// First step of changing the library: picks a parent folder, works out the library folder from it
// and asks for confirmation. Nothing is adopted until the answer comes. A missing folder service
// or a cancelled choice ends it with nothing changed.
void StoragePane::pickWorkspaceParent()
{
    if (!paneServices().chooseFolder)
        return;
    const std::optional<QString> picked = paneServices().chooseFolder(
        this,
        QStringLiteral("Pick a drive or folder. Sculptory will create (or reuse) a \u201cSculptory\u201d library folder inside it."),
        QStringLiteral("Select"), QDir::homePath());
    if (!picked)
        return;
    const QString target = proposedLibraryFolder(*picked);
    // Holds the proposed folder while the question is open. The finished handler clears it for
    // either answer.
    m_pendingWorkspace = target;
    // confirmation() fills this pointer with the accept button. The handler below captures it by
    // value, so the connection has to be made after that call; before it, the handler would keep a
    // null pointer.
    QAbstractButton* use = nullptr;
    QMessageBox* box = confirmation(
        this, QStringLiteral("useLibraryFolder"), QStringLiteral("Use this library folder?"),
        QStringLiteral("Sculptory will use this existing drive and will not format it:\n\n") + target
            + QStringLiteral("\n\nOnly this folder and its subfolders are created. Nothing else on the drive is touched. "
                             "Projects in the current library stay where they are."),
        QStringLiteral("Create & use"), false, &use);
    connect(box, &QMessageBox::finished, this, [this, box, use, target] {
        // Just the accept button counts as consent. Closing the box or pressing Escape gives a
        // different clicked button or none, and so leaves the library as it was.
        const bool confirmed = box->clickedButton() == use;
        m_pendingWorkspace.reset();
        if (confirmed)
            adopt(target);
    });
    // open() returns at once instead of waiting for the answer. This is why the handler is
    // connected first and holds its own copy of the target, which would otherwise be gone by then.
    box->open();
}

// Second step, after consent. On failure it shows the error and stops, so sizes and backend health
// are read again only for a library that was really adopted.
void StoragePane::adopt(const QString& folder)
{
    const core::Status adopted = m_model.workspace().adoptWorkspace(folder);
    if (!adopted) {
        showError(adopted.error());
        return;
    }
    refresh();
    m_model.refreshBackendHealth();
}

// Checks for a library and for running work before it opens the folder dialog, so the user doesn't
// pick a folder for a move that can't start. The move itself waits for the confirmation.
void StoragePane::pickEngineRoot()
{
    const std::optional<core::WorkspaceConfig> config = m_model.workspace().config();
    if (!config)
        return;
    // A copy of the path taken before the dialogs, so the starting folder and the resolved target
    // are based on the same library.
    const QString library = config->workspacePath;
    // The last move's status line goes before anything else.
    m_moveStatus->clear();
    m_moveStatus->hide();
    if (const std::optional<QString> reason = m_model.engineMoveBusyReason()) {
        showError(core::AppError(QStringLiteral("The engines can't move right now"), *reason,
                                 QStringLiteral("Try again when it is done.")));
        return;
    }
    if (!paneServices().chooseFolder)
        return;
    // The dialog starts at the separate engine folder if there is one, and otherwise at the
    // library.
    const std::optional<QString> picked = paneServices().chooseFolder(
        this,
        QStringLiteral("Pick a drive or folder for the engines. Sculptory creates a \u201cSculptory Engines\u201d folder inside "
                       "it. Pick the library folder to move them back."),
        QStringLiteral("Select"), config->engineRootPath.value_or(library));
    if (!picked)
        return;
    // Turns the picked folder into the real engine root before the question is asked, so the
    // message names the folder that moveEngines() will receive.
    const QString target = storage::EngineLocationPlan::resolvedRoot(*picked, library);
    m_pendingEngineRoot = target;
    // Filled by confirmation() and then captured by value, so the same order applies as for the
    // library question.
    QAbstractButton* move = nullptr;
    QMessageBox* box = confirmation(this, QStringLiteral("moveEnginesConfirm"), QStringLiteral("Move the engines?"),
                                    engineMoveMessage(m_model.storage().enginesSizeBytes(), target), QStringLiteral("Move"),
                                    false, &move);
    connect(box, &QMessageBox::finished, this, [this, box, move, target] {
        const bool confirmed = box->clickedButton() == move;
        m_pendingEngineRoot.reset();
        if (!confirmed)
            return;
        // A run may have started while the question was open: ask again rather than move
        // files under a running engine.
        if (const std::optional<QString> reason = m_model.engineMoveBusyReason()) {
            showError(core::AppError(QStringLiteral("The engines can't move right now"), *reason,
                                     QStringLiteral("Try again when it is done.")));
            return;
        }
        // Hands the move over to the model. Progress, success and failure come back as phase
        // changes, which rebuild() turns into the progress bar and the status line.
        m_model.moveEngines(target);
    });
    box->open();
}

// Asks the workspace to clear its temporary files and handles the result in a callback. Success
// starts a new measurement, which brings the size in the button title up to date.
void StoragePane::cleanTemp()
{
    const std::optional<core::WorkspaceConfig> config = m_model.workspace().config();
    const QString tempPath = config ? config->tempPath : QStringLiteral("Temp");
    // The callback holds a guarded pointer instead of a plain this. If the pane is destroyed
    // before the callback runs, the pointer reads as null and the result is dropped.
    QPointer<StoragePane> self(this);
    m_model.workspace().cleanTemporaryFiles({}, [self, tempPath](core::Result<std::int64_t> freed) {
        if (!self)
            return;
        if (!freed) {
            self->showError(freed.error());
            return;
        }
        self->refresh();
    });
}

// Turns the picker's tag into two settings: whether to ask, and the custom folder. "ask" leaves
// the custom folder stored so it can be chosen again later, while "downloads" forgets it. "custom"
// just turns asking off, because that entry is listed only when a folder is already stored.
void StoragePane::chooseExports(const QString& tag)
{
    core::AppSettings& settings = m_model.settings();
    if (tag == QLatin1String("ask")) {
        settings.setAskWhereToSaveExports(true);
    } else if (tag == QLatin1String("downloads")) {
        settings.setAskWhereToSaveExports(false);
        settings.setCustomExportsPath(std::nullopt);
    } else if (tag == QLatin1String("custom")) {
        settings.setAskWhereToSaveExports(false);
    } else {
        chooseExportsFolder();
    }
    // Puts the picker back on the stored choice. "Choose Folder…" is an action rather than a
    // state, so it must not stay selected after the dialog is cancelled.
    rebuild();
}

// Serves both the picker entry and the link below it. The dialog starts in the custom folder if
// that is usable, and otherwise in the default one.
void StoragePane::chooseExportsFolder()
{
    core::AppSettings& settings = m_model.settings();
    const auto& custom = settings.customExportsPath();
    const QString start = custom && exporting::ExportDestinations::isUsable(*custom)
        ? *custom
        : exporting::ExportDestinations::defaultExportsDirectory();
    // A missing folder service is treated like a cancelled dialog, so both take the same early
    // return below.
    const std::optional<QString> picked = paneServices().chooseFolder
        ? paneServices().chooseFolder(this, QStringLiteral("Choose Where Exports Go"), QStringLiteral("Use This Folder"), start)
        : std::nullopt;
    if (!picked) {
        rebuild();
        return;
    }
    settings.setAskWhereToSaveExports(false);
    // Cleaning both paths makes different spellings equal: /home/user/Exports/ and
    // /home/user/Exports compare as the same folder. Picking the default folder is then stored as
    // no custom folder, which keeps the picker from listing it twice.
    const QString chosen = QDir::cleanPath(*picked);
    if (chosen == QDir::cleanPath(exporting::ExportDestinations::defaultExportsDirectory()))
        settings.setCustomExportsPath(std::nullopt);
    else
        settings.setCustomExportsPath(chosen);
    rebuild();
}

// Fills the usage card: drive name, status, bar, legend and warnings. It relies on figures the
// monitor already holds and starts no measurement, so rebuild() can call it on any signal without
// setting off a loop.
void StoragePane::updateUsage()
{
    const storage::StorageMonitor& monitor = m_model.storage();
    const storage::ExternalWorkspaceManager& workspace = m_model.workspace();
    const std::optional<core::WorkspaceConfig> config = workspace.config();

    // True while the engines share the library's drive, which is the case when they have no
    // separate folder. Otherwise their size must not take up space on this drive's bar.
    bool enginesHere = true;
    if (config && config->engineRootPath && *config->engineRootPath != config->workspacePath) {
        // The mount check comes before the device check. With the drive absent, deviceOf() may
        // fail, and a failed lookup counts as the same drive below, which would put the engines on
        // the wrong bar.
        if (!workspace.isEngineLocationMounted()) {
            enginesHere = false;
        } else {
            const auto engines = deviceOf(*config->engineRootPath);
            const auto library = deviceOf(config->workspacePath);
            // If either device can't be read, the engines are counted on the library drive. Only
            // two known and different devices move them off it.
            enginesHere = !engines || !library || *engines == *library;
        }
    }
    const QList<UsageSegment> segments =
        usageSegments(monitor.jobsSizeBytes(), monitor.enginesSizeBytes(), monitor.tempSizeBytes(), enginesHere);

    const std::optional<QString> volumeName = config ? config->volumeName() : std::nullopt;
    m_driveName->setText(config ? volumeName.value_or(QStringLiteral("Internal disk")) : QStringLiteral("No library folder"));
    // The spinner replaces the status text only while the first segment has no figure yet. Later
    // measurements keep the old numbers on screen instead of flashing the spinner. first() needs a
    // list that isn't empty.
    const bool spinning = monitor.isMeasuringSizes() && !segments.first().measured;
    m_measuring->setVisible(spinning);
    m_usageStatus->setVisible(!spinning);
    m_usageStatus->setText(usageStatus(segments, monitor.workspaceFreeBytes()));
    m_bar->setUsage(segments, monitor.workspaceTotalBytes());
    // The name for segments that are not on the library drive. It comes from the engine folder,
    // since enginesHere is the one placement passed to usageSegments().
    const QString otherDrive = config ? driveNameOf(config->engineRootPath.value_or(config->workspacePath)) : QString();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // The text is escaped because a drive name may contain characters that rich text would
        // read as markup: "A&B" becomes "A&amp;B". Passing both values to one arg() call also
        // keeps a "%1" inside a drive name from being replaced.
        m_legend[i]->setText(QStringLiteral("<span style=\"color:%1\">\u25a0</span> %2")
                                 .arg(segments[i].color.name(), legendText(segments[i], otherDrive).toHtmlEscaped()));
    }

    // Removes the labels of the last update first; otherwise each rebuild would add the same
    // warnings again.
    clearLayout(m_warnings);
    QList<StorageWarning> shown;
    if (auto warning = workspaceWarning(monitor.workspaceState(), volumeName))
        shown << *warning;
    if (auto warning = internalDiskWarning(monitor.internalFreeBytes(), monitor.workspaceIsSeparateDrive()))
        shown << *warning;
    for (const StorageWarning& warning : shown) {
        auto* label = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), warning.text,
                                      warning.danger ? ThemeColor::danger : ThemeColor::warning, 11.5, m_warnings->parentWidget());
        label->setObjectName(QStringLiteral("storageWarning"));
        label->textLabel()->setWordWrap(true);
        m_warnings->addWidget(label);
    }
    showAll(m_warnings);
}

// Sets the whole page from the model's present state. It doesn't depend on which signal called it,
// so calls may come in any order or more than once.
void StoragePane::rebuild()
{
    updateUsage();
    const storage::ExternalWorkspaceManager& workspace = m_model.workspace();
    const std::optional<core::WorkspaceConfig> config = workspace.config();
    // Having no library counts as not mounted, so the controls that need its files are disabled in
    // both cases.
    const bool mounted = config && workspace.isVolumeMounted();
    const bool generating = m_model.coordinator().phase().isGenerating();
    const storage::EngineLocationMover::Phase& phase = m_model.engineLocation().phase();

    static_cast<SearchText*>(m_libraryDetail)->setPlainText(config ? homeRelative(config->workspacePath) : QStringLiteral("Not selected"));
    m_showLibrary->setEnabled(mounted);
    // The library stays fixed while a generation or an engine move is running, since both work
    // with files at the current locations.
    m_changeLibrary->setEnabled(!generating && !phase.isRunning());

    const QString detail = config ? engineDetail(config->workspacePath, config->engineRootPath, workspace.isEngineLocationMounted())
                                  : engineDetail({}, std::nullopt, false);
    m_engineDetail->setText(detail);
    // The search texts are replaced along with the visible detail, so a search matches the
    // location now shown and not an earlier one.
    m_engineRow->setTexts({QStringLiteral("Engine location"), detail, QStringLiteral("Move engines"), QStringLiteral("External drive")});
    using Kind = storage::EngineLocationMover::Phase::Kind;
    // A message appears only once a move has ended. While one is running, the progress controls
    // take its place.
    const bool showsStatus = phase.kind == Kind::done || phase.kind == Kind::failed;
    if (showsStatus && m_moveStatus->text() != phase.message) {
        m_moveStatus->setText(phase.message);
        m_moveStatus->setColor(phase.kind == Kind::done ? ThemeColor::success : ThemeColor::danger);
    }
    m_moveStatus->setVisible(showsStatus && !m_moveStatus->text().isEmpty());
    m_moveProgress->setVisible(phase.isRunning());
    m_movePercent->setVisible(phase.kind == Kind::copying);
    if (phase.kind == Kind::copying) {
        // The bar counts in thousandths for smoother steps than whole percents: a fraction of
        // 0.425 gives the value 425. The range is set each time because the other branch changes
        // it.
        m_moveProgress->setRange(0, 1000);
        m_moveProgress->setValue(int(phase.fraction * 1000));
        m_movePercent->setText(copyingPercent(phase.fraction));
    } else {
        // Outside copying there is no fraction to show, so the bar goes to its busy state. It is
        // visible in this state only while a move is running.
        m_moveProgress->setRange(0, 0);
    }
    m_moveEngines->setVisible(!phase.isRunning());
    m_cancelMove->setVisible(phase.isRunning());
    // Cancel stays visible in the finishing phase but can't be pressed, so the last step of a move
    // runs to its end.
    m_cancelMove->setEnabled(phase.kind != Kind::finishing);
    // A move reads from the current engine folder, so that location must be mounted as well as the
    // library.
    m_moveEngines->setEnabled(mounted && workspace.isEngineLocationMounted());

    m_retention->select(core::toRaw(m_model.settings().inBetweenRetention()));

    // Engines write their scratch files into Temp: clearing waits while one runs or installs.
    bool installing = false;
    // One busy installer is enough to hold back clearing. Both its busy flag and its install state
    // are checked, and either one counts.
    for (const engines::EngineInstaller* installer : m_model.engineInstallers())
        installing = installing || installer->isBusy() || installer->state().isInstalling();
    const std::optional<std::int64_t> temp = m_model.storage().tempSizeBytes();
    m_clearTemp->setText(clearTempTitle(temp));
    m_clearTemp->setEnabled(clearTempEnabled(mounted, generating || installing, temp));
    // The tooltip says what the disabled button is waiting for. If a generation and an install run
    // together, the generation is named.
    m_clearTemp->setToolTip(generating    ? QStringLiteral("Available when the current generation finishes.")
                            : installing ? QStringLiteral("Available when the engine install finishes.")
                                         : QString());

    const core::AppSettings& settings = m_model.settings();
    const auto& custom = settings.customExportsPath();
    const QString defaultFolder = exporting::ExportDestinations::defaultExportsDirectory();
    // A stored folder may be unusable at the moment, for example on an unplugged drive. It still
    // keeps its picker entry below, and the detail text receives this flag along with the path.
    const bool customUsable = custom && exporting::ExportDestinations::isUsable(*custom);
    static_cast<SearchText*>(m_exportsDetail)->setPlainText(exportsDetail(settings.askWhereToSaveExports(), custom, customUsable, defaultFolder));
    m_exportsDetail->setFont(pixelFont(11, QFont::Normal, !settings.askWhereToSaveExports()));
    {
        // Refilling the picker must not look like a user's choice. A chosen signal sent from here
        // would run chooseExports(), which calls rebuild() again.
        const QSignalBlocker quiet(m_exports);
        m_exports->clear();
        m_exports->addEntry(QStringLiteral("Downloads \u203a Sculptory"), QStringLiteral("downloads"));
        // The entry shows just the folder's own name, so /home/user/Renders appears as "Renders".
        if (custom)
            m_exports->addEntry(QFileInfo(*custom).fileName(), QStringLiteral("custom"));
        m_exports->addEntry(QStringLiteral("Ask each time"), QStringLiteral("ask"));
        m_exports->addDivider();
        m_exports->addEntry(QStringLiteral("Choose Folder\u2026"), QStringLiteral("choose"));
        // Selected last, because clear() has removed the old entries and the tag needs its entry
        // to be in the list.
        m_exports->select(exportsTag(settings.askWhereToSaveExports(), custom));
    }
    // When the app asks each time there is no fixed export folder to show or change, so both links
    // are hidden.
    m_exportLinks->setVisible(!settings.askWhereToSaveExports());
}

} // namespace sculptory::ui::settings

#include "moc_StoragePane.cpp"
