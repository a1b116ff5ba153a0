/*
 * Shows the high-detail texture switch with its failure notice, caption and progress bar, and
 * starts the downloads the feature needs. The widgets hold no state of their own: refresh rewrites
 * them from the stored preference and the download manager, at construction, after a change made
 * here and on their signals. Turning the switch on takes effect at once when everything is ready
 * or a download is running; otherwise a question comes first, and the preference changes only if
 * it is accepted.
 */
#include "ui/editor/HighDetailTextureRow.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sculptory::ui::editor {

// Gives one entry per dependency in the order of the manifest list, which startMissingDownloads
// relies on to pair them by index.
QList<ReadyRules::HighDetailRow> HighDetailTextureRow::rows(const app::AppModel& model)
{
    QList<ReadyRules::HighDetailRow> rows;
    const auto& downloads = model.modelDownloads();
    for (const storage::ModelManifest& row : storage::ModelManifest::highDetailTextureDeps()) {
        const storage::ModelInstallState state = downloads.state(row);
        ReadyRules::HighDetailRow entry;
        // Object capture is judged by the model's photo scan availability, not by an install
        // state.
        if (row.engineKind == core::EngineKind::objectCapture)
            entry.ready = model.photoScanAvailable();
        else
            entry.ready = state.kind() == storage::ModelInstallState::Kind::installed
                || storage::ModelDownloadManager::devEngineAvailable(row);
        // Set apart from readiness: a row whose download failed still counts as ready if a
        // development engine is available for it.
        if (state.kind() == storage::ModelInstallState::Kind::failed)
            entry.failure = state.failureText();
        entry.downloading = state.isDownloading();
        rows.append(entry);
    }
    return rows;
}

// Asks for every row that is not ready, including failed ones, which is why the retry button can
// use it too.
void HighDetailTextureRow::startMissingDownloads(app::AppModel& model)
{
    const QList<ReadyRules::HighDetailRow> states = rows(model);
    const QList<storage::ModelManifest> deps = storage::ModelManifest::highDetailTextureDeps();
    // The two lists are fetched separately, so the index is checked against both.
    for (qsizetype i = 0; i < deps.size() && i < states.size(); ++i)
        if (!states[i].ready)
            model.modelDownloads().download(deps[i]);
}

HighDetailTextureRow::HighDetailTextureRow(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_toggle(new QCheckBox(QStringLiteral("High-detail texture"), this))
    , m_failure(new QWidget(this))
    , m_failureText(new ThemedLabel(QString(), 10.5, ThemeColor::danger, QFont::Normal, m_failure))
    , m_caption(new ThemedLabel(QString(), 10, ThemeColor::inkTertiary, QFont::Normal, this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("highDetailTextureRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QFont font = m_toggle->font();
    setTextSize(font, 11.5);
    font.setWeight(QFont::Medium);
    m_toggle->setFont(font);
    column->addWidget(m_toggle);

    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(5);
    m_failureText->setWordWrap(true);
    failureColumn->addWidget(m_failureText);
    auto* retry = quietButton(QStringLiteral("Try again"), {}, 12, m_failure, ClickFocus::tabOnly);
    retry->setObjectName(QStringLiteral("retryHighDetail"));
    connect(retry, &QPushButton::clicked, this, [this] { startMissingDownloads(m_model); });
    failureColumn->addWidget(retry, 0, Qt::AlignLeft);
    column->addWidget(m_failure);

    m_caption->setObjectName(QStringLiteral("highDetailCaption"));
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    // A thousand steps show the fraction to a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    column->addWidget(m_progress);

    // Bound to clicked, which only a user's action sends; the setChecked calls in refresh would
    // otherwise come back here as if the user had switched.
    connect(m_toggle, &QCheckBox::clicked, this, &HighDetailTextureRow::toggled);
    connect(&m_model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &HighDetailTextureRow::refresh);
    connect(&m_model.modelDownloads(), &storage::ModelDownloadManager::etaChanged, this, &HighDetailTextureRow::refresh);
    connect(&m_model.settings(), &core::AppSettings::preferHighDetailTextureChanged, this, &HighDetailTextureRow::refresh);
    refresh();
}

// Visibility counts the parents too, so this is empty until the row is really on screen, even if a
// caption has been set.
QString HighDetailTextureRow::caption() const { return m_caption->isVisible() ? m_caption->text() : QString(); }

void HighDetailTextureRow::toggled(bool on)
{
    auto& settings = m_model.settings();
    // Switching off changes the preference only; downloads already running are not stopped here.
    if (!on) {
        settings.setPreferHighDetailTexture(false);
        refresh();
        return;
    }
    const QList<ReadyRules::HighDetailRow> states = rows(m_model);
    const bool allReady = std::all_of(states.cbegin(), states.cend(), [](const auto& row) { return row.ready; });
    const bool downloading = std::any_of(states.cbegin(), states.cend(), [](const auto& row) { return row.downloading; });
    // One running download is enough to skip the question, and the remaining missing rows are then
    // started with it.
    if (allReady || downloading) {
        settings.setPreferHighDetailTexture(true);
        startMissingDownloads(m_model);
        refresh();
        return;
    }
    // The large download is asked about first; the switch stays off until the answer.
    m_toggle->setChecked(false);
    // Made on the heap and deleted on close, because open returns at once and the box outlives
    // this call.
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("highDetailDownload"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Download the high-detail texture model?"));
    box->setInformativeText(QStringLiteral(
        "High-detail texture paints with a larger model for sharper, more faithful results. It is a one-time download "
        "of roughly 8 GB, and generation waits until it has finished. You can keep working with the fast texture in "
        "the meantime."));
    QPushButton* download = box->addButton(QStringLiteral("Download (about 8 GB)"), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("acceptButton"));
    QPushButton* notNow = box->addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    notNow->setObjectName(QStringLiteral("cancelButton"));
    // Escape and Return both decline, so the download needs a deliberate choice.
    box->setEscapeButton(notNow);
    box->setDefaultButton(notNow);
    // With this row as the context, the handler is dropped if the row is destroyed while the
    // question is open. Declining has nothing to undo, as the switch is already off.
    connect(box, &QDialog::finished, this, [this, box, download] {
        if (box->clickedButton() != download)
            return;
        m_model.settings().setPreferHighDetailTexture(true);
        startMissingDownloads(m_model);
        refresh();
    });
    box->open();
}

void HighDetailTextureRow::refresh()
{
    const bool on = m_model.settings().preferHighDetailTexture();
    m_toggle->setChecked(on);
    const QList<ReadyRules::HighDetailRow> states = rows(m_model);
    // Only the first failure in list order is shown, and only while the preference is on.
    const auto failed = std::find_if(states.cbegin(), states.cend(), [](const auto& row) { return row.failure.has_value(); });
    m_failure->setVisible(on && failed != states.cend());
    if (failed != states.cend())
        m_failureText->setText(QStringLiteral("Download failed. ") + *failed->failure);

    std::optional<double> secondsLeft;
    // The longest known estimate counts: 40 and 90 seconds give 90. With no estimate the value
    // stays empty, which differs from zero.
    for (const storage::ModelManifest& row : storage::ModelManifest::highDetailTextureDeps())
        if (const auto eta = m_model.modelDownloads().etaSeconds(row))
            secondsLeft = std::max(secondsLeft.value_or(0), *eta);
    const std::optional<double> progress = m_model.highDetailTextureProgress();
    const auto caption = ReadyRules::highDetailCaption(on, states, progress, secondsLeft);
    m_caption->setVisible(caption.has_value());
    m_caption->setText(caption.value_or(QString()));
    const bool downloading = std::any_of(states.cbegin(), states.cend(), [](const auto& row) { return row.downloading; });
    // Follows the downloads rather than the preference, so the bar stays while one runs after
    // switching off.
    m_progress->setVisible(downloading);
    // An unknown progress shows as an empty bar; 0.4375 becomes 437.
    m_progress->setValue(int(progress.value_or(0) * 1000));
}

} // namespace sculptory::ui::editor

#include "moc_HighDetailTextureRow.cpp"
