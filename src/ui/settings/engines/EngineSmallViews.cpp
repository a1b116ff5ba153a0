/*
 * Builds the small pieces of the Engines settings: a storage summary line, an update capsule, a
 * licence popover, the licences page, and shared buttons and progress bars. The summary and the
 * capsule are live: EngineWatch::changed calls their refresh(), which reads the model again
 * instead of tracking differences. The popover and the licences page are filled once, when they
 * are made. Widgets belong to their Qt parents, except that the popover also deletes itself on
 * closing.
 */
#include "ui/settings/engines/EngineSmallViews.h"

#include "app/AppModel.h"
#include "app/system/ThirdPartyLicences.h"
#include "engines/EngineInstaller.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/StorageMonitor.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineRowStatus.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace sculptory::ui::settings {

EnginesStorageSummary::EnginesStorageSummary(app::AppModel& model, QWidget* parent)
    : ThemedLabel(QString(), pixelFont(11.5), ThemeColor::inkSecondary, parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("enginesStorageSummary"));
    // The label makes its own watch and is its parent, so the two end together.
    // EngineUpdateCapsule is handed a watch by its caller instead.
    auto* watch = new EngineWatch(model, this);
    connect(watch, &EngineWatch::changed, this, &EnginesStorageSummary::refresh);
    refresh();
}

// Adds up the sizes of catalogue rows whose state is installed; a partly downloaded model adds
// nothing. The total goes to EngineTexts::storageSummary with the workspace facts, and an empty
// result means there is no line to show.
std::optional<QString> EnginesStorageSummary::summaryText() const
{
    const auto config = m_model.workspace().config();
    std::int64_t total = 0;
    for (const storage::ModelManifest& row : catalog(m_model)) {
        const storage::ModelInstallState state = m_model.modelDownloads().state(row);
        if (state.kind() == storage::ModelInstallState::Kind::installed)
            total += state.sizeBytes();
    }
    // Whether a workspace is configured is passed apart from the volume name, because a missing
    // name alone does not tell the two situations apart.
    return EngineTexts::storageSummary(config.has_value(), m_model.workspace().isVolumeMounted(), total,
                                       config ? config->volumeName() : std::nullopt,
                                       m_model.storage().workspaceFreeBytes());
}

// Records what the caller wants apart from whether there is text, so a label asked to show while
// it has none can appear at a later refresh(). QWidget's show() and hide() come through here too.
void EnginesStorageSummary::setVisible(bool visible)
{
    m_wanted = visible;
    ThemedLabel::setVisible(visible && summaryText().has_value());
}

void EnginesStorageSummary::refresh()
{
    const auto text = summaryText();
    setText(text.value_or(QString()));
    // Calls the base class directly, so that m_wanted keeps the caller's wish. Sending this
    // combined condition through the override would store false whenever the text is missing, and
    // the label would not return when text does.
    ThemedLabel::setVisible(m_wanted && text.has_value());
}

QAbstractButton* makeCapsuleButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new ThemedButton(ThemedButton::Kind::accent, text, 9.5, parent);
    // An empty symbol gives a button with text alone.
    if (!symbol.isEmpty()) {
        button->setIcon(Icons::icon(symbol, ThemeColor::ink));
        button->setIconSize({12, 12});
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QAbstractButton* makeQuietButton(const QString& text, QWidget* parent)
{
    auto* button = new ThemedButton(ThemedButton::Kind::quiet, text, 9.5, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Makes a thin bar for a fraction from 0 to 1. It does not follow later progress by itself; the
// caller sets a new value or makes a new bar.
QProgressBar* makeProgressBar(double fraction, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // A thousand steps give a smoother bar than whole percents: 0.4256 becomes 426.
    bar->setRange(0, 1000);
    // QProgressBar ignores values outside its range, so the clamp is what makes 1.2 show as a full
    // bar.
    bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(5);
    // The colours are written into the style sheet as they are at this moment. HexArgb keeps the
    // alpha channel of the track colour, which a plain name() would drop.
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; }"
                                      "QProgressBar::chunk { border-radius: 2px; background: %2; }")
                           .arg(themeColor(ThemeColor::ink, 0.1).name(QColor::HexArgb),
                                Theme::color(ThemeColor::accent).name()));
    return bar;
}

void cancelPackDownload(app::AppModel& model, core::EngineKind kind)
{
    // An engine kind can have no installer; there is then nothing to cancel.
    if (sculptory::engines::EngineInstaller* installer = model.engineInstaller(kind))
        installer->cancel();
}

bool hasLicencePage(const storage::ModelManifest& row)
{
    const QUrl url(row.licenseURL, QUrl::StrictMode);
    // A scheme is required because a bare path such as "docs/licence" also parses as a valid,
    // relative URL, which could not be opened as a web page.
    return !row.licenseURL.isEmpty() && url.isValid() && !url.scheme().isEmpty();
}

void openLicencePage(const storage::ModelManifest& row)
{
    // Checked again here, so a caller may pass a row without a usable address and nothing happens.
    if (hasLicencePage(row))
        QDesktopServices::openUrl(QUrl(row.licenseURL));
}

// Offers the engine's pack update, or shows its progress with a cancel button while the installer
// is at work. The capsule hides itself when there is no update, so its owner can place it without
// asking first.
EngineUpdateCapsule::EngineUpdateCapsule(app::AppModel& model, core::EngineKind kind, EngineWatch& watch, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("updateCapsule"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    connect(&watch, &EngineWatch::changed, this, &EngineUpdateCapsule::refresh);
    refresh();
}

void EngineUpdateCapsule::refresh()
{
    // takeAt() gives up the layout item but leaves its widget a child of the capsule, so both are
    // deleted. Without this, old controls would pile up with each change.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto update = m_model.packUpdate(m_kind);
    // Comes after the clearing, so a hidden capsule holds no controls from an earlier state.
    if (update.kind != sculptory::engines::EnginePackUpdate::Kind::updateAvailable) {
        hide();
        return;
    }
    show();
    const sculptory::engines::EngineInstaller* installer = m_model.engineInstaller(m_kind);
    // Progress replaces the Update button, so the update cannot be started a second time from here
    // while it is running.
    if (installer && installer->state().isInstalling()) {
        auto* busy = new QProgressBar(this);
        // An empty range makes Qt draw a busy indicator without a position; the figure beside it
        // carries the progress.
        busy->setRange(0, 0);
        busy->setFixedSize(16, 5);
        busy->setTextVisible(false);
        m_layout->addWidget(busy);
        auto* figure = new ThemedLabel(
            QString::number(static_cast<long long>(std::trunc(installer->state().progress() * 100))) + QLatin1Char('%'),
            pixelFont(11), ThemeColor::inkSecondary, this);
        figure->setObjectName(QStringLiteral("updatePercent"));
        m_layout->addWidget(figure);
        auto* cancel = new QToolButton(this);
        cancel->setObjectName(QStringLiteral("cancelUpdate"));
        cancel->setToolTip(QStringLiteral("Cancel update"));
        cancel->setAutoRaise(true);
        cancel->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ThemeColor::inkSecondary));
        connect(cancel, &QToolButton::clicked, this, [this] { cancelPackDownload(m_model, m_kind); });
        m_layout->addWidget(cancel);
        showAll(m_layout);
        return;
    }
    auto* button = makeCapsuleButton(QStringLiteral("Update"), QStringLiteral("arrow.triangle.2.circlepath"), this);
    button->setObjectName(QStringLiteral("applyUpdate"));
    connect(button, &QAbstractButton::clicked, this, [this] { m_model.applyPackUpdate(m_kind); });
    m_layout->addWidget(button);
    showAll(m_layout);
}

EngineTermsPopover::EngineTermsPopover(app::AppModel& model, const storage::ModelManifest& manifest, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("termsPopover"));
    // The popup frees itself when closed, for instance by a click outside it, so the pointer from
    // showBelow() must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // The 28 is the left and right margins of 14 set below.
    setFixedWidth(320 + 28);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::color(ThemeColor::panelRaised));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(new ThemedLabel(manifest.license, pixelFont(12, QFont::DemiBold), ThemeColor::ink, this));
    // The heading names the engine's own licence, while this text also includes the notes of its
    // required dependencies.
    const QString terms = licenceTerms(manifest, requiredDependencies(model, manifest));
    if (!terms.isEmpty()) {
        auto* text = new ThemedLabel(terms, pixelFont(11.5), ThemeColor::ink, this);
        text->setObjectName(QStringLiteral("terms"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    if (hasLicencePage(manifest)) {
        auto* link = new LinkText(QStringLiteral("Open the licence page"), 11.5, ThemeColor::accent, this);
        // The manifest is captured by value, as the caller's reference need not outlive the
        // constructor.
        connect(link, &QAbstractButton::clicked, this, [manifest] { openLicencePage(manifest); });
        layout->addWidget(link);
    }
}

// Opens the popover with its top left corner at the anchor's bottom left. The anchor is also its
// parent, so destroying the anchor destroys an open popover.
EngineTermsPopover* EngineTermsPopover::showBelow(app::AppModel& model, const storage::ModelManifest& manifest,
                                                  QWidget* anchor)
{
    auto* popover = new EngineTermsPopover(model, manifest, anchor);
    popover->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates, hence the mapping.
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popover->show();
    return popover;
}

QWidget* makeLicensesView(QWidget* parent)
{
    auto* view = new FilledPanel(ThemeColor::panel, parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    // The paragraph under this heading says the notice is required by the DINOv3 license, so
    // neither should be dropped when the page is rearranged.
    layout->addWidget(
        new ThemedLabel(QStringLiteral("Built with DINOv3"), pixelFont(11.5, QFont::DemiBold), ThemeColor::ink, view));
    auto* body = new ThemedLabel(
        QStringLiteral("Sculptory's image conditioning uses Meta's DINOv3 model. This notice is required by the DINOv3 "
                       "license. The model is fetched by each user under their own acceptance and is never "
                       "redistributed by the app."),
        pixelFont(11.5), ThemeColor::inkSecondary, view);
    body->setWordWrap(true);
    layout->addWidget(body);
    // What else it is built with: the best-known pieces and their licences, then where the
    // whole list is (every piece this build links and bundles).
    QStringList pieces;
    for (const app::ThirdPartyLicences::Piece& piece : app::ThirdPartyLicences::namedPieces())
        pieces << piece.shownName + QStringLiteral(" (") + piece.shownLicence + QLatin1Char(')');
    // Whether the list file is found decides two things that must agree: how the closing sentence
    // ends, and whether the path and its link follow.
    const std::optional<QString> list = app::ThirdPartyLicences::file();
    layout->addWidget(new ThemedLabel(QStringLiteral("Open-source software"), pixelFont(11.5, QFont::DemiBold),
                                      ThemeColor::ink, view));
    // With a file, the sentence ends in a colon that leads to the path below; without one, it
    // names the file and its folder. The passage on x264 and x265 is fixed text, not drawn from
    // the pieces, so it must be kept in step with what the build contains.
    auto* closing = new ThemedLabel(
        QStringLiteral(
            "Sculptory is also built with open-source software, each piece under its own licence, among them ")
            + pieces.join(QStringLiteral(", "))
            + QStringLiteral(
                ". x264 and x265, FFmpeg's H.264 and H.265 encoders, are under the GNU GPL, so Sculptory as "
                "built here is distributed under the GPL's terms. ")
            + (list ? QStringLiteral(
                   "The list of everything this build links and bundles, with each licence and where its "
                   "full text is, comes with Sculptory:")
                    : QStringLiteral(
                          "The list of everything this build links and bundles, with each licence and where its "
                          "full text is, comes with Sculptory as ")
                       + app::ThirdPartyLicences::kFileName
                       + QStringLiteral(" in the share/doc/sculptory folder of its installation.")),
        pixelFont(11.5), ThemeColor::inkSecondary, view);
    closing->setObjectName(QStringLiteral("openSourceNote"));
    closing->setWordWrap(true);
    layout->addWidget(closing);
    if (list) {
        auto* path = new ThemedLabel(*list, pixelFont(11.5), ThemeColor::ink, view);
        path->setObjectName(QStringLiteral("licencesFile"));
        path->setWordWrap(true);
        // Lets the path be selected with the mouse and copied.
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(path);
        auto* open = new LinkText(QStringLiteral("Open the List"), 11.5, ThemeColor::accent, view);
        open->setObjectName(QStringLiteral("openLicencesFile"));
        // The path is copied into the handler because the local variable is gone once this
        // function returns. fromLocalFile turns a plain path into a file URL, including characters
        // such as spaces or "#".
        QObject::connect(open, &QAbstractButton::clicked, open, [file = *list] { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); });
        layout->addWidget(open);
    }
    // Takes up the spare height, so the texts stay together at the top.
    layout->addStretch(1);
    return view;
}

} // namespace sculptory::ui::settings

#include "moc_EngineSmallViews.cpp"
