/*
 * Turns the shared result state into a column of cards and starts the mesh operations they offer.
 * State changes arrive as signals and lead to refreshVersions(), which rereads the saved versions,
 * and usually to rebuild(), which replaces the widgets; the order matters because rebuild() reads
 * the refreshed list. Simplify and retopology report back through callbacks that set the preview
 * override, and its signal brings the new version into the list. While cropping is active, the
 * crop editor takes the place of the cards.
 */
#include "ui/inspector/ShapeContent.h"

#include "app/system/FileReveal.h"
#include "core/LongWorkPool.h"
#include "export/ExportFormat.h"
#include "export/VersionOptimizer.h"
#include "mesh/RetopoActivity.h"
#include "ui/inspector/EditContent.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/inspector/ResultState.h"
#include "ui/inspector/VersionRowView.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"
#include "viewer/CropSession.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace sculptory::ui {

namespace {

// Makes relative paths absolute before comparing, so "a/model.usdz" matches "/work/a/model.usdz"
// when the current folder is "/work". Symbolic links are not resolved, and the files need not
// exist.
bool samePath(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// A small busy indicator in the theme's accent.
QProgressBar* busyIndicator(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An empty range puts the progress bar into its indeterminate, animated state.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 6);
    return bar;
}

// A quiet button as wide as its label.
ThemedButton* fittedQuietButton(const QString& text)
{
    auto* button = new ThemedButton(ThemedButton::Kind::quiet, text, 12);
    // Fixed in both directions, so a layout cannot stretch the button and the neighbouring slider
    // or segmented control takes the spare width.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The dashed outline of the empty version list.
class DashedNote : public QWidget {
public:
    explicit DashedNote(QWidget* parent = nullptr) : QWidget(parent)
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::color(ThemeColor::hairlineStrong), 1);
        // Dash lengths count in pen widths; with a width of 1 that is 4 pixels drawn and 3 left
        // out.
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    }
};

// The version list's card: rows separated by hairlines.
class ListCard : public QWidget {
public:
    explicit ListCard(QWidget* parent = nullptr) : QWidget(parent)
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Theme::color(ThemeColor::card));
        // The half-pixel inset keeps the one-pixel outline inside the widget. The rows lie within
        // it, thanks to the one-pixel margins set in versionsSection().
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
};

} // namespace

ShapeContent::ShapeContent(InspectorContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("shapeContent"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new InspectorPane(this);
    outer->addWidget(m_pane);
    QLabel* footer = themedLabel(QStringLiteral("Each edit saves a new version. The generated model is never overwritten."),
                                 10, ThemeColor::inkTertiary);
    footer->setWordWrap(true);
    m_pane->footer()->addWidget(footer);

    mesh::RetopoActivity& retopo = *m_context.services.retopo;
    // Taken before connecting, so that a retopology already under way when this tab is created is
    // not mistaken for a new start at the next stateChanged.
    m_retopoWasRunning = retopo.state().has_value();
    // refreshVersions() may itself clear the override and so enter this slot once more. The nested
    // call finds no override and goes no deeper.
    connect(&m_context.state, &ResultState::previewOverrideChanged, this, [this] {
        refreshVersions();
        // In crop mode the editor stays: a crop's new version must not reset its result line.
        if (!m_context.crop.isActive())
            rebuild();
    });
    connect(&m_context.state, &ResultState::simplifyingChanged, this, [this] {
        refreshVersions();
        rebuild();
    });
    connect(&m_context.state, &ResultState::jobChanged, this, [this] {
        refreshVersions();
        rebuild();
    });
    connect(&m_context.crop, &viewer::CropSession::isActiveChanged, this, [this] {
        refreshVersions();
        rebuild();
    });
    // A start or an end needs other widgets, so it rebuilds the tab; a mere change of stage only
    // replaces the label's text. Saved versions are reread at the end of a run, before the rebuild
    // shows them. m_stageLabel is null while the progress row is not on screen, as in crop mode.
    connect(&retopo, &mesh::RetopoActivity::stateChanged, this, [this, &retopo] {
        const bool running = retopo.state().has_value();
        const bool ended = m_retopoWasRunning && !running;
        const bool changed = m_retopoWasRunning != running;
        m_retopoWasRunning = running;
        if (ended)
            refreshVersions();
        if (changed)
            rebuild();
        else if (m_stageLabel && retopo.state())
            m_stageLabel->setText(stageText(retopo.state()->stage));
    });
    refreshVersions();
    rebuild();
}

// The empty string after the switch is the result for a value outside the enumeration, which an
// int cast to RetopoDetail can produce.
QString ShapeContent::quadText(mesh::RetopoDetail detail)
{
    switch (detail) {
    case mesh::RetopoDetail::low:
        return QStringLiteral("~3k quads");
    case mesh::RetopoDetail::medium:
        return QStringLiteral("~6k quads");
    case mesh::RetopoDetail::high:
        return QStringLiteral("~12k quads");
    }
    return {};
}

QString ShapeContent::detailTitle(mesh::RetopoDetail detail)
{
    switch (detail) {
    case mesh::RetopoDetail::low:
        return QStringLiteral("Low");
    case mesh::RetopoDetail::medium:
        return QStringLiteral("Medium");
    case mesh::RetopoDetail::high:
        return QStringLiteral("High");
    }
    return {};
}

QString ShapeContent::stageText(mesh::Retopologizer::Stage stage)
{
    switch (stage) {
    case mesh::Retopologizer::Stage::preparing:
        return QStringLiteral("Preparing mesh");
    case mesh::Retopologizer::Stage::remeshing:
        return QStringLiteral("Building quads");
    case mesh::Retopologizer::Stage::texturing:
        return QStringLiteral("Baking texture");
    }
    return {};
}

// Rereads the versions from the job and drops the override if its file no longer exists. The list
// is replaced first, because clearing the override emits a signal whose slot builds widgets from
// it. References to elements of m_versions do not survive this call.
void ShapeContent::refreshVersions()
{
    m_versions = mesh::ModelVersions::list(m_context.state.job());
    const std::optional<QString>& shown = m_context.state.previewOverride();
    if (shown && !QFileInfo::exists(*shown))
        m_context.state.setPreviewOverride(std::nullopt);
}

// Returns a copy, so the result stays valid when m_versions is replaced. Nothing comes back both
// when the job's own model is shown and when the override matches no listed version; callers treat
// the two alike.
std::optional<mesh::ModelVersion> ShapeContent::selectedVersion() const
{
    const std::optional<QString>& shown = m_context.state.previewOverride();
    if (!shown)
        return std::nullopt;
    for (const mesh::ModelVersion& version : m_versions)
        if (samePath(version.url, *shown))
            return version;
    return std::nullopt;
}

// A job without the imported flag counts as generated, and one without statistics gets an empty
// detail.
std::vector<ModelStagePlan::VersionRow> ShapeContent::versionRows() const
{
    const core::GenerationJob& job = m_context.state.job();
    const QString title = job.imported.value_or(false) ? QStringLiteral("Opened") : QStringLiteral("Generated");
    const QString detail = job.meshStats ? ModelStagePlan::triangleText(job.meshStats->triangles) : QString();
    return ModelStagePlan::versionRows(title, detail, m_versions);
}

// Prefers the count of the version shown. If that version has no count, the job's own count stands
// in: with 40,000 for the job and none for the version, the result is 40,000. Without either,
// callers decide what an unknown count means.
std::optional<std::int64_t> ShapeContent::workingTriangles() const
{
    if (const std::optional<mesh::ModelVersion> version = selectedVersion(); version && version->triangles)
        return version->triangles;
    if (const std::optional<core::MeshStats>& stats = m_context.state.job().meshStats)
        return stats->triangles;
    return std::nullopt;
}

// Finds the version's label by building the same rows as the list does, so both use the same
// number: with two saved versions, the newest reads "From v3". The count is that of
// workingTriangles(), and an unknown one is written as 0. Without a selected version, the text
// names the job's own model.
QString ShapeContent::simplifySourceText() const
{
    const QString count = ModelStagePlan::compactCount(workingTriangles().value_or(0));
    if (const std::optional<mesh::ModelVersion> version = selectedVersion()) {
        for (const ModelStagePlan::VersionRow& row : versionRows())
            if (row.path && samePath(*row.path, version->url))
                return QStringLiteral("From ") + row.label + QStringLiteral(" \u00b7 ") + count + QStringLiteral(" triangles");
    }
    return QStringLiteral("From the ")
           + (m_context.state.job().imported.value_or(false) ? QStringLiteral("opened") : QStringLiteral("generated"))
           + QStringLiteral(" model \u00b7 ") + count + QStringLiteral(" triangles");
}

// Both trailing and controls may be null; otherwise the card's layouts take them over as children.
// The card itself has no parent yet, so the caller must add it to a layout. When subtitleLabel is
// given, it receives a pointer that lasts only as long as the card.
QWidget* ShapeContent::operationCard(const QString& icon, const QString& title, const QString& subtitle,
                                     QWidget* trailing, QWidget* controls, QLabel** subtitleLabel)
{
    auto* card = new InspectorCard;
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QLabel* symbol = iconLabel(icon, ThemeColor::accent, 16, card);
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignCenter);
    head->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(themedLabel(title, 12.5, ThemeColor::ink, QFont::DemiBold, card));
    QLabel* sub = themedLabel(subtitle, 10.5, ThemeColor::inkTertiary, QFont::Normal, card);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    if (subtitleLabel)
        *subtitleLabel = sub;
    head->addLayout(texts, 1);
    if (trailing) {
        head->addSpacing(6);
        head->addWidget(trailing);
    }
    card->content()->addLayout(head);
    if (controls)
        card->content()->addWidget(controls);
    return card;
}

// Builds one of three bodies: the progress row during a run, a note for an unknown count or one
// below 1,000, or the slider with Apply. The members for the slider, count and button are set only
// in the last case and stay null otherwise.
QWidget* ShapeContent::simplifyControls()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    if (m_context.state.simplifying()) {
        row->setSpacing(8);
        row->addWidget(busyIndicator(box));
        row->addWidget(themedLabel(QStringLiteral("Simplifying\u2026"), 11, ThemeColor::inkSecondary, QFont::Normal, box));
        row->addStretch(1);
        return box;
    }
    const std::optional<std::int64_t> triangles = workingTriangles();
    if (!triangles || *triangles < 1000) {
        m_simplifyNote = themedLabel(QStringLiteral("Already light enough."), 10.5, ThemeColor::inkTertiary, QFont::Normal, box);
        row->addWidget(m_simplifyNote);
        return box;
    }
    row->setSpacing(10);
    m_simplifySlider = new QSlider(Qt::Horizontal, box);
    m_simplifySlider->setRange(50, 900); // thousandths of the triangles kept
    // Rounding brings a ratio that is stored slightly below its step back to that step, where
    // truncation would land one lower. The value is set before the signal is connected, so
    // building the control does not rewrite m_simplifyRatio.
    m_simplifySlider->setValue(int(std::lround(m_simplifyRatio * 1000)));
    m_simplifySlider->setAccessibleName(QStringLiteral("Share of triangles to keep"));
    row->addWidget(m_simplifySlider, 1);
    m_simplifyCount = themedLabel({}, 11.5, ThemeColor::ink, QFont::Medium, box);
    m_simplifyCount->setMinimumWidth(38);
    m_simplifyCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_simplifyCount);
    m_apply = fittedQuietButton(QStringLiteral("Apply"));
    row->addWidget(m_apply);
    // The ratio lives in the member, not in the slider, so it survives the rebuild that replaces
    // this widget. Moving the slider updates only these controls.
    connect(m_simplifySlider, &QSlider::valueChanged, this, [this](int value) {
        m_simplifyRatio = float(value) / 1000.0f;
        refreshSimplifyControls();
    });
    connect(m_apply, &QPushButton::clicked, this, &ShapeContent::runSimplify);
    refreshSimplifyControls();
    return box;
}

// Recomputes the outcome from the current model and ratio, and does nothing while the slider row
// is not built; m_apply stands for the whole row, as it is the last of the three widgets to be
// created.
void ShapeContent::refreshSimplifyControls()
{
    if (!m_apply)
        return;
    const std::int64_t result = ModelStagePlan::simplifyResult(workingTriangles().value_or(0), m_simplifyRatio);
    m_simplifyCount->setText(ModelStagePlan::compactCount(result));
    // A selected version is a source of its own; the job's own model counts only if it has a GLB
    // path.
    const bool noSource = !selectedVersion() && !m_context.state.job().glbPath;
    // Without a model to simplify from, the slider does not pretend to work either.
    m_simplifySlider->setEnabled(!noSource);
    // The result has a lower limit as well: 1,000 triangles at a ratio of 0.5 leave 500 and can be
    // applied, while 0.25 leaves 250 and cannot. The slider stays usable in that case, so that a
    // higher ratio can be chosen.
    m_apply->setEnabled(!noSource && result >= 500);
    m_apply->setToolTip(noSource ? QStringLiteral("Simplify works from a GLB. ")
                                       + exporting::glbUnavailableReason(m_context.state.job())
                                 : QStringLiteral("Saves a copy with about ") + QLocale::system().toString(qlonglong(result))
                                       + QStringLiteral(" triangles as a new version"));
}

// Returns the label that is also kept in m_retopoUnavailableLabel; operationCard() puts it into
// the card, and rebuild() resets the pointer.
QWidget* ShapeContent::unavailableNote(const QString& reason)
{
    // The label goes into the card as it is: wrapped in a widget of its own, it would be
    // given the height of its unwrapped line and cut at the top and bottom.
    m_retopoUnavailableLabel = themedLabel(reason, 10.5, ThemeColor::inkTertiary, QFont::Normal);
    m_retopoUnavailableLabel->setObjectName(QStringLiteral("retopoUnavailable"));
    m_retopoUnavailableLabel->setWordWrap(true);
    return m_retopoUnavailableLabel;
}

// Shows either the stage with a Stop button or the detail choice with Run, depending on whether
// the activity has a state. The other set of members stays null.
QWidget* ShapeContent::retopoControls()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    mesh::RetopoActivity& retopo = *m_context.services.retopo;
    if (const std::optional<mesh::RetopoActivity::State>& state = retopo.state()) {
        row->setSpacing(8);
        row->addWidget(busyIndicator(box));
        m_stageLabel = themedLabel(stageText(state->stage), 11, ThemeColor::inkSecondary, QFont::Normal, box);
        row->addWidget(m_stageLabel);
        row->addStretch(1);
        m_stop = fittedQuietButton(QStringLiteral("Stop"));
        row->addWidget(m_stop);
        // Stop only asks the activity to cancel. The row stays until stateChanged reports that no
        // run is left, which then rebuilds the tab.
        connect(m_stop, &QPushButton::clicked, &retopo, &mesh::RetopoActivity::cancel);
        return box;
    }
    row->setSpacing(10);
    std::vector<SegmentedControl::Item> items;
    QStringList tips;
    for (const mesh::RetopoDetail detail : mesh::kAllRetopoDetails) {
        // The enumeration value is the item's identifier, and the activated slot below casts it
        // back to RetopoDetail.
        items.push_back({int(detail), detailTitle(detail), {}});
        tips.append(detailTitle(detail) + QStringLiteral(": ") + quadText(detail));
    }
    m_detail = new SegmentedControl(std::move(items), true, box);
    m_detail->setSelection(int(m_retopoDetail));
    m_detail->setToolTip(tips.join(QStringLiteral(" \u00b7 ")));
    m_detail->setAccessibleName(QStringLiteral("Detail"));
    row->addWidget(m_detail, 1);
    m_run = fittedQuietButton(QStringLiteral("Run"));
    row->addWidget(m_run);
    // Reads the current detail at each call and so has to run again after m_retopoDetail changes.
    // It uses m_run, which must already exist.
    const auto runTip = [this] {
        m_run->setToolTip(QStringLiteral("Rebuilds the surface as even quads (") + quadText(m_retopoDetail)
                          + QStringLiteral(") and repaints its texture."));
    };
    runTip();
    connect(m_detail, &SegmentedControl::activated, this, [this, runTip](const QVariant& value) {
        m_retopoDetail = mesh::RetopoDetail(value.toInt());
        runTip();
    });
    connect(m_run, &QPushButton::clicked, this, &ShapeContent::runRetopo);
    return box;
}

// Builds the card from versionRows(), which lists the job's own model as well as the saved ones.
// The matching entries of m_versions supply the actions for each saved row.
QWidget* ShapeContent::versionsSection()
{
    auto* section = new InspectorSection(QStringLiteral("Versions"));
    auto* list = new ListCard;
    m_versionList = list;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    const std::vector<ModelStagePlan::VersionRow> all = versionRows();
    const std::optional<QString>& shown = m_context.state.previewOverride();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ModelStagePlan::VersionRow& row = all[i];
        // A row with a path is selected when it is the file shown; the row without one is selected
        // when there is no override. An override that matches no row leaves the list without a
        // selection.
        const bool selected = row.path ? shown && samePath(*shown, *row.path) : !shown;
        std::function<void()> onReveal;
        std::function<void()> onDelete;
        for (const mesh::ModelVersion& version : m_versions) {
            if (row.path && version.url == *row.path) {
                // Both actions hold copies, because refreshVersions() can replace m_versions while
                // the row still exists. The job's own model has no path, so it never gets here and
                // its two actions stay empty.
                onReveal = [this, url = version.url] { m_context.services.reveal->reveal({url}); };
                onDelete = [this, version] { confirmDelete(version); };
                break;
            }
        }
        // Selecting a row only sets the override; the highlight follows when
        // previewOverrideChanged rebuilds the list. For the job's own model the path is empty,
        // which clears the override.
        auto* view = new VersionRowView(row, selected, [this, path = row.path] { m_context.state.setPreviewOverride(path); },
                                        onReveal, onDelete, list);
        rows->addWidget(view);
        // Dividers go between rows only: three rows get two.
        if (i + 1 < all.size()) {
            auto* divider = new QFrame(list);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Theme::color(ThemeColor::hairline));
            divider->setPalette(palette);
            rows->addWidget(divider);
        }
    }
    section->content()->addWidget(list);
    // The note appears below the card, which at this point holds just the job's own model.
    if (m_versions.empty()) {
        auto* note = new DashedNote;
        auto* line = new QHBoxLayout(note);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(6);
        auto* icon = iconLabel(QStringLiteral("clock.arrow.circlepath"), ThemeColor::inkTertiary, 13, note);
        line->addWidget(icon, 0, Qt::AlignTop);
        m_emptyLabel = themedLabel(QStringLiteral("No edits yet. Crop, Simplify and Retopology each save a new version here."),
                                   10.5, ThemeColor::inkTertiary, QFont::Normal, note);
        m_emptyLabel->setWordWrap(true);
        line->addWidget(m_emptyLabel, 1);
        section->content()->addWidget(note);
    }
    return section;
}

// Looks among the card's direct children only, and returns an empty list in crop mode, when there
// is no card.
QList<VersionRowView*> ShapeContent::rowViews() const
{
    if (!m_versionList)
        return {};
    return m_versionList->findChildren<VersionRowView*>(Qt::FindDirectChildrenOnly);
}

// Clears the pane and builds it anew from the current state. The member pointers refer to widgets
// of the old content, so each is set to null before anything else is built; other methods test
// them to see whether a control is on screen. What must outlast a rebuild, such as the ratio, the
// detail and the last retopology error, is kept in plain members.
void ShapeContent::rebuild()
{
    m_pane->clearContent();
    m_cropButton = nullptr;
    m_simplifyCard = m_retopoCard = m_versionList = nullptr;
    m_retopoUnavailableLabel = nullptr;
    m_simplifySubtitle = m_simplifyCount = m_simplifyNote = m_stageLabel = m_retopoErrorLabel = m_emptyLabel = nullptr;
    m_simplifySlider = nullptr;
    m_apply = m_run = m_stop = nullptr;
    m_detail = nullptr;
    m_editor = nullptr;
    QVBoxLayout* content = m_pane->content();

    // Crop mode shows the editor alone. Returning here leaves the pointers to the cards null,
    // which the stage update and rowViews() rely on.
    if (m_context.crop.isActive()) {
        auto* title = new QWidget;
        auto* row = new QHBoxLayout(title);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = iconLabel(QStringLiteral("crop"), ThemeColor::ink, 15, title);
        row->addWidget(icon);
        row->addWidget(themedLabel(QStringLiteral("Crop"), 13, ThemeColor::ink, QFont::DemiBold, title), 1);
        content->addWidget(title);
        m_editor = new EditContent(m_context);
        content->addWidget(m_editor);
        return;
    }

    m_cropButton = fittedQuietButton(QStringLiteral("Crop\u2026"));
    // Only switches the session on; isActiveChanged then calls rebuild(), which puts the editor in
    // place.
    connect(m_cropButton, &QPushButton::clicked, this, [this] { m_context.crop.setActive(true); });
    content->addWidget(operationCard(QStringLiteral("crop"), QStringLiteral("Crop"),
                                     QStringLiteral("Cut away a base or stray bits"), m_cropButton, nullptr));

    const core::GenerationJob& job = m_context.state.job();
    const std::optional<std::int64_t> triangles = workingTriangles();
    // A generated model keeps this card even when its triangle count is unknown. An imported one
    // gets it only with a known count of at least 1.
    if (!job.imported.value_or(false) || (triangles && *triangles >= 1)) {
        m_simplifyCard = operationCard(QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("Simplify"),
                                       simplifySourceText(), nullptr, simplifyControls(), &m_simplifySubtitle);
        content->addWidget(m_simplifyCard);
    }

    // Without its tools the card stays, saying what retopology needs instead of offering it.
    const QString unavailable = m_context.services.retopoUnavailable ? m_context.services.retopoUnavailable() : QString();
    // An empty reason, or no function to ask for one, means that retopology can be offered.
    QWidget* retopoBody = unavailable.isEmpty() ? retopoControls() : unavailableNote(unavailable);
    m_retopoCard = operationCard(QStringLiteral("square.grid.3x3"), QStringLiteral("Retopology"),
                                 QStringLiteral("Clean quads for editing. Takes a few minutes."), nullptr, retopoBody);
    content->addWidget(m_retopoCard);
    // An earlier failure is hidden while the tools are unavailable, since the card then already
    // states a reason.
    if (m_retopoError && unavailable.isEmpty()) {
        m_retopoErrorLabel = themedLabel(*m_retopoError, 10.5, ThemeColor::warning);
        m_retopoErrorLabel->setWordWrap(true);
        content->addWidget(m_retopoErrorLabel);
    }
    content->addWidget(versionsSection());
}

// Opens the question without blocking and returns at once; deletion happens later, if the button
// is clicked. m_confirmation allows one question at a time and is cleared when the box finishes.
void ShapeContent::confirmDelete(const mesh::ModelVersion& version)
{
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("deleteVersionConfirmation"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Delete the ") + version.title + QStringLiteral(" version?"));
    box->setInformativeText(QStringLiteral("Removes the ") + version.title
                            + QStringLiteral(" copy from the project folder. The generated model is not touched."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete Version"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().last()));
    QPointer<ShapeContent> self(this);
    // The version is captured by value, since the answer comes after this call has returned and
    // the caller's object may be gone by then.
    connect(remove, &QPushButton::clicked, this, [self, version] {
        if (self)
            self->deleteVersion(version);
    });
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this] { m_confirmation = nullptr; });
    box->open();
}

// Pass a copy, not an element of m_versions: clearing the override runs refreshVersions(), which
// replaces that list before the version is used again below.
void ShapeContent::deleteVersion(const mesh::ModelVersion& version)
{
    const std::optional<QString>& shown = m_context.state.previewOverride();
    // The view goes back to the job's own model before the files are removed, so it is not left
    // pointing at a deleted one. This holds even if the removal then fails.
    if (shown && samePath(*shown, version.url))
        m_context.state.setPreviewOverride(std::nullopt);
    // A version that cannot be removed simply stays in the list.
    (void)mesh::ModelVersions::deleteVersion(version);
    // Needed in any case: deleting a version that is not shown leaves the override alone and so
    // sends no signal.
    refreshVersions();
    rebuild();
}

// Gathers the input on this thread, runs the optimizer on the long-work pool and handles the
// result back here. The job and the options are copied into the task, so later changes to the
// slider or the state do not reach a run under way.
void ShapeContent::runSimplify()
{
    ResultState& state = m_context.state;
    if (state.simplifying())
        return;
    const core::GenerationJob job = state.job();
    mesh::SmartOptimizer::Options options;
    options.preset = mesh::OptimizePreset::highQuality;
    options.strength = mesh::OptimizeStrength::safe;
    options.customKeepRatio = m_simplifyRatio;
    // The folder is made by the run itself, so two runs can never share (and overwrite) one.
    options.folder = mesh::SmartOptimizer::VersionFolder::nextSimplified();
    // With a saved version on screen, simplifying starts from that file, so edits build on each
    // other. Otherwise sourcePath keeps its default.
    if (const std::optional<mesh::ModelVersion> version = selectedVersion())
        options.sourcePath = version->url;
    options.createdAt = QDateTime::currentDateTime();
    // Emits simplifyingChanged, which rebuilds this tab and replaces the button just clicked by
    // the progress row. The options are complete by then.
    state.setSimplifying(true);

    // Watcher and slot belong to the state, not to this widget, so the result is still handled
    // when the tab has been closed. If the state goes first, the watcher goes with it.
    auto* watcher = new QFutureWatcher<core::Result<mesh::SmartOptimizer::OptimizeResult>>(&state);
    connect(watcher, &QFutureWatcherBase::finished, &state, [watcher, statePtr = &state, jobId = job.id] {
        watcher->deleteLater();
        const core::Result<mesh::SmartOptimizer::OptimizeResult> result = watcher->result();
        // Cleared before the job is compared; otherwise a switch to another job during the run
        // would leave the screen busy for good.
        statePtr->setSimplifying(false);
        if (statePtr->job().id != jobId)
            return; // the screen shows another job now: its version is not this one's
        if (!result.ok()) {
            statePtr->setError(result.error());
            return;
        }
        const mesh::SmartOptimizer::OptimizeResult& done = result.value();
        // Prefers the USDZ file and falls back to the OBJ. The signal sent by this call makes an
        // open Shape tab reread its versions, so the new one appears selected.
        statePtr->setPreviewOverride(done.usdzPath ? done.usdzPath : done.objPath);
    });
    // The watcher gets its future only after the slot is connected, so even a very short run
    // cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(),
                                         [job, options] { return exporting::VersionOptimizer::optimize(job, options); }));
}

// Passes the job and the chosen detail but, unlike runSimplify(), no source version. The callback
// holds guarded pointers, since the tab or the state may be destroyed before the run ends.
void ShapeContent::runRetopo()
{
    mesh::RetopoActivity& retopo = *m_context.services.retopo;
    if (retopo.isRunning())
        return;
    m_retopoError.reset();
    const core::GenerationJob job = m_context.state.job();
    QPointer<ShapeContent> self(this);
    QPointer<ResultState> state(&m_context.state);
    const bool started = retopo.run(job, m_retopoDetail, detailTitle(m_retopoDetail),
                                    [self, state, jobId = job.id](const mesh::RetopoActivity::Outcome& outcome) {
        std::optional<QString> failure;
        if (outcome.error) {
            // An error takes precedence over a result. An outcome with neither leaves failure
            // empty, so no message is shown.
            failure = outcome.error->explanation();
        } else if (outcome.result && state && state->job().id == jobId) {
            if (outcome.result->usdzPath) {
                // Shows the new version only if the state still exists and still holds the job the
                // run was started for.
                state->setPreviewOverride(outcome.result->usdzPath);
            } else {
                // Only folders holding model.usdz are versions; showing the bare OBJ would show a
                // model the version list can never offer again.
                failure = QStringLiteral("Retopology failed. The quad mesh could not be saved as a version.");
            }
        }
        // The tab may be gone although the state has taken the result, so the two are tested
        // separately. An empty failure also clears the stored message.
        if (self) {
            self->m_retopoError = failure;
            self->refreshVersions();
            self->rebuild();
        }
    });
    // Brings up the progress row in place of Run; if the activity declined to start, the controls
    // stay as they are.
    if (started)
        rebuild();
}

} // namespace sculptory::ui

#include "moc_ShapeContent.cpp"
