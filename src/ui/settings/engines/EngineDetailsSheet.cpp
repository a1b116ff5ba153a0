/*
 * Shows one catalogue row in a window-modal dialog: its badges, size and memory figures, cards to
 * download, stop or remove files, and the state of its runtime. The constructor builds a fixed
 * frame once; refresh() then empties and refills header and body from the current model state,
 * first by hand and later whenever the watch reports a change. Button handlers change the model or
 * the settings and leave redrawing to that signal. Downloads and licence questions pass through
 * the prompts object, while removal asks its question here and hands generators to the engine pane
 * when that is the sheet's parent.
 */
#include "ui/settings/engines/EngineDetailsSheet.h"

#include "engines/EnginePackSupply.h"
#include "storage/WeightsSource.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/Formatting.h"
#include "engines/EngineInstaller.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/settings/engines/EnginesPane.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/settings/showcase/ModelShowcaseTurntable.h"
#include "app/ModelAvailability.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/RoundGlyphButton.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace sculptory::ui::settings {

using storage::ModelInstallState;
using storage::ModelManifest;

namespace {

// The id stored as the selected generator when the selected one is deleted and the catalogue lists
// no generators to choose from.
const QString kFallbackGenerator = QStringLiteral("microsoft-trellis2-4b");

// Takes a fraction, not a percentage, and cuts instead of rounding: 0.999 becomes 99.9 and reads
// "99", so "100" does not appear before the work is complete. The callers add the percent sign.
QString percentText(double fraction)
{
    return QString::number(static_cast<long long>(std::trunc(fraction * 100)));
}

// Returns a frame that already has its vertical layout. manageCard() and runtimeCard() cast
// frame->layout() to QVBoxLayout without a check, so the layout type must not change here without
// changing them.
CardFrame* card(QWidget* parent)
{
    auto* frame = new CardFrame(10, parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    return frame;
}

} // namespace

// Serves both the first install and "Install again" in the runtime card. It works on the sheet's
// own engine kind, never on a dependency.
void ModelDetailsSheet::installPack()
{
    // A pack to be built here from sources not shown yet goes through Get, which shows them.
    if (m_model.packSourcesToConfirm(m_manifest.engineKind))
        m_prompts->get(m_manifest);
    else
        m_model.installEnginePack(m_manifest.engineKind);
}

// The manifest is taken by value and kept, so the sheet goes on describing the row it was opened
// with. What can change meanwhile, such as install state and settings, is read from the model at
// each refresh.
ModelDetailsSheet::ModelDetailsSheet(app::AppModel& model, ModelManifest manifest, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_manifest(std::move(manifest))
    , m_watch(new EngineWatch(model, this))
    , m_prompts(new InstallPrompts(
          model, this,
          [this](const ModelManifest& row) {
              // This callback is where an install really starts. A dependency is a plain file
              // download, while any other row goes through installGenerator(), so the two must not
              // be merged into one download call.
              if (row.role == storage::ModelRole::dependency)
                  m_model.modelDownloads().download(row);
              else
                  m_model.installGenerator(row);
          },
          [](const ModelManifest&) {}))
{
    setObjectName(QStringLiteral("engineDetails"));
    setWindowTitle(m_manifest.name);
    setWindowModality(Qt::WindowModal);
    setFixedSize(580, 600);
    setAutoFillBackground(true);
    // The palette stores a finished colour, not a theme role, so it has to be set again after each
    // theme change. Starting from the current palette leaves its other colours as they are.
    auto applyPalette = [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        setPalette(p);
    };
    applyPalette();
    connect(&Theme::instance(), &Theme::changed, this, applyPalette);

    // With another parent, or none, the cast gives null and no pane handler is set; askDelete()
    // then deletes through the download manager. The bare pane pointer holds because the pane, as
    // Qt parent, destroys the sheet before it is gone itself.
    if (auto* pane = qobject_cast<EnginesPane*>(parent))
        removeEngine = [pane](const ModelManifest& row) { pane->remove(row); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header sits outside the scroll area, so the title and the close button stay in view
    // while the body scrolls.
    m_header = new QWidget(this);
    m_headerPills = new QVBoxLayout(m_header);
    m_headerPills->setContentsMargins(20, 18, 20, 14);
    m_headerPills->setSpacing(4);
    layout->addWidget(m_header);
    layout->addWidget(new HairlineRule(this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new FilledPanel(ThemeColor::panel, scroll);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(18);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Created once, and only for a model that has examples. It must exist before the first
    // refresh(), which places it in the body and carries it over from one rebuild to the next.
    if (auto examples = showcase::ShowcaseExample::examples(m_manifest.id); !examples.empty()) {
        m_turntable = new showcase::ModelShowcaseTurntable(std::move(examples), 260, false, content);
        m_turntable->setObjectName(QStringLiteral("engineShowcase"));
    }

    // The signal only covers later changes, so the first fill is done by a direct call, after all
    // the layouts that refresh() writes to exist.
    connect(m_watch, &EngineWatch::changed, this, &ModelDetailsSheet::refresh);
    refresh();
}

// While automatic engine choice is on, no model counts as the default, not even the one whose id
// is stored as selected.
bool ModelDetailsSheet::isDefault() const
{
    return m_manifest.role == storage::ModelRole::generator && !m_model.settings().autoEngine()
           && m_model.settings().selectedGeneratorID() == m_manifest.id;
}

// Photo Scan names the tool it uses in place of texture and memory. For other engines the parts
// are joined by dots: a textured one that needs 16 GB ends in "textured · needs 16 GB".
QString ModelDetailsSheet::summaryLine() const
{
    if (m_manifest.engineKind == core::EngineKind::objectCapture)
        return m_manifest.tagline() + QStringLiteral(" \u00B7 uses COLMAP, installed on this computer");
    return m_manifest.tagline() + QStringLiteral(" \u00B7 ")
           + (isGeometryOnly(m_manifest.engineKind) ? QStringLiteral("shape only") : QStringLiteral("textured"))
           + QStringLiteral(" \u00B7 needs ") + QString::number(storage::ModelDownloadManager::neededRuntimeGB(m_manifest))
           + QStringLiteral(" GB");
}

// Applies the same two tests as listedEngines() in the catalogue, so a row that is left out there
// shows as "Coming soon" here; change both together. A gated row gets no fact tiles, no cards to
// manage files and no runtime card.
bool ModelDetailsSheet::gated() const
{
    if (m_manifest.developerOnly && !debugModeStored(m_model))
        return true;
    return m_manifest.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(m_manifest);
}

// Rebuilds instead of updating in place, so a pointer to a header or body widget must not be kept
// from one pass to the next. The layouts, the scroll area and the turntable are what carries over.
void ModelDetailsSheet::refresh()
{
    // Header.
    clearLayout(m_headerPills);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = new ThemedLabel(m_manifest.name, pixelFont(17, QFont::DemiBold), ThemeColor::ink, m_header);
    title->setWordWrap(true);
    top->addWidget(title, 1);
    // A licence note turns the pill to the warning colour, and the same note is printed in full at
    // the foot of the body.
    top->addWidget(new DetailPill(m_manifest.license,
                                  m_manifest.licenseNote.isEmpty() ? ThemeColor::success : ThemeColor::warning, m_header));
    // The test names the two kinds that are not alpha, so a newly added engine kind is marked
    // alpha until it is listed here. The result drives both this pill and the closing note about
    // experimental engines.
    const bool alpha = m_manifest.engineKind != core::EngineKind::trellis2MLX
                       && m_manifest.engineKind != core::EngineKind::objectCapture;
    if (alpha)
        top->addWidget(new DetailPill(QStringLiteral("Alpha"), ThemeColor::warning, m_header));
    if (isDefault())
        top->addWidget(new DetailPill(QStringLiteral("Default"), ThemeColor::accent, m_header));
    auto* close = new RoundGlyphButton(RoundGlyphButton::Kind::close, m_header);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    top->addWidget(close);
    m_headerPills->addLayout(top);
    auto* summary = new ThemedLabel(summaryLine(), pixelFont(12), ThemeColor::inkSecondary, m_header);
    summary->setObjectName(QStringLiteral("summary"));
    m_headerPills->addWidget(summary);

    // Body.
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("detailsScroll"));
    // Has to be read before the body is emptied, since the range of the scroll bar shrinks with
    // its content and would pull the value towards 0.
    const int position = scroll ? scroll->verticalScrollBar()->value() : 0;
    // Taken out of the layout first so that clearLayout() does not meet it. removeWidget() drops
    // only the layout entry; the turntable remains a child of the content panel and is added again
    // below.
    if (m_turntable)
        m_body->removeWidget(m_turntable);
    clearLayout(m_body);
    // The panel inside the scroll area. New body widgets need it as their parent, as do those made
    // in factTiles(), manageCard() and runtimeCard().
    QWidget* content = m_body->parentWidget();
    if (!m_manifest.blurb.isEmpty()) {
        auto* blurb = new ThemedLabel(m_manifest.blurb, pixelFont(12.5), ThemeColor::inkSecondary, content);
        blurb->setWordWrap(true);
        m_body->addWidget(blurb);
    }
    if (m_turntable)
        m_body->addWidget(m_turntable);
    if (!gated())
        m_body->addWidget(factTiles());
    if (m_manifest.role == storage::ModelRole::generator) {
        if (gated()) {
            QWidget* soon = card(content);
            soon->layout()->addWidget(new SymbolLabel(QStringLiteral("hourglass"),
                                                      QStringLiteral("Coming soon. This model is not available to install yet."),
                                                      ThemeColor::warning, 12, soon));
            m_body->addWidget(soon);
        } else if (generators(m_model).size() >= 2 && m_model.settings().selectedGeneratorID() != m_manifest.id
                   && !m_model.generatorFullyInstalled(m_manifest)) {
            // Shown only where there is a choice to make: at least two generators exist, another
            // one is selected and this one is not fully installed.
            m_body->addWidget(new ThemedLabel(QStringLiteral("Install this model first to use it for new generations."),
                                              pixelFont(11), ThemeColor::inkSecondary, content));
        }
    }
    if (!gated()) {
        // The sheet's own row comes first, without a heading of its own because the header already
        // names it. Dependencies follow with the flag set, which gives their cards a name, licence
        // and size.
        m_body->addWidget(manageCard(m_manifest, false));
        const QList<ModelManifest> dependencies = requiredDependencies(m_model, m_manifest);
        if (!dependencies.isEmpty()) {
            m_body->addWidget(new ThemedLabel(QStringLiteral("Dependencies"), pixelFont(12, QFont::DemiBold),
                                              ThemeColor::ink, content));
            auto* note = new ThemedLabel(m_manifest.name
                                             + QStringLiteral(" needs these to run. They install with it, and "
                                                              "those no other engine needs are removed with it."),
                                         pixelFont(11), ThemeColor::inkTertiary, content);
            note->setWordWrap(true);
            m_body->addWidget(note);
            for (const ModelManifest& dependency : dependencies)
                m_body->addWidget(manageCard(dependency, true));
        }
        // A null result means that this engine has no runtime to report on, and the card is left
        // out.
        if (QWidget* runtime = runtimeCard())
            m_body->addWidget(runtime);
    }
    auto* footnote
        = new ThemedLabel(QStringLiteral("Everything downloads into your workspace and runs on this computer. "
                                         "Nothing is uploaded."),
                          pixelFont(10.5), ThemeColor::inkTertiary, content);
    footnote->setWordWrap(true);
    m_body->addWidget(footnote);
    if (!m_manifest.licenseNote.isEmpty())
        m_body->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.shield"), m_manifest.licenseNote,
                                          ThemeColor::warning, 11.5, content));
    if (alpha)
        m_body->addWidget(new SymbolLabel(
            QStringLiteral("testtube.2"),
            QStringLiteral("Experimental (alpha). This engine is here for early adopters: it may be unstable or give "
                           "mixed results, and quality varies by subject. It runs entirely on this computer."),
            ThemeColor::warning, 11, content));
    // Takes up the spare height, so a short body stays at the top instead of having its cards
    // spread apart.
    m_body->addStretch(1);
    showAll(m_headerPills);
    showAll(m_body);
    // Setting the value at once would clamp it to the old range, because the new content has not
    // been laid out yet. The queued call runs when control is back in the event loop. With the
    // scroll area as context it is dropped if the area is destroyed first, and a position past the
    // end of a shorter body stops at its bottom.
    if (scroll)
        QMetaObject::invokeMethod(scroll, [scroll, position] { scroll->verticalScrollBar()->setValue(position); },
                                  Qt::QueuedConnection);
}

// Builds a new row of three equally wide tiles for disk, memory and output. It is only parented
// here; the caller has to add it to the body layout.
QWidget* ModelDetailsSheet::factTiles()
{
    auto* row = new QWidget(m_body->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Captures the local row and layout by reference, so it may be called only within this
    // function and must not be stored or connected to a signal. The label serves twice: in
    // capitals as the caption and unchanged in the object name, as in "fact-Memory".
    auto tile = [&](const QString& label, const QString& value, const QString& detail) {
        QWidget* frame = card(row);
        frame->layout()->setSpacing(2);
        frame->layout()->setContentsMargins(12, 10, 12, 10);
        auto* caption
            = new ThemedLabel(label.toUpper(), pixelFont(9.5, QFont::DemiBold), ThemeColor::inkTertiary, frame);
        QFont captionFont = caption->font();
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        caption->setFont(captionFont);
        frame->layout()->addWidget(caption);
        auto* figure = new ThemedLabel(value, pixelFont(15, QFont::DemiBold), ThemeColor::ink, frame);
        figure->setObjectName(QStringLiteral("fact-") + label);
        frame->layout()->addWidget(figure);
        frame->layout()->addWidget(new ThemedLabel(detail, pixelFont(10.5), ThemeColor::inkTertiary, frame));
        layout->addWidget(frame, 1);
    };
    // The sum includes required dependencies. While it is 0 the tile shows the catalogue's
    // estimate in whole gigabytes: 15.6 is printed as "≈16 GB".
    const std::int64_t onDisk = installedBytes(m_model, m_manifest);
    if (onDisk > 0)
        tile(QStringLiteral("On disk"), core::formatByteCount(onDisk), QStringLiteral("installed"));
    else
        tile(QStringLiteral("On disk"), QStringLiteral("\u2248") + QString::asprintf("%.0f", m_manifest.approxSizeGB) + QStringLiteral(" GB"),
             QStringLiteral("to download"));
    // The detail depends on the gap to the recommendation. With 16 needed and 24 recommended it
    // reads "24 GB is smoother"; with 24 for both there is nothing to gain, so it gives this
    // computer's own memory instead.
    const int needed = storage::ModelDownloadManager::neededRuntimeGB(m_manifest);
    tile(QStringLiteral("Memory"), QString::number(needed) + QStringLiteral(" GB"),
         needed < m_manifest.recommendedUnifiedMemoryGB
             ? QString::number(m_manifest.recommendedUnifiedMemoryGB) + QStringLiteral(" GB is smoother")
             : QStringLiteral("this computer has %1 GB").arg(storage::ModelDownloadManager::physicalMemoryGB()));
    if (isGeometryOnly(m_manifest.engineKind))
        tile(QStringLiteral("Makes"), QStringLiteral("Shape"), QStringLiteral("no colours"));
    else
        tile(QStringLiteral("Makes"), QStringLiteral("Textured"), QStringLiteral("colours from the photo"));
    return row;
}

// Builds a card in three steps: a heading for dependencies, a memory note if there is one, then a
// line with the status on the left and at most one action on the right. The click handlers copy
// the row, because the reference may point into a list that is local to refresh() and gone by the
// time of the click.
QWidget* ModelDetailsSheet::manageCard(const ModelManifest& row, bool dependency)
{
    QWidget* frame = card(m_body->parentWidget());
    frame->setObjectName(QStringLiteral("card-") + row.id);
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    if (dependency) {
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(new ThemedLabel(row.name, pixelFont(12.5, QFont::DemiBold), ThemeColor::ink, frame));
        header->addWidget(new DetailPill(row.license, ThemeColor::inkSecondary, frame));
        header->addStretch(1);
        header->addWidget(new ThemedLabel(QStringLiteral("\u2248") + QString::asprintf("%.0f", row.approxSizeGB)
                                              + QStringLiteral(" GB"),
                                          pixelFont(11), ThemeColor::inkTertiary, frame));
        layout->addLayout(header);
        if (!row.blurb.isEmpty()) {
            auto* blurb = new ThemedLabel(row.blurb, pixelFont(11), ThemeColor::inkSecondary, frame);
            blurb->setWordWrap(true);
            layout->addWidget(blurb);
        }
    }
    const int physical = storage::ModelDownloadManager::physicalMemoryGB();
    if (const auto note = EngineTexts::memoryNote(row, physical)) {
        // Colour and icon are chosen separately: only the danger level changes the colour, and
        // only the info level changes the icon.
        const bool danger = note->level == EngineTexts::MemoryNote::Level::danger;
        layout->addWidget(new SymbolLabel(note->level == EngineTexts::MemoryNote::Level::info ? QStringLiteral("info.circle")
                                                                                              : QStringLiteral("exclamationmark.triangle.fill"),
                                          note->text, danger ? ThemeColor::danger : ThemeColor::warning, 10.5, frame));
    }
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    // Read once and used by both switches below, so that the status text and the action describe
    // the same moment.
    const ModelInstallState state = m_model.modelDownloads().state(row);
    QWidget* status = nullptr;
    // Each state must set a status widget, since the pointer is used after the switch without a
    // check. A new state needs a case here even if it offers no action.
    switch (state.kind()) {
    case ModelInstallState::Kind::downloading: {
        status = new QWidget(frame);
        auto* block = new QVBoxLayout(status);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(3);
        block->addWidget(makeProgressBar(state.percent(), status));
        // In spite of its name, percent() is used as a fraction. At 0.5 the text starts with "50%,
        // " and the remaining time if that is known, otherwise with "50%. " and the detail of the
        // state.
        const auto remaining = m_model.modelDownloads().remainingText(row);
        auto* text = new ThemedLabel(
            percentText(state.percent())
                + (remaining ? QStringLiteral("%, ") + *remaining : QStringLiteral("%. ") + state.detail()),
            pixelFont(10), ThemeColor::inkSecondary, status);
        text->setFont(pixelFont(10, QFont::Normal, true));
        block->addWidget(text);
        break;
    }
    case ModelInstallState::Kind::installed:
        // The files of a generator can be complete while its runtime is still being set up. That
        // case keeps a neutral colour, so the green tick does not promise an engine that cannot
        // run yet. Dependencies skip the test.
        if (row.role == storage::ModelRole::generator
            && app::availability(m_model, row).kind() == app::ModelAvailability::Kind::settingUpEngine)
            status = new SymbolLabel(QStringLiteral("arrow.down.circle"), QStringLiteral("Downloaded \u00B7 setting up the runtime"),
                                     ThemeColor::inkSecondary, 11, frame);
        else
            status = new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                     state.sizeBytes() <= 0 ? QStringLiteral("Installed")
                                                            : QStringLiteral("Installed \u00B7 ") + core::formatByteCount(state.sizeBytes()),
                                     ThemeColor::success, 11, frame);
        break;
    case ModelInstallState::Kind::failed:
        status = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), state.failureText(), ThemeColor::danger, 11, frame);
        break;
    case ModelInstallState::Kind::notInstalled:
        status
            = new ThemedLabel(QStringLiteral("Model not downloaded"), pixelFont(11), ThemeColor::inkSecondary, frame);
        break;
    // The install state cannot be told here, so the card asks for the drive and the second switch
    // offers nothing to click.
    case ModelInstallState::Kind::unknown:
        status = new ThemedLabel(QStringLiteral("Connect the workspace drive."), pixelFont(11),
                                 ThemeColor::inkSecondary, frame);
        break;
    }
    status->setObjectName(QStringLiteral("status"));
    statusRow->addWidget(status, 1);

    // May stay null, unlike the status: for an unknown state and for an installed Photo Scan there
    // is no action, and the status then has the whole line.
    QWidget* action = nullptr;
    switch (state.kind()) {
    case ModelInstallState::Kind::downloading: {
        auto* stop = makeQuietButton(QStringLiteral("Stop"), frame);
        connect(stop, &QAbstractButton::clicked, this, [this, row] { m_model.modelDownloads().cancel(row); });
        action = stop;
        break;
    }
    case ModelInstallState::Kind::installed: {
        // Photo Scan uses the COLMAP installed on this computer, so its card offers no menu for
        // showing or removing files.
        if (row.engineKind == core::EngineKind::objectCapture)
            break;
        auto* more = new RoundGlyphButton(RoundGlyphButton::Kind::more, frame);
        connect(more, &QAbstractButton::clicked, this, [this, row, more] {
            // Lives on the heap because popup() returns at once, and deletes itself when closed.
            // Its parent is the sheet and not the button, as a refresh may clear the button while
            // the menu is open.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Show in Folder"), this, [this, row] {
                // The folder is asked for at the moment of the click, and nothing opens if there
                // is none.
                if (const auto folder = m_model.modelDownloads().installFolder(row))
                    revealInFileManager(*folder);
            });
            if (hasLicencePage(row))
                menu->addAction(QStringLiteral("Open Licence Page"), this, [row] { openLicencePage(row); });
            // Only the sheet's own model can be made the default or removed from here. A
            // dependency card is limited to the folder and the licence page, in line with the note
            // above those cards that they go with their engine.
            const bool own = row.id == m_manifest.id;
            if (own && m_manifest.role == storage::ModelRole::generator && !isDefault()
                && m_model.generatorFullyInstalled(m_manifest)) {
                menu->addSeparator();
                menu->addAction(QStringLiteral("Make Default for New Projects"), this, [this] {
                    // Both settings are needed: with automatic choice left on, isDefault() would
                    // stay false whatever id is stored.
                    m_model.settings().setAutoEngine(false);
                    m_model.settings().setSelectedGeneratorID(m_manifest.id);
                });
            }
            if (own) {
                menu->addSeparator();
                QAction* remove = menu->addAction(QStringLiteral("Remove\u2026"), this, [this, row] { askDelete(row); });
                // The entry is set once, when the menu is built. askDelete() therefore tests again
                // after the answer, as a generation may start while the menu or the prompt is
                // open.
                remove->setEnabled(!m_model.coordinator().phase().isGenerating());
            }
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        action = more;
        break;
    }
    // A failed download gets the same offers as one never started. The tests run in a fixed order,
    // licence region, memory, then anything else that blocks the download, and the first that
    // applies takes the place of the button, so a user sees one reason at a time.
    case ModelInstallState::Kind::failed:
    case ModelInstallState::Kind::notInstalled:
        // Rows without a licence family skip this test. For the others only a stored confirmation
        // for that very family opens the way to the download; the button lets the user answer the
        // question again.
        if (row.licenseFamily
            && !m_model.settings().territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily))) {
            auto* notice = new QWidget(frame);
            auto* column = new QVBoxLayout(notice);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            column->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.shield"),
                                              QStringLiteral("Not licensed where you said you are"), ThemeColor::warning, 11, notice));
            auto* change = makeQuietButton(QStringLiteral("Change answer\u2026"), notice);
            connect(change, &QAbstractButton::clicked, this, [this, row] { m_prompts->askRegion(row); });
            column->addWidget(change, 0, Qt::AlignRight);
            notice->setToolTip(QStringLiteral("This model's licence does not permit use in ")
                               + core::LicenseTerritory::excludedPlaces(*row.licenseFamily) + QLatin1Char('.'));
            action = notice;
        } else if (storage::ModelDownloadManager::physicalMemoryGB() < row.minUnifiedMemoryGB) {
            // The minimum itself is enough: with a minimum of 16, a computer with 16 GB passes and
            // one with 15 GB ends up here.
            action = new SymbolLabel(QStringLiteral("xmark.octagon"), QStringLiteral("Not supported"), ThemeColor::danger, 11, frame);
            action->setToolTip(QStringLiteral("This computer's memory is below this model's minimum."));
        } else if (const std::optional<QString> blocked = downloadBlocker(row)) {
            // Nothing is offered that could not be completed: the reason replaces the button.
            auto* reason = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *blocked, ThemeColor::warning,
                                           10.5, frame);
            // The sheet is 580 wide and cannot be resized, so a long reason has to wrap within a
            // limit to leave room for the status beside it.
            reason->textLabel()->setWordWrap(true);
            reason->setMaximumWidth(260);
            action = reason;
        } else {
            // The dots mark a row that carries a licence note. Both labels lead to the same
            // download() call.
            auto* get = makeCapsuleButton(row.licenseNote.isEmpty() ? QStringLiteral("Download") : QStringLiteral("Download\u2026"),
                                          QString(), frame);
            connect(get, &QAbstractButton::clicked, this, [this, row] { download(row); });
            action = get;
        }
        break;
    case ModelInstallState::Kind::unknown: break;
    }
    if (action) {
        action->setObjectName(QStringLiteral("action"));
        statusRow->addWidget(action);
    }
    layout->addLayout(statusRow);
    return frame;
}

// Returns null for the TRELLIS.2 MLX kind, for a kind without an installer and for an installer
// without a release, so the code below can rely on both being there. Otherwise the caller receives
// a new card and has to place it.
QWidget* ModelDetailsSheet::runtimeCard()
{
    if (m_manifest.engineKind == core::EngineKind::trellis2MLX)
        return nullptr;
    const sculptory::engines::EngineInstaller* installer = m_model.engineInstaller(m_manifest.engineKind);
    if (!installer || !installer->release())
        return nullptr;
    QWidget* frame = card(m_body->parentWidget());
    frame->setObjectName(QStringLiteral("runtimeCard"));
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    layout->addWidget(
        new ThemedLabel(QStringLiteral("Runtime"), pixelFont(12, QFont::DemiBold), ThemeColor::ink, frame));
    // References into the installer, good only for building this card. They must not be captured
    // by a click handler, which should ask the model again.
    const auto& state = installer->state();
    const auto& check = installer->packCheck();
    switch (state.kind()) {
    case sculptory::engines::EnginePackState::Kind::installing:
        layout->addWidget(makeProgressBar(state.progress(), frame));
        layout->addWidget(new ThemedLabel(QStringLiteral("Installing engine\u2026 ") + percentText(state.progress())
                                              + QLatin1Char('%'),
                                          pixelFont(11), ThemeColor::inkTertiary, frame));
        break;
    case sculptory::engines::EnginePackState::Kind::ready: {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        using CheckKind = sculptory::engines::EnginePackCheck::Kind;
        // Ready says that the pack is in place; the separate check says whether it works. A failed
        // check offers a new install, a passed one gives the green tick, and any other result is
        // shown as still being checked.
        if (check.kind == CheckKind::failed) {
            auto* failed = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                           QStringLiteral("The engine failed its check: ") + check.detail, ThemeColor::danger,
                                           11, frame);
            failed->textLabel()->setWordWrap(true);
            line->addWidget(failed, 1);
            auto* again = makeCapsuleButton(QStringLiteral("Install again"), QString(), frame);
            again->setObjectName(QStringLiteral("installEngine"));
            connect(again, &QAbstractButton::clicked, this, &ModelDetailsSheet::installPack);
            line->addWidget(again);
        } else {
            line->addWidget(new SymbolLabel(check.kind == CheckKind::passed ? QStringLiteral("checkmark.circle.fill")
                                                                            : QStringLiteral("arrow.down.circle"),
                                            check.kind == CheckKind::passed
                                                ? QStringLiteral("Engine installed (v") + state.version() + QLatin1Char(')')
                                                : QStringLiteral("Engine installed (v") + state.version()
                                                      + QStringLiteral("), being checked\u2026"),
                                            check.kind == CheckKind::passed ? ThemeColor::success : ThemeColor::inkSecondary,
                                            11.5, frame));
        }
        line->addWidget(new EngineUpdateCapsule(m_model, m_manifest.engineKind, *m_watch, frame));
        line->addStretch(1);
        layout->addLayout(line);
        const auto update = m_model.packUpdate(m_manifest.engineKind);
        // The capsule above is added in any case, but the line naming the new version and what it
        // adds appears only when an update is waiting.
        if (update.kind == sculptory::engines::EnginePackUpdate::Kind::updateAvailable) {
            auto* text = new ThemedLabel(QStringLiteral("Update to ") + update.to + QLatin1Char('.')
                                             + EngineTexts::updateAdds(update.adds),
                                         pixelFont(11), ThemeColor::inkTertiary, frame);
            text->setWordWrap(true);
            layout->addWidget(text);
        }
        break;
    }
    case sculptory::engines::EnginePackState::Kind::notInstalled:
        // A developer setup on this computer stands in for the pack, so the card reports an engine
        // although no pack is installed, and offers no install button.
        if (storage::ModelDownloadManager::devEngineAvailable(m_manifest)) {
            layout->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                              QStringLiteral("Sculptory engine (this computer)"), ThemeColor::success, 11.5, frame));
            break;
        }
        auto* text
            = new ThemedLabel(QStringLiteral("The one-time runtime for ") + m_manifest.name
                                  + QStringLiteral(". It installs with the model and runs entirely on this computer."),
                              pixelFont(11), ThemeColor::inkTertiary, frame);
        text->setWordWrap(true);
        layout->addWidget(text);
        const sculptory::engines::EnginePackOffer offer = m_model.packOffer(m_manifest.engineKind);
        // Without an offer there is nothing a button could start, so the reason is shown and the
        // case ends before the button is made.
        if (!offer.isOffered()) {
            auto* reason = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), offer.reason,
                                           ThemeColor::warning, 11, frame);
            reason->setObjectName(QStringLiteral("engineNotOffered"));
            reason->textLabel()->setWordWrap(true);
            layout->addWidget(reason);
            break;
        }
        // Adds a line of explanation only. The button below is the same for a published pack and a
        // local build, and installPack() sorts out which way to go.
        if (offer.kind == sculptory::engines::EnginePackOffer::Kind::localBuild) {
            auto* built
                = new ThemedLabel(QStringLiteral("No release publishes it for this computer, so Sculptory builds "
                                                 "it here from its checked list of files."),
                                  pixelFont(11), ThemeColor::inkTertiary, frame);
            built->setWordWrap(true);
            layout->addWidget(built);
        }
        const auto failure = m_model.engineInstallFailure();
        // An earlier failure is shown above the button and changes its label to "Try again"; the
        // click does the same in both cases.
        if (failure)
            layout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *failure, ThemeColor::danger, 11, frame));
        auto* button = makeCapsuleButton(failure ? QStringLiteral("Try again") : QStringLiteral("Install engine"), QString(), frame);
        button->setObjectName(QStringLiteral("installEngine"));
        connect(button, &QAbstractButton::clicked, this, &ModelDetailsSheet::installPack);
        layout->addWidget(button, 0, Qt::AlignLeft);
        break;
    }
    return frame;
}

// No value means that the download can be offered. The first test looks at the sheet's engine and
// not at the row, so a dependency is held back too when the engine that needs it cannot run here.
// The second test looks at the row itself and passes on the reason its source gives.
std::optional<QString> ModelDetailsSheet::downloadBlocker(const ModelManifest& row) const
{
    if (!m_model.runnerScriptPresent(m_manifest.engineKind))
        return shortName(m_manifest.name) + QStringLiteral(" is not available on Linux yet.");
    const storage::WeightsSource source = storage::WeightsSource::of(row, m_model.defaults());
    if (!source.isAvailable())
        return source.reason;
    return std::nullopt;
}

// Starts nothing itself. The row goes to the prompts object, and the callback given to it in the
// constructor begins the actual install.
void ModelDetailsSheet::download(const ModelManifest& row)
{
    m_prompts->get(row);
}

// Only opens the question and returns; the deletion happens in the finished handler. The row is
// copied into that handler because the caller's reference need not last until the answer.
void ModelDetailsSheet::askDelete(const ModelManifest& row)
{
    // Allows one prompt at a time, and a second request is ignored. Nothing here resets the
    // pointer by hand, so it has to clear itself when the box is destroyed.
    if (m_deletePrompt)
        return;
    const QString title = QStringLiteral("Remove ") + (row.name.isEmpty() ? QStringLiteral("model") : row.name) + QLatin1Char('?');
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("removePrompt"));
    box->setInformativeText(QStringLiteral("Deletes its files from the workspace. Models you already made with it are kept, "
                                           "and you can get it again any time."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter, Escape or closing the box leaves
    // the files alone.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove, row] {
        // Anything but a click on Remove counts as no. The generation test is repeated because the
        // box may have been open for a while, and files must not be deleted under a running job.
        if (box->clickedButton() != remove || m_model.coordinator().phase().isGenerating())
            return;
        // The pane's own routine takes over completely for generators, including any change to the
        // settings, so the steps below run only for other rows or without a pane.
        if (removeEngine && row.role == storage::ModelRole::generator) {
            removeEngine(row);
            return;
        }
        const core::Status removed = m_model.modelDownloads().deleteModel(row);
        // On failure the error is shown and the handler stops, which leaves the selected generator
        // as it was.
        if (!removed) {
            showAppError(this, removed.error(), &m_model);
            return;
        }
        if (m_model.settings().selectedGeneratorID() == row.id) {
            const QList<ModelManifest> all = generators(m_model);
            m_model.settings().setSelectedGeneratorID(all.isEmpty() ? kFallbackGenerator : all.front().id);
        }
    });
    m_deletePrompt = box;
    // Unlike exec(), open() does not block, so the box must stay on the heap and everything it
    // needs must be connected before this call.
    box->open();
}

} // namespace sculptory::ui::settings

#include "moc_EngineDetailsSheet.cpp"
