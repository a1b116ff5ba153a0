// The computer-and-workspace step: what this computer brings, then the drive and folder that
// hold the library.

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "core/Formatting.h"
#include "core/WorkspaceConfig.h"
#include "core/WorkspacePathPolicy.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/StorageMonitor.h"
#include "ui/onboarding/OnboardingSteps.h"
#include "ui/onboarding/StepHost.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/panes/PaneServices.h"
#include "ui/settings/panes/StorageRules.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sculptory::ui::onboarding {

namespace {

// Draws an icon as text: materialName gives the characters that stand for it in the icon font. The
// text font passed to the constructor must therefore be replaced by that icon font, which is set 3
// pixels larger than `size`, so 13 gives a 16 pixel glyph.
ThemedLabel* symbol(const QString& name, ThemeColor color, int size, QWidget* parent)
{
    auto* label = new ThemedLabel(Icons::materialName(name), pixelFont(size), color, parent);
    QFont font(Icons::fontFamily());
    font.setPixelSize(size + 3);
    label->setFont(font);
    return label;
}

// Both cards made here carry the same object names on their labels, so a lookup of factTitle or
// factDetail has to start from one card. The caller names the card itself, as makeWorkspaceStep
// does with processorFact and memoryFact.
QWidget* factRow(const QString& icon, const QString& title, const QString& detail, QWidget* parent)
{
    auto* card = new CardFrame(10, parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* mark = symbol(icon, ThemeColor::accent, 15, card);
    mark->setFixedWidth(22);
    mark->setAlignment(Qt::AlignCenter);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleLabel = new ThemedLabel(title, pixelFont(13, QFont::DemiBold), ThemeColor::ink, card);
    titleLabel->setObjectName(QStringLiteral("factTitle"));
    auto* detailLabel = new ThemedLabel(detail, pixelFont(10.5), ThemeColor::inkTertiary, card);
    detailLabel->setObjectName(QStringLiteral("factDetail"));
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    return card;
}

// One drive to choose; a click selects it.
class VolumeRow : public QWidget {
public:
    // `index` must be a valid position in `volumes`. The whole list is passed because volumeNote
    // words its note from the list and the position, not from one drive alone. The row keeps no
    // reference to the list, and `selected` is fixed for the row's life, so showing another choice
    // takes new rows.
    VolumeRow(const QList<VolumeInfo>& volumes, qsizetype index, bool selected, std::function<void()> pick, QWidget* parent)
        : QWidget(parent)
        , m_selected(selected)
        , m_pick(std::move(pick))
    {
        const VolumeInfo& volume = volumes[index];
        setObjectName(QStringLiteral("volume-") + volume.name);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(symbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                              selected ? ThemeColor::accent : ThemeColor::inkTertiary, 13, this));
        row->addWidget(symbol(QStringLiteral("externaldrive"), ThemeColor::inkSecondary, 13, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemedLabel(volume.name, pixelFont(13, QFont::Medium), ThemeColor::ink, this));
        // The note turns to the warning colour only below kEngineRoomBytes; a drive with exactly
        // that much free still counts as having room.
        auto* note = new ThemedLabel(
            volumeNote(volumes, index), pixelFont(10.5),
            volume.freeBytes >= kEngineRoomBytes ? ThemeColor::inkTertiary : ThemeColor::warning, this);
        note->setObjectName(QStringLiteral("volumeNote"));
        texts->addWidget(note);
        row->addLayout(texts, 1);
        auto* free = new ThemedLabel(core::formatByteCount(volume.freeBytes) + QStringLiteral(" free"), pixelFont(10),
                                     ThemeColor::inkTertiary, this);
        free->setFont(pixelFont(10, QFont::Normal, true));
        row->addWidget(free);
        row->addWidget(volume.isExternal ? new TagChip(QStringLiteral("EXTERNAL"), ThemeColor::success, false, this)
                                         : new TagChip(QStringLiteral("INTERNAL"), ThemeColor::warning, false, this));
    }

protected:
    // The outline is moved in by half a pixel on each side so that the 1 pixel pen falls on whole
    // pixels and is not cut at the widget's edge. A row 300 wide is outlined from 0.5 to 299.5.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, Theme::color(m_selected ? ThemeColor::accentSoft : ThemeColor::card));
        painter.setPen(QPen(Theme::color(m_selected ? ThemeColor::accent : ThemeColor::hairline), 1));
        painter.drawPath(shape);
    }
    // A plain QWidget ignores a press, which would then go to the parent together with the release
    // that follows. Accepting it makes this row receive the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // The choice is made on release and only with the pointer still over the row, so dragging off
    // before letting go cancels it. The callback comes last: no member is read after it returns.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_pick();
    }

private:
    bool m_selected;
    std::function<void()> m_pick;
};

// Counts the listed engines whose availability is insufficientMemory and lets memorySentence word
// the result. Engines unavailable for another reason are not counted: with five listed, two short
// of memory and one unavailable otherwise, the sentence is made for 2. It is also asked for when
// the count is 0.
QString memoryDetail(StepHost& view)
{
    int tooLarge = 0;
    for (const storage::ModelManifest& row : settings::listedEngines(view.model())) {
        if (app::availability(view.model(), row).kind() == app::ModelAvailability::Kind::insufficientMemory)
            ++tooLarge;
    }
    return memorySentence(tooLarge);
}

// Needs a configured workspace, because config() is dereferenced below without a check.
// makeWorkspaceStep tests for it before choosing this card.
QWidget* readyCard(StepHost& view, QWidget* parent)
{
    app::AppModel& model = view.model();
    auto* card = new CardFrame(12, parent);
    card->setObjectName(QStringLiteral("workspaceReady"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), ThemeColor::success, 13, card));
    header->addWidget(
        new ThemedLabel(QStringLiteral("Workspace ready"), pixelFont(13, QFont::DemiBold), ThemeColor::ink, card));
    header->addStretch(1);
    if (model.workspace().isExternalVolume())
        header->addWidget(new TagChip(QStringLiteral("EXTERNAL SSD"), ThemeColor::success, false, card));
    column->addLayout(header);
    auto* path
        = new ThemedLabel(model.workspace().config()->workspacePath, pixelFont(11), ThemeColor::inkSecondary, card);
    path->setObjectName(QStringLiteral("workspacePath"));
    path->setFont(pixelFont(11, QFont::Normal, true));
    column->addWidget(path);
    // The state is read once, so the free space shown is that of the moment the card was built.
    // For any kind other than ok the line is left out instead of showing a number that may mean
    // nothing.
    const storage::StorageMonitor::WorkspaceState state = model.storage().workspaceState();
    if (state.kind == storage::StorageMonitor::WorkspaceState::Kind::ok) {
        auto* free = new ThemedLabel(core::formatByteCount(state.freeBytes) + QStringLiteral(" free"), pixelFont(10),
                                     ThemeColor::inkTertiary, card);
        free->setFont(pixelFont(10, QFont::Normal, true));
        column->addWidget(free);
    }
    auto* different = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Use a different folder\u2026"), 12, card);
    different->setObjectName(QStringLiteral("useDifferentFolder"));
    // The configured workspace is left as it is; this only sets the flag that makes
    // makeWorkspaceStep choose the picker the next time it builds the page. The lambda holds
    // `view` by reference, so the host has to outlive the button, as it does for the other
    // callbacks in these cards.
    QObject::connect(different, &QAbstractButton::clicked, different, [&view] { view.setChangingWorkspace(true); });
    column->addWidget(different, 0, Qt::AlignLeft);
    return card;
}

// Shows what adopting `proposed` would do and offers the button for it. The path policy's verdict
// on whether the folder is on an external volume decides both whether the warning and checkbox
// appear and whether the button starts enabled. Nothing is created here; that is left to the
// host's adopt.
QWidget* proposalCard(StepHost& view, const QString& proposed, QWidget* parent)
{
    app::AppModel& model = view.model();
    const bool external = model.workspace().pathPolicy().evaluate(proposed).isExternalVolume;
    auto* card = new CardFrame(12, parent);
    card->setObjectName(QStringLiteral("proposal"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(new ThemedLabel(QStringLiteral("Sculptory will use this existing drive and will not format it:"),
                                      pixelFont(12, QFont::Medium), ThemeColor::ink, card));
    auto* path = new ThemedLabel(proposed, pixelFont(11.5), ThemeColor::accentDeep, card);
    path->setObjectName(QStringLiteral("proposedPath"));
    path->setFont(pixelFont(11.5, QFont::Normal, true));
    column->addWidget(path);
    auto* explain = new ThemedLabel(
        QStringLiteral("Only this folder (plus Repos, Models, HFCache, PythonEnvs, Outputs, Jobs, Temp, "
                       "Logs inside it) is created. Nothing else on the drive is moved, renamed, or "
                       "deleted."),
        pixelFont(11.5), ThemeColor::inkSecondary, card);
    explain->setWordWrap(true);
    column->addWidget(explain);
    if (!external) {
        auto* warning = new SymbolLabel(
            QStringLiteral("exclamationmark.triangle"),
            QStringLiteral("This location is on your internal disk (") + core::formatByteCount(model.storage().internalFreeBytes())
                + QStringLiteral(" free). The default model needs about 20 GB, and installing every model can reach 80 GB. An "
                                 "external SSD is strongly recommended."),
            ThemeColor::warning, 11.5, card);
        warning->textLabel()->setWordWrap(true);
        column->addWidget(warning);
        auto* accept = new QCheckBox(QStringLiteral("Use the internal disk anyway"), card);
        accept->setObjectName(QStringLiteral("acceptInternal"));
        // The answer is kept by the host, not the checkbox, so it survives a rebuild of the card.
        // It is restored before the signal is connected; the other way round, restoring a tick
        // would report it to the host as if the user had just made it.
        accept->setChecked(view.acceptInternal());
        QObject::connect(accept, &QCheckBox::toggled, accept, [&view](bool on) { view.setAcceptInternal(on); });
        column->addWidget(accept);
    }
    auto* create = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Create & use this folder"), 13, card);
    create->setObjectName(QStringLiteral("createWorkspace"));
    // Taken from the host while the card is built: an external folder enables the button at once,
    // an internal one only if its use has already been accepted.
    create->setEnabled(external || view.acceptInternal());
    // `proposed` is captured by value because volumePicker passes a temporary string that is gone
    // long before the click.
    QObject::connect(create, &QAbstractButton::clicked, create, [&view, proposed] { view.adopt(proposed); });
    column->addWidget(create, 0, Qt::AlignLeft);
    return card;
}

// Lists the drives, then the button for any other folder, then the proposal for whatever is
// picked. The pick itself lives in the host as a parent folder: rows and dialog only report to it,
// and the widgets here show the pick as it was when they were built.
QWidget* volumePicker(StepHost& view, QWidget* parent)
{
    auto* picker = new QWidget(parent);
    picker->setObjectName(QStringLiteral("volumePicker"));
    auto* column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QList<VolumeInfo>& volumes = view.volumes();
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        // A copy for the callback, which outlives both the loop and possibly the host's current
        // list. With nothing picked the comparison below is false for each drive, so no row is
        // marked; a custom folder marks a row only if its path equals that drive's path.
        const QString path = volumes[i].path;
        // The second argument tells the host where the pick came from: true for a drive in this
        // list, false for a folder from the dialog.
        column->addWidget(new VolumeRow(volumes, i, view.pickedParent() == path,
                                        [&view, path] { view.setPickedParent(path, true); }, picker));
    }
    auto* custom = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Choose a custom folder\u2026"), 12, picker);
    custom->setObjectName(QStringLiteral("chooseCustomFolder"));
    custom->setIcon(Icons::icon(QStringLiteral("folder.badge.plus")));
    QObject::connect(custom, &QAbstractButton::clicked, custom, [&view] {
        // The dialog is a replaceable service, looked up at the click and not when the button is
        // made. If none is set, the click does nothing.
        const auto& choose = settings::paneServices().chooseFolder;
        if (!choose)
            return;
        const std::optional<QString> folder =
            choose(view.dialogParent(), QStringLiteral("Pick a folder. Sculptory will create (or reuse) a \u201cSculptory\u201d workspace inside it."),
                   QStringLiteral("Use Folder"), QDir::homePath());
        // No folder comes back when nothing was chosen; the earlier pick then stays as it was.
        if (folder)
            view.setPickedParent(*folder, false);
    });
    column->addWidget(custom, 0, Qt::AlignLeft);
    // The host stores the parent, while the card needs the library's folder, so
    // proposedLibraryFolder turns one into the other here. Without a pick there is no card and so
    // no button to create anything.
    if (view.pickedParent())
        column->addWidget(proposalCard(view, settings::proposedLibraryFolder(*view.pickedParent()), picker));
    return picker;
}

} // namespace

// Builds the page from the host's present state: the two facts side by side, then either the ready
// card or the picker, never both. `view` is kept by the callbacks of the inner cards and must
// outlive the page.
QWidget* makeWorkspaceStep(StepHost& view, QWidget* parent)
{
    app::AppModel& model = view.model();
    auto* step = new QWidget(parent);
    QVBoxLayout* column = stepColumn(step, QStringLiteral("Where should Sculptory keep its files?"),
                                     QStringLiteral("Engines and models are large. Sculptory makes one Sculptory folder on "
                                                    "the drive you pick and never touches anything else on it."));

    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    const MachineFacts& machine = view.machine();
    // The processor's name can be empty, in which case the title falls back to a general word.
    // Both cards are added with the same stretch, so they share the width.
    QWidget* processor = factRow(QStringLiteral("cpu"), machine.processorName.isEmpty() ? QStringLiteral("Processor") : machine.processorName,
                                 processorDetail(machine), step);
    processor->setObjectName(QStringLiteral("processorFact"));
    QWidget* memory = factRow(QStringLiteral("memorychip"), QString::number(machine.memoryGB) + QStringLiteral(" GB"),
                              memoryDetail(view), step);
    memory->setObjectName(QStringLiteral("memoryFact"));
    facts->addWidget(processor, 1);
    facts->addWidget(memory, 1);
    column->addLayout(facts);

    // All three conditions are needed. A workspace that is configured on an unplugged drive leads
    // to the picker, and so does a mounted one after "Use a different folder". The test of
    // config() is also what allows readyCard to dereference it.
    const bool ready = model.workspace().config() && model.workspace().isVolumeMounted() && !view.changingWorkspace();
    column->addWidget(ready ? readyCard(view, step) : volumePicker(view, step));
    column->addStretch(1);
    return step;
}

} // namespace sculptory::ui::onboarding
