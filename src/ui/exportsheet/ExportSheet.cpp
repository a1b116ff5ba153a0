/*
 * Builds the export dialog: a switch on top, one page for the chosen kind below, and a single
 * LivePreview that moves between pages. Choosing a kind runs setKind, then showPage, which takes
 * the preview back, deletes the old page, builds the new one and refreshes. The setters store one
 * piece of the look and pass through refreshLivePreview, which composes the whole look afresh. The
 * previewed version, camera path, selected keypoint and errors go to the result screen's state
 * when there is one, else to fields or an alert of the sheet. That state is held weakly, so if it
 * is destroyed the sheet falls back to its own fields.
 */
#include "ui/exportsheet/ExportSheet.h"

#include "export/ExportLook.h"
#include "export/ExportManager.h"
#include "export/FileDialogExportChooser.h"
#include "ui/exportsheet/DestinationExportView.h"
#include "ui/exportsheet/LivePreview.h"
#include "ui/inspector/ResultState.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"
#include "ui/shell/ViewSlots.h"
#include "viewer/ModelPreviewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

constexpr QSize kSheetSize{900, 660};

// The quiet stand-in for a section whose area has not landed.
QWidget* sectionPlaceholder(const QString& text, QWidget* parent)
{
    auto* label = themedLabel(text, 12, ThemeColor::inkTertiary, QFont::Normal, parent);
    label->setObjectName(QStringLiteral("exportSectionPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

ExportSheet::ExportSheet(app::AppModel& model, const core::GenerationJob& job, ResultState* shared, Kind kind,
                         QWidget* window)
    : QDialog(window), m_model(model), m_job(job), m_shared(shared), m_kind(kind),
      m_controller(std::make_unique<viewer::ModelPreviewController>())
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(QStringLiteral("Export"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSheetSize);
    setAutoFillBackground(true);
    // The panel colour lives in the palette's Window role, which the auto-filled background paints
    // with, so it has to be set again at each theme change.
    const auto paintPanel = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        setPalette(palette);
    };
    paintPanel();
    connect(&Theme::instance(), &Theme::changed, this, paintPanel);

    // The look is copied once: changes in the sheet never reach the result screen.
    if (m_shared) {
        m_lighting = m_shared->lighting();
        m_material = m_shared->mode();
        // Runs whether the result screen or this sheet's own setPreviewOverride changed the
        // version, so listeners of the sheet need just one signal.
        connect(m_shared, &ResultState::previewOverrideChanged, this, [this] {
            refreshLivePreview();
            emit previewOverrideChanged();
        });
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);
    // Kinds travel through the switch as plain ints: showPage selects with the same int
    // conversion, and the handler casts the value back. Both sides must change together.
    m_switch = new SegmentedControl({{QVariant::fromValue(int(Kind::model)), QStringLiteral("3D Model"), {}},
                                     {QVariant::fromValue(int(Kind::image)), QStringLiteral("Image"), {}},
                                     {QVariant::fromValue(int(Kind::video)), QStringLiteral("Video"), {}}},
                                    false, this);
    m_switch->setObjectName(QStringLiteral("exportKindSwitch"));
    m_switch->setFixedWidth(320);
    connect(m_switch, &SegmentedControl::activated, this, [this](const QVariant& value) { setKind(Kind(value.toInt())); });
    column->addWidget(m_switch, 0, Qt::AlignHCenter);
    m_pageHolder = new QVBoxLayout;
    m_pageHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pageHolder, 1);

    // Has to exist before showPage, which reparents it and ends in refreshLivePreview. It stays
    // hidden until a page places it.
    m_live = new LivePreview(*m_controller, this);
    m_live->hide();
    showPage();
}

ExportSheet::~ExportSheet()
{
    // Pages go first: they hand their last state to the sheet as they leave.
    if (m_page) {
        // Reparented first, or it would be deleted along with the page that holds it. The page is
        // deleted here rather than by the base class, because by then the members it writes its
        // last state to would be gone.
        m_live->setParent(this);
        delete m_page;
        m_page = nullptr;
    }
}

// Looks among the model's direct children and creates the manager on first use. As a child of the
// model it outlives the sheet, and the next sheet finds the same one.
exporting::ExportManager& ExportSheet::exporter() const
{
    // One manager per application model, shared with the library's export commands.
    if (auto* existing = m_model.findChild<exporting::ExportManager*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* manager = new exporting::ExportManager(&m_model);
    manager->setChooser(std::make_shared<exporting::FileDialogExportChooser>());
    return *manager;
}

void ExportSheet::setKind(Kind kind)
{
    // Choosing the kind already shown keeps its page and whatever was set up on it; a rebuild
    // would discard both.
    if (kind == m_kind)
        return;
    // Stored before showPage, which reads it to decide what to build. The signal follows once the
    // new page is in place.
    m_kind = kind;
    showPage();
    emit kindChanged();
}

void ExportSheet::showPage()
{
    m_switch->setSelection(QVariant::fromValue(int(m_kind)));
    if (m_page) {
        // The preview is rescued before the page is deleted. Its width limits are opened again
        // because a page may have fixed them, as the 330 below does, and the next page would
        // inherit that.
        m_live->hide();
        m_live->setParent(this);
        m_live->setMinimumWidth(0);
        m_live->setMaximumWidth(QWIDGETSIZE_MAX);
        m_pageHolder->removeWidget(m_page);
        delete m_page;
        m_page = nullptr;
    }

    // Each kind clears the overlays of the other kinds; the 3D Model page is made first, so
    // it still sees the version the result screen was showing.
    switch (m_kind) {
    case Kind::model:
        // The overlays are reset after the page is built, so one set from its constructor is
        // dropped. Assigning the fields directly is enough, since the refresh at the end of
        // showPage passes them on.
        m_page = new DestinationExportView(*this, this);
        m_framing.reset();
        m_pathEditing = false;
        m_scrub.reset();
        m_previewBackground.reset();
        break;
    case Kind::image:
    case Kind::video: {
        const bool image = m_kind == Kind::image;
        // Here the other kind's overlays go before the section is built, so those it sets while
        // being built survive. An override set then does not: it is cleared once the page is
        // stored. Until that point page() returns null.
        if (image) {
            m_pathEditing = false;
            m_scrub.reset();
        } else {
            m_framing.reset();
            m_previewBackground.reset();
        }
        auto* page = new QWidget(this);
        auto* row = new QHBoxLayout(page);
        const auto& slot = image ? viewSlots().imageExportSection : viewSlots().videoExportSection;
        // An empty slot means no section is installed, and a placeholder takes its place. For
        // images the live preview still stands on the left; of the sheet's 900, margins of 48, the
        // spacing of 22 and the preview's 330 leave 500 for the text.
        if (slot) {
            // The section lays out its own page and takes the live preview where it shows it.
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(slot(m_model, *this, page), 1);
        } else {
            row->setContentsMargins(24, 0, 24, 0);
            row->setSpacing(22);
            if (image) {
                auto* left = new QVBoxLayout;
                left->setContentsMargins(0, 14, 0, 14);
                left->setSpacing(10);
                left->addWidget(themedLabel(QStringLiteral("PREVIEW"), 10, ThemeColor::inkTertiary, QFont::DemiBold, page));
                // Changing the parent hides a widget, so show() has to come after it.
                m_live->setParent(page);
                m_live->setFixedWidth(330);
                m_live->show();
                left->addWidget(m_live, 1);
                row->addLayout(left);
            }
            row->addWidget(sectionPlaceholder(image ? QStringLiteral("Image export is not available in this build.")
                                                    : QStringLiteral("Video export is not available in this build."),
                                              page),
                           1);
        }
        m_page = page;
        setPreviewOverride(std::nullopt);
        break;
    }
    }
    if (m_kind == Kind::model)
        setPreviewOverride(std::nullopt);
    m_pageHolder->addWidget(m_page, 1);
    refreshLivePreview();
}

void ExportSheet::setMaterial(render::PreviewMode mode)
{
    if (mode == m_material)
        return;
    m_material = mode;
    refreshLivePreview();
    emit materialChanged();
}

std::optional<QString> ExportSheet::previewOverride() const
{
    // With a result screen its state is the sole source, and m_ownOverride is not consulted even
    // when the shared override is empty.
    return m_shared ? m_shared->previewOverride() : m_ownOverride;
}

void ExportSheet::setPreviewOverride(const std::optional<QString>& path)
{
    if (m_shared) {
        m_shared->setPreviewOverride(path); // its signal refreshes the preview
        return;
    }
    // Without a shared state no signal comes back, so the refresh and the announcement are made
    // here, and just for a real change.
    if (path == m_ownOverride)
        return;
    m_ownOverride = path;
    refreshLivePreview();
    emit previewOverrideChanged();
}

void ExportSheet::refreshLivePreview()
{
    LivePreview::Look look;
    // An override wins over the job's own model. If neither gives a path, LivePreview hides the
    // viewport.
    look.modelPath = previewOverride();
    if (!look.modelPath)
        look.modelPath = m_job.displayModelURL();
    look.material = m_material;
    look.lighting = m_lighting;
    look.background = m_previewBackground;
    look.framingAspect = m_framing;
    look.scrub = m_scrub;
    m_live->setLook(look);
}

QWidget* ExportSheet::livePreview()
{
    return m_live;
}

exporting::ExportLook ExportSheet::exportLook() const
{
    // Uses the sheet's own copies, so an export follows a material changed here while the lighting
    // stays as it was when the sheet opened.
    return exporting::ExportLook::from(m_lighting, m_material);
}

void ExportSheet::setFramingAspect(std::optional<double> widthOverHeight)
{
    // Width divided by height, so 1.5 frames a 3:2 picture. Empty removes this aspect, after which
    // LivePreview falls back to that of the clip scrub, if one is set.
    m_framing = widthOverHeight;
    refreshLivePreview();
}

void ExportSheet::setPreviewBackground(std::optional<QColor> colour)
{
    m_previewBackground = colour;
    refreshLivePreview();
}

void ExportSheet::setPathEditing(bool editing)
{
    // No refresh is needed, because the flag is not part of the look.
    m_pathEditing = editing;
}

void ExportSheet::setVideoScrub(const std::optional<viewer::VideoScrubState>& scrub)
{
    m_scrub = scrub;
    refreshLivePreview();
}

std::vector<QMatrix4x4> ExportSheet::pathKeyframes() const
{
    if (!m_shared)
        return m_ownKeyframes;
    // Copied into a plain vector: editing the result changes nothing until it is handed to
    // setPathKeyframes, which converts it back.
    const viewer::Keyframes& keyframes = m_shared->pathKeyframes();
    return {keyframes.begin(), keyframes.end()};
}

void ExportSheet::setPathKeyframes(const std::vector<QMatrix4x4>& keyframes)
{
    if (!m_shared) {
        m_ownKeyframes = keyframes;
        return;
    }
    m_shared->setPathKeyframes(viewer::Keyframes(keyframes.begin(), keyframes.end()));
}

std::optional<int> ExportSheet::selectedKeypoint() const
{
    return m_shared ? m_shared->selectedKeypoint() : m_ownSelected;
}

void ExportSheet::setSelectedKeypoint(std::optional<int> index)
{
    if (m_shared)
        m_shared->setSelectedKeypoint(index);
    else
        m_ownSelected = index;
}

void ExportSheet::showError(const core::AppError& error)
{
    // The result screen behind the sheet shows its errors; alone, the sheet shows them itself.
    if (m_shared)
        m_shared->setError(error);
    else
        showAppError(this, error, &m_model);
}

void ExportSheet::close()
{
    // Ends the dialog the way Escape does, so its result is Rejected even when a page closes the
    // sheet after finishing its work.
    reject();
}

} // namespace sculptory::ui

#include "moc_ExportSheet.cpp"
