/*
 * Shows the engines as rows in a card and carries out what their buttons ask for. The watch drives
 * it: each announcement runs refresh(), which rebuilds the rows if the list of engines differs and
 * then updates the default tag and the failure line from the model. Installs go through the
 * prompts, which call back into the model once they are done. Removal is the one long task:
 * folders are deleted on a worker, while the model, the settings and the widgets are touched only
 * on the GUI thread.
 */
#include "ui/settings/engines/EnginesPane.h"

#include "app/AppModel.h"
#include "app/AutoEnginePick.h"
#include "app/system/SupportLinks.h"
#include "core/AppSettings.h"
#include "core/Formatting.h"
#include "core/LongWorkPool.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineDetailsSheet.h"
#include "ui/settings/engines/EngineListRow.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui::settings {

using storage::ModelInstallState;
using storage::ModelManifest;

namespace {

// Selected after a removal when the model lists no generators at all, so that the setting still
// holds an id.
const QString kFallbackGenerator = QStringLiteral("microsoft-trellis2-4b");

} // namespace

// The pane is the parent of the watch and the prompts, so Qt deletes them with it and their
// callbacks may hold a plain pointer to the pane. The model and the search query are only
// referenced and have to outlive it.
EnginesPane::EnginesPane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_model(model)
    , m_search(search)
    , m_watch(new EngineWatch(model, this))
    , m_prompts(new InstallPrompts(model, this, [this](const ModelManifest& row) { m_model.installGenerator(row); }))
{
    setObjectName(QStringLiteral("pane-models"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* page = new FilledPanel(ThemeColor::panel, scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* card = new CardFrame(10, page);
    card->setObjectName(QStringLiteral("engineCard"));
    m_card = new QVBoxLayout(card);
    m_card->setContentsMargins(1, 1, 1, 1);
    m_card->setSpacing(0);
    layout->addWidget(card);

    m_failure = new ThemedLabel(QString(), pixelFont(11.5), ThemeColor::danger, page);
    m_failure->setObjectName(QStringLiteral("installFailure"));
    m_failure->setWordWrap(true);
    layout->addWidget(m_failure);

    // The suggest card.
    auto* suggest = new OutlineFrame(page);
    suggest->setObjectName(QStringLiteral("suggestCard"));
    auto* suggestLayout = new QHBoxLayout(suggest);
    suggestLayout->setContentsMargins(14, 12, 14, 12);
    suggestLayout->setSpacing(12);
    auto* bulb
        = new ThemedLabel(Icons::materialName(QStringLiteral("lightbulb")), pixelFont(17), ThemeColor::accent, suggest);
    // This font replaces the one given to the constructor just above, because the label's text is
    // an icon that has to be drawn with the icon font.
    QFont iconFont(Icons::fontFamily());
    iconFont.setPixelSize(20);
    bulb->setFont(iconFont);
    suggestLayout->addWidget(bulb);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(new ThemedLabel(QStringLiteral("Missing an engine?"), pixelFont(13, QFont::DemiBold),
                                     ThemeColor::ink, suggest));
    words->addWidget(new ThemedLabel(QStringLiteral("Tell us which one, and vote on what others suggested."),
                                     pixelFont(11.5), ThemeColor::inkSecondary, suggest));
    suggestLayout->addLayout(words, 1);
    auto* suggestButton = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Suggest Engine\u2026"), 12, suggest);
    suggestButton->setObjectName(QStringLiteral("suggestEngine"));
    connect(suggestButton, &QAbstractButton::clicked, this, [this] {
        // openUrl is a public member that can be replaced or emptied after construction, so it is
        // looked up at the click and an empty function does nothing.
        if (openUrl)
            openUrl(app::SupportLinks::wishlist(m_model.defaults()));
    });
    suggestLayout->addWidget(suggestButton);
    layout->addWidget(suggest);

    auto* footnote = new ThemedLabel(
        QStringLiteral("Auto only picks installed engines that fit this computer's memory. Each engine's licence is "
                       "shown where it limits use, and again on export."),
        pixelFont(11), ThemeColor::inkSecondary, page);
    footnote->setWordWrap(true);
    layout->addWidget(footnote);
    layout->addStretch(1);
    scroll->setWidget(page);

    // The watch announces only later changes, so the pane is filled by hand once here.
    connect(m_watch, &EngineWatch::changed, this, &EnginesPane::refresh);
    rebuildRows();
    refresh();
}

EngineListRow* EnginesPane::row(const QString& id) const
{
    // The search covers only the rows now in the card, so an unlisted id gives null. The pointer
    // stays valid until the next rebuild deletes the rows and should not be kept across one.
    for (EngineListRow* entry : m_rows) {
        if (entry->manifest().id == id)
            return entry;
    }
    return nullptr;
}

std::optional<std::pair<QString, QString>> EnginesPane::defaultTag() const
{
    const core::AppSettings& settings = m_model.settings();
    // In automatic mode the tag follows the engine that would be picked right now, not the stored
    // selection, so it can move when the installed engines change. When nothing can be picked, no
    // row is tagged.
    if (settings.autoEngine()) {
        const auto picked = app::AutoEnginePick::choose(m_model, 1);
        if (!picked)
            return std::nullopt;
        return std::pair(picked->id, QStringLiteral("Auto default"));
    }
    return std::pair(settings.selectedGeneratorID(), QStringLiteral("Default"));
}

void EnginesPane::rebuildRows()
{
    QStringList ids;
    const QList<ModelManifest> engines = listedEngines(m_model);
    for (const ModelManifest& engine : engines)
        ids << engine.id;
    // This runs on every refresh, so rows are kept as long as the ids and their order are the
    // same. That saves rebuilding the widgets for each progress signal and keeps whatever state
    // they hold.
    if (ids == m_listedIDs)
        return;
    m_listedIDs = ids;
    // A layout does not own the widgets placed in it, and takeAt hands over the item as well, so
    // both are deleted here. The widget goes first because it is reached through the item.
    while (QLayoutItem* item = m_card->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers now refer to deleted rows. Clearing the list also makes the test below see the
    // first new row as the first, so no rule is drawn above it; three engines get two rules.
    m_rows.clear();
    for (const ModelManifest& engine : engines) {
        if (!m_rows.isEmpty())
            m_card->addWidget(new HairlineRule(this));
        // Each callback captures its own copy of the manifest, because the local list of engines
        // is gone by the time a button is clicked.
        EngineListRow::Callbacks callbacks;
        callbacks.open = [this, engine] { openDetails(engine); };
        callbacks.get = [this, engine] { beginInstall(engine); };
        callbacks.remove = [this, engine] { askRemove(engine); };
        callbacks.changeTerritory = [this, engine] { m_prompts->askRegion(engine); };
        auto* entry = new EngineListRow(m_model, engine, *m_watch, m_search, callbacks, this);
        m_rows << entry;
        m_card->addWidget(entry);
    }
    showAll(m_card);
}

void EnginesPane::refresh()
{
    rebuildRows();
    const auto tag = defaultTag();
    // Every row is set on every pass, either to the tag or to none, so the tag disappears from the
    // previous default when it moves to another row.
    for (EngineListRow* entry : m_rows)
        entry->setTag(tag && tag->first == entry->manifest().id ? std::optional(tag->second) : std::nullopt);
    const auto failure = m_model.engineInstallFailure();
    m_failure->setVisible(failure.has_value());
    m_failure->setText(failure ? QStringLiteral("\u26A0 ") + *failure : QString());
}

void EnginesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Install states are looked up again whenever the pane is shown, as files may have changed
    // while it was hidden. Changes reported by this call come back through the watch.
    m_model.modelDownloads().refresh();
}

void EnginesPane::beginInstall(const ModelManifest& row)
{
    m_prompts->get(row);
}

void EnginesPane::openDetails(const ModelManifest& row)
{
    // The sheet deletes itself on closing and the QPointer then becomes null, so this blocks a
    // second sheet only while one exists.
    if (m_details)
        return;
    m_details = new ModelDetailsSheet(m_model, row, this);
    m_details->setAttribute(Qt::WA_DeleteOnClose);
    m_details->open();
}

void EnginesPane::askRemove(const ModelManifest& engine)
{
    if (m_removePrompt)
        return;
    const QString name = shortName(engine.name);
    QString message = QStringLiteral("Deletes its model files from the workspace");
    // The freed size is mentioned only for an installed engine with a known size of at least one
    // byte, so the question never promises to free nothing. It counts this engine alone, not the
    // dependencies that may go with it.
    const ModelInstallState state = m_model.modelDownloads().state(engine);
    if (state.kind() == ModelInstallState::Kind::installed && state.sizeBytes() >= 1)
        message += QStringLiteral(", freeing about ") + core::formatByteCount(state.sizeBytes());
    message += QStringLiteral(". Models you already made with it are kept, and you can get it again any time.");
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove ") + (name.isEmpty() ? QStringLiteral("engine") : name) + QLatin1Char('?'),
                                QStringLiteral("Remove ") + (name.isEmpty() ? QStringLiteral("engine") : name) + QLatin1Char('?'),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("removePrompt"));
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* confirm = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so pressing Enter or Escape without
    // reading deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The answer arrives here later, since open() returns at once. The engine is captured by value
    // because the caller's reference may be gone by then.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, engine] {
        if (box->clickedButton() != confirm)
            return;
        // Checked again now: a generation may have started while the question was open.
        if (m_model.coordinator().phase().isGenerating()) {
            showError(core::AppError(QStringLiteral("The engine is in use"),
                                     QStringLiteral("A generation is running, and removing an engine now could take "
                                                    "files it needs."),
                                     QStringLiteral("Wait for the generation to finish, then remove the engine.")));
            return;
        }
        remove(engine);
    });
    m_removePrompt = box;
    box->open();
}

void EnginesPane::remove(const ModelManifest& engine, std::function<void()> done)
{
    // One removal runs at a time. A call made meanwhile is ignored, and its done callback is not
    // run.
    if (m_removing)
        return;
    // Other engines that keep their dependencies: installed or still downloading.
    QList<ModelManifest> others;
    // Downloading engines count as well, since they will need their shared files once finished.
    // The engine being removed is left out, or it would keep its own dependencies alive.
    for (const ModelManifest& generator : generators(m_model)) {
        if (generator.id == engine.id)
            continue;
        const auto kind = m_model.modelDownloads().state(generator).kind();
        if (kind == ModelInstallState::Kind::downloading || kind == ModelInstallState::Kind::installed)
            others << generator;
    }
    // The engine comes first, so its own files are deleted before those of its dependencies.
    QList<ModelManifest> toDelete{engine};
    toDelete += EngineRowStatus::dependenciesToRemove(engine, requiredDependencies(m_model, engine), others);

    struct Entry {
        ModelManifest row;
        QString folder;
    };
    // Folders are resolved here, on the GUI thread, so the worker gets plain copies and need not
    // ask the download manager. Rows that are not installed, belong to Photo Scan or have no
    // folder name are skipped. If nothing is left, the worker still runs and reports success, so
    // the removal ends in the usual way.
    QList<Entry> entries;
    for (const ModelManifest& entry : toDelete) {
        if (m_model.modelDownloads().state(entry).kind() != ModelInstallState::Kind::installed
            || entry.engineKind == core::EngineKind::objectCapture || entry.installFolderName.isEmpty())
            continue;
        if (const auto folder = m_model.modelDownloads().installFolder(entry))
            entries << Entry{entry, *folder};
    }

    // The selection moves before any file is deleted, and it is not moved back if the deletion
    // fails.
    if (m_model.settings().selectedGeneratorID() == engine.id) {
        const QList<ModelManifest> all = generators(m_model);
        m_model.settings().setSelectedGeneratorID(all.isEmpty() ? kFallbackGenerator : all.front().id);
    }

    // Set before the worker starts and cleared only in its final callback, so the flag covers the
    // whole time in between.
    m_removing = true;
    QPointer<EnginesPane> self(this);
    // The worker uses this pointer without going through the pane, so the workspace manager has to
    // stay alive until the deletion ends, even if the pane is closed.
    const storage::ExternalWorkspaceManager* workspace = &m_model.workspace();
    // Deleting model folders can take long on a slow drive: the window stays responsive, and
    // each finished entry is marked as not installed on this thread, in order.
    auto finished = [self, done](const std::optional<core::AppError>& error) {
        // If the pane was closed meanwhile there is nobody left to inform: no error is shown, no
        // signal is sent and done is not called.
        if (!self)
            return;
        // The flag is cleared before the signal and done, so either of them may start the next
        // removal.
        self->m_removing = false;
        if (error)
            self->showError(*error);
        emit self->removalFinished();
        if (done)
            done();
    };
    (void)QtConcurrent::run(core::longWorkPool(), [self, workspace, entries, finished] {
        std::optional<core::AppError> failure;
        for (const Entry& entry : entries) {
            const core::Status removed = workspace->removeWorkspaceItem(entry.folder);
            if (!removed) {
                // The first failure ends the run. With three entries and an error on the second,
                // the first is deleted and marked, the third is left untouched, and the error is
                // shown at the end.
                failure = removed.error();
                break;
            }
            // The call is posted to the application object, which lives on the GUI thread and does
            // not go away with the pane. The pane pointer is tested only once the call runs there,
            // because a test on the worker could be outdated a moment later.
            QMetaObject::invokeMethod(
                qApp,
                [self, row = entry.row] {
                    if (self)
                        (void)self->m_model.modelDownloads().deleteModel(row);
                },
                Qt::QueuedConnection);
        }
        // Queued calls to one receiver run in the order they were posted, so this one follows
        // every marking above, and removalFinished() is sent when the install states are already
        // up to date.
        QMetaObject::invokeMethod(qApp, [finished, failure] { finished(failure); }, Qt::QueuedConnection);
    });
}

void EnginesPane::showError(const core::AppError& error)
{
    showAppError(this, error, &m_model);
}

} // namespace sculptory::ui::settings

#include "moc_EnginesPane.cpp"
