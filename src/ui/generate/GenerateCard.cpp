/*
 * Builds the setup card as a throwaway widget tree under m_content and replaces that whole tree
 * when the state behind it changes. Change signals from the model lead to scheduleRebuild, which
 * queues one rebuildNow for the next turn of the event loop; rebuildNow reads the settings, the
 * view model and the catalogue afresh and calls the build methods from top to bottom. The controls
 * write to the model and leave the redraw to its signals. Free memory sends no signal: the host
 * calls memoryMeasured, which compares the notice now due with the one last drawn. Widgets are
 * found again by object name, since pointers to them do not outlive a rebuild.
 */
#include "ui/generate/GenerateCard.h"

#include "app/AppModel.h"
#include "app/system/MemoryProbe.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ModelDownloadManager.h"
#include "ui/generate/AutoEngine.h"
#include "ui/generate/EnginePickerPopover.h"
#include "ui/generate/GeneratePlan.h"
#include "ui/generate/GenerateWidgets.h"
#include "ui/generate/RunWording.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

using generate::FilledBox;
using generate::LinkButton;
using generate::NoticeBox;
using generate::SymbolButton;
using storage::ModelManifest;
using storage::ModelOption;

namespace {

// Shared by advancedOpen and setAdvancedOpen; with another key, a stored open or closed state
// would no longer be found.
constexpr const char* kAdvancedOpenKey = "generate.advancedOpen";

// The pointer leads into engine.options, so it holds only while that manifest does. Null means the
// engine has no on/off option, and the card then shows no texture switch.
const ModelOption* textureOption(const ModelManifest& engine)
{
    // The first toggle in the list wins. The Advanced section leaves toggles out, so this is the
    // one that gets a control.
    for (const ModelOption& option : engine.options)
        if (GeneratePlan::isToggle(option))
            return &option;
    return nullptr;
}

// Gives the value to show and use for an option on this computer. Both the permitted values and
// the default depend on memoryGB, so the same stored setting can lead to different values on
// machines with different memory.
QString optionValue(const core::AppSettings& settings, const QString& generatorID, const ModelOption& option,
                    int memoryGB)
{
    QStringList permitted;
    for (const auto& choice : option.choicesForMemoryGB(memoryGB))
        permitted.append(choice.value);
    return settings.optionValue(generatorID, option.id, permitted, option.effectiveDefault(memoryGB));
}

// Keyed by option id, with values that have passed through optionValue, so the summary and the
// description work from the same values as the menus.
QMap<QString, QString> selectedOptions(const core::AppSettings& settings, const ModelManifest& engine, int memoryGB)
{
    QMap<QString, QString> selected;
    for (const ModelOption& option : engine.options)
        selected.insert(option.id, optionValue(settings, engine.id, option, memoryGB));
    return selected;
}

// The row starts without a parent. It gets an owner when it is set as a widget's layout or added
// to another layout, so a caller must do one of the two.
QHBoxLayout* plainRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The engine's name keeps its whole width before the change button gives up any of its own:
// the button's text shrinks (down to its least width) to leave the name uncut; only a name
// longer than that is shortened in the middle.
class NameBeforeButton final : public QObject {
public:
    // The filter is a child of the row and is deleted with it. The name and the button must sit in
    // that row's layout, which is what makes the plain pointers hold.
    NameBeforeButton(QWidget* row, QLabel* name, QWidget* button)
        : QObject(row)
        , m_row(row)
        , m_name(name)
        , m_button(button)
    {
        row->installEventFilter(this);
    }

protected:
    // Returning false lets the row handle its events as usual; the filter just looks on.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    // Sets the button's greatest width to what the name leaves over. In a row 200 wide with an
    // icon of 18 and two gaps of 6, the others take 30; a name of 120 counts as 121 and leaves 49.
    // A button that wants 70 and needs at least 40 is then held to 49. A name of 150 would leave
    // 19, so the button stops at 40 and the name is shortened.
    void fit()
    {
        const QLayout* layout = m_row->layout();
        // There is one gap fewer than there are items; max keeps an empty layout from giving a
        // negative width.
        int others = layout->spacing() * std::max(0, layout->count() - 1);
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            // Counts the icon and, while Auto is on, the chip. An item without a widget has a null
            // widget() and is counted too.
            if (item->widget() != m_name && item->widget() != m_button)
                others += item->sizeHint().width();
        }
        // The spare pixel keeps a name that just fits from being shortened.
        const int name = m_name->fontMetrics().horizontalAdvance(m_name->text()) + 1;
        const int room = m_row->width() - others - name;
        // Limiting the maximum, not fixing the width, leaves the layout in charge. std::clamp
        // needs its lower bound to be no greater than its upper one, so the button's minimum hint
        // must not exceed its size hint.
        m_button->setMaximumWidth(
            std::clamp(room, m_button->minimumSizeHint().width(), m_button->sizeHint().width()));
    }

    QWidget* m_row;
    QLabel* m_name;
    QWidget* m_button;
};

// Unlike plainRow, this installs the layout on its owner at once, so the owner must not have a
// layout yet.
QVBoxLayout* plainColumn(QWidget* owner, int spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A menu button at its ideal size whose items carry a check mark on the current one.
QToolButton* menuButton(const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(label);
    // A click opens the menu directly; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f = button->font();
    setTextSize(f, 11.5);
    button->setFont(f);
    // The menu is a child of the button and dies with it, which is why the card must not delete a
    // button while its menu is open.
    button->setMenu(new QMenu(button));
    return button;
}

// Needs a button that already has a menu, as menuButton makes. The mark is an icon and the action
// is not checkable, so a click does not move the mark; the next rebuild draws it on the new
// choice.
QAction* menuItem(QToolButton* button, const QString& title, bool checked)
{
    QAction* action = button->menu()->addAction(title);
    if (checked)
        action->setIcon(Icons::icon(QStringLiteral("checkmark"), ThemeColor::ink));
    return action;
}

// A switch with a title and a smaller secondary line beneath it.
QWidget* switchRow(const QString& title, const QString& detail, bool on, const std::function<void(bool)>& flipped,
                   const QString& objectName)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* labels = new QWidget;
    auto* column = plainColumn(labels, 1);
    column->addWidget(new ThemedLabel(title, 11.5, ThemeColor::ink));
    column->addWidget(new ThemedLabel(detail, 10, ThemeColor::inkTertiary));
    // The labels take the spare width, which pushes the switch to the right edge.
    layout->addWidget(labels, 1);
    auto* toggle = new QCheckBox;
    toggle->setObjectName(objectName);
    // Set before the signal is connected, so drawing the row in its current state does not count
    // as a flip and write to the model.
    toggle->setChecked(on);
    QObject::connect(toggle, &QCheckBox::toggled, row, [flipped](bool value) { flipped(value); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

GenerateCard::Inputs GenerateCard::defaultInputs(app::AppModel& model)
{
    // The callbacks hold the model by reference and read it when called, so the model must outlive
    // the card that gets these inputs.
    Inputs inputs;
    inputs.availableGB = [] { return int(app::MemoryProbe::availableGB()); };
    inputs.photoCount = [&model] {
        const auto& generator = model.generator();
        // The main photo counts as one and the extra views are added: a main photo with two extra
        // views gives 3, and no photos at all give 0.
        return (generator.originalImage() ? 1 : 0) + int(generator.extraViews().size());
    };
    inputs.onOptionChanged = [] {};
    return inputs;
}

GenerateCard::GenerateCard(app::AppModel& model, EngineCatalogue catalogue, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_catalogue(std::move(catalogue))
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("generateCard"));
    // The background is not left to the style sheet; paintEvent draws it.
    setAttribute(Qt::WA_StyledBackground, false);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    core::AppSettings& settings = model.settings();
    // The braced list needs one common type, so these signals must share a signature. A signal
    // with other parameters needs a connect of its own.
    for (auto signal : {&core::AppSettings::selectedGeneratorIDChanged, &core::AppSettings::autoEngineChanged,
                        &core::AppSettings::modelOptionSelectionsChanged, &core::AppSettings::debugModeChanged,
                        &core::AppSettings::preferHighDetailTextureChanged})
        connect(&settings, signal, this, &GenerateCard::scheduleRebuild);
    connect(&model.generator(), &generation::GeneratorViewModel::changed, this,
            [this](generation::GeneratorViewModel::Field field) {
                using Field = generation::GeneratorViewModel::Field;
                // Lists the fields that change what is drawn. seedText falls to the default: the
                // seed field follows it by itself, and a rebuild on each typed key would replace
                // the field under the user's cursor.
                switch (field) {
                case Field::preset:
                case Field::outputMode:
                case Field::useFixedSeed:
                case Field::autoEngineSuspended:
                case Field::preparedImage:
                case Field::originalImage:
                case Field::extraViews: scheduleRebuild(); break;
                default: break;
                }
            });
    connect(&model, &app::AppModel::engineInstallFailureChanged, this, &GenerateCard::scheduleRebuild);
    connect(&model, &app::AppModel::engineReadinessChanged, this, &GenerateCard::scheduleRebuild);
    connect(&model, &app::AppModel::photoScanAvailabilityChanged, this, &GenerateCard::scheduleRebuild);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &GenerateCard::scheduleRebuild);
    repaintWithTheme(this);
    // The first build is immediate, so the card has its content when the constructor returns. It
    // reads the members and m_layout, so it has to come last.
    rebuildNow();
}

GenerateCard::~GenerateCard()
{
    // m_picker is a QPointer and reads as null once the picker has been deleted, so this does not
    // touch a dead object.
    if (m_picker)
        m_picker->deleteLater();
}

QString GenerateCard::shortName(core::GenerationPreset preset)
{
    return RunWording::presetTitle(preset);
}

// Looks the stored id up in the catalogue and returns a copy, so callers may hold it across later
// changes. Pointers to its options are tied to that copy.
std::optional<ModelManifest> GenerateCard::engine() const
{
    const QString& id = m_model.settings().selectedGeneratorID();
    for (const ModelManifest& row : m_catalogue.generators)
        if (row.id == id)
            return row;
    return std::nullopt;
}

// Decides two things on the card: whether the quality picker shows Custom, and what the summary
// line says. Without an engine there is nothing to compare with and the list is empty.
QStringList GenerateCard::changes() const
{
    const auto selected = engine();
    if (!selected)
        return {};
    const auto& generator = m_model.generator();
    return GeneratePlan::customChanges(selected->options,
                                       selectedOptions(m_model.settings(), *selected, m_catalogue.memoryGB),
                                       m_catalogue.memoryGB, generator.outputMode(), generator.useFixedSeed());
}

// Two separate states must agree: the setting that turns Auto on and the generator's suspension of
// it. With the setting on and Auto suspended, the card shows no AUTO chip.
bool GenerateCard::autoActive() const
{
    return m_model.settings().autoEngine() && !m_model.generator().autoEngineSuspended();
}

// Used by the Reset link and by picking a quality preset. Several writes follow one another here,
// but the redraws they ask for merge into one through scheduleRebuild.
void GenerateCard::resetAdvanced()
{
    if (const auto selected = engine()) {
        // Writes the default for this computer's memory as an explicit value. This covers on/off
        // options too, so the texture switch is reset with the rest.
        for (const ModelOption& option : selected->options)
            m_model.settings().setOption(selected->id, option.id, option.effectiveDefault(m_catalogue.memoryGB));
    }
    auto& generator = m_model.generator();
    if (generator.outputMode() != core::OutputMode::full)
        generator.setOutputMode(core::OutputMode::full);
    // Clears just the flag; the seed text stays and is there again when the user turns the fixed
    // seed back on.
    generator.setUseFixedSeed(false);
    // Told once after the writes, so the host sees the finished state. It is told even when no
    // value was different.
    optionChanged();
}

void GenerateCard::memoryMeasured()
{
    const auto selected = engine();
    // Compares the texts, so the number counts as well: with 18 GB needed, going from 12 to 11 GB
    // free redraws the card, while going from 20 to 24 does not, as there is no notice either way.
    // Without an engine the notice due is none.
    if ((selected ? memoryNotice(*selected) : std::nullopt) == m_shownMemoryNotice)
        return;
    // An open menu of the card runs its own event loop; redrawing under it would delete the
    // button it belongs to. The next measure catches up.
    if (QApplication::activePopupWidget())
        return;
    scheduleRebuild();
}

void GenerateCard::optionChanged()
{
    // The host may leave the callback out, and calling an empty std::function throws.
    if (m_inputs.onOptionChanged)
        m_inputs.onOptionChanged();
}

bool GenerateCard::advancedOpen() const
{
    // Wins over the stored state and leaves it untouched.
    if (m_inputs.advancedForSnapshot)
        return true;
    const core::UserDefaults& defaults = m_inputs.defaults ? *m_inputs.defaults : core::UserDefaults::standard();
    // A key that was never stored reads as closed.
    return defaults.boolValue(QString::fromLatin1(kAdvancedOpenKey)).value_or(false);
}

void GenerateCard::setAdvancedOpen(bool open)
{
    core::UserDefaults& defaults = m_inputs.defaults ? *m_inputs.defaults : core::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(kAdvancedOpenKey), open);
    // The card listens to no signal from the preferences, so this write has to ask for its own
    // redraw.
    scheduleRebuild();
}

// Merges a burst of changes into one redraw. Deferring it also lets the control that caused the
// change finish its own signal handler before it is replaced.
void GenerateCard::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With this as the context, the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow may have run in the meantime and cleared the flag; the queued call
        // then has nothing left to do.
        if (m_rebuildPending)
            rebuildNow();
    });
}

void GenerateCard::rebuildNow()
{
    // Cleared before building, so a change signalled during the build can queue another redraw and
    // is not lost.
    m_rebuildPending = false;
    // Without an engine no notice is drawn below, and the stored text must say so for
    // memoryMeasured to compare correctly.
    m_shownMemoryNotice.reset();
    // Read before the old content is detached. The focused widget is about to go, so its object
    // name is kept to find its successor.
    QWidget* focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    if (m_content) {
        // Deleted once control is back in the event loop (a menu of it may still be open).
        m_content->hide();
        // Takes the old content out of the card and its layout at once, so old and new are not
        // laid out together while the deletion waits.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    const auto selected = engine();
    column->addWidget(buildHeader());
    if (selected && RunWording::hasPresets(selected->engineKind))
        column->addWidget(buildQualityPicker(*selected));
    if (selected) {
        // The pointer leads into the local copy in selected, which lasts until the end of this
        // method.
        if (const ModelOption* texture = textureOption(*selected))
            column->addWidget(buildTextureSwitch(*selected, *texture));
    }
    // The summary starts from the preset's name; engines without presets have no such base.
    const std::optional<QString> base =
        selected && RunWording::hasPresets(selected->engineKind)
        ? std::optional(shortName(m_model.generator().preset()))
        : std::nullopt;
    if (const auto summary = GeneratePlan::customSummary(base, changes()))
        column->addWidget(buildSummary(*summary));
    if (selected) {
        const int needed = m_catalogue.neededGB(*selected);
        const auto typical = m_model.coordinator().typicalSeconds(m_model.generator().preset(), selected->id);
        auto* estimate = new ThemedLabel(GeneratePlan::estimate(typical, needed), 11, ThemeColor::inkTertiary);
        estimate->setObjectName(QStringLiteral("estimate"));
        estimate->setMonospaced(true);
        estimate->setToolTip(QStringLiteral(
            "Time is the median of your finished runs with this engine. Memory is what the engine needs."));
        column->addWidget(estimate);

        // Remembered exactly as drawn, for memoryMeasured to compare with.
        m_shownMemoryNotice = memoryNotice(*selected);
        if (m_shownMemoryNotice)
            column->addWidget(new NoticeBox(*m_shownMemoryNotice, QStringLiteral("memorychip")));
        if (const auto& failure = m_model.engineInstallFailure()) {
            column->addWidget(new NoticeBox(QStringLiteral("The engine could not finish installing. ") + *failure
                                                + QStringLiteral(" Pick it again to retry."),
                                            QStringLiteral("exclamationmark.triangle.fill")));
        }
        const int memory = m_catalogue.memoryGB;
        // The note covers the range from the engine's minimum up to, but not including, its
        // full-feature memory. With 16 and 32, a computer with 16 or 24 GB gets the note, and one
        // with 8 or 32 does not. An engine that names no full-feature size gets none.
        if (memory >= selected->minUnifiedMemoryGB && selected->fullFeatureMemoryGB
            && memory < *selected->fullFeatureMemoryGB) {
            column->addWidget(new NoticeBox(selected->reducedFeatureNote, QStringLiteral("exclamationmark.triangle.fill")));
        }
    }
    column->addWidget(buildAdvanced());
    m_layout->addWidget(m_content);
    m_content->show();
    // A control that is gone after the redraw, such as the seed field once Advanced is closed, is
    // not found and the focus is left alone.
    if (!focusedName.isEmpty())
        if (auto* again = m_content->findChild<QWidget*>(focusedName))
            again->setFocus();
}

std::optional<QString> GenerateCard::memoryNotice(const ModelManifest& engine) const
{
    const int needed = m_catalogue.neededGB(engine);
    // Without a measure the need stands in for it, so no notice appears.
    const int available = m_inputs.availableGB ? m_inputs.availableGB() : needed;
    // Exactly enough counts as enough: 18 GB free for a need of 18 gives no notice.
    if (available >= needed)
        return std::nullopt;
    QString text = QStringLiteral("%1 GB free; this run needs about %2 GB. It will finish, more slowly. Quit other apps")
                       .arg(available)
                       .arg(needed);
    // Offered when the engine has presets and Fast is not already chosen. With 12 GB free, 18
    // needed and Balanced, the text ends "Quit other apps or pick Fast."
    if (RunWording::hasPresets(engine.engineKind) && m_model.generator().preset() != core::GenerationPreset::fast)
        text += QStringLiteral(" or pick Fast");
    return text + u'.';
}

QString GenerateCard::description(const ModelManifest& engine) const
{
    // An engine with a texture switch gets the tagline alone, as the switch's own line tells how
    // the surface will look.
    if (textureOption(engine))
        return engine.tagline() + u'.';
    const auto selected = selectedOptions(m_model.settings(), engine, m_catalogue.memoryGB);
    // An engine without an option called "texture" gives an empty value here, which counts as not
    // off.
    return engine.tagline() + QStringLiteral(". ")
        + RunWording::surfaceSentence(engine.engineKind, selected.value(QStringLiteral("texture")) == QStringLiteral("off"));
}

QWidget* GenerateCard::buildHeader()
{
    const auto selected = engine();
    auto* header = new QWidget;
    auto* column = plainColumn(header, 4);

    auto* rowWidget = new QWidget(header);
    auto* row = plainRow(6);
    rowWidget->setLayout(row);
    row->addWidget(
        new SymbolIcon(selected ? selected->pickerIcon() : QStringLiteral("cube"), ThemeColor::accent, 13, 18));
    if (autoActive()) {
        auto* chip = new TagChip(QStringLiteral("AUTO"), ThemeColor::accent, false);
        chip->setObjectName(QStringLiteral("autoChip"));
        chip->setToolTip(QStringLiteral(
            "Auto picks the engine from your photos and this computer's memory. Choose one to pick it yourself."));
        // The fixed size keeps the chip from being squeezed when the row gets narrow; the button
        // and the name give way instead.
        chip->setFixedSize(chip->sizeHint());
        row->addWidget(chip);
    }
    auto* name = new ThemedLabel(selected ? RunWording::shortEngineName(selected->name) : QStringLiteral("No engine"),
                                 13, ThemeColor::ink, QFont::DemiBold);
    name->setObjectName(QStringLiteral("engineName"));
    name->setElideMiddle(true);
    row->addWidget(name, 1); // the row's spacing stands for the space of at least 4 before the button
    auto* change = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Change\u2026"), 11.5);
    change->setObjectName(QStringLiteral("changeEngine"));
    change->setToolTip(QStringLiteral("Pick another engine"));
    // Preferred lets the button become narrower than its size hint, which NameBeforeButton relies
    // on.
    change->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(change, &QPushButton::clicked, this, &GenerateCard::showEngines);
    row->addWidget(change);
    // Not kept in a variable because the row owns it. The name and the button are already in the
    // row's layout, where fit() looks for them.
    new NameBeforeButton(rowWidget, name, change);
    column->addWidget(rowWidget);

    if (autoActive()) {
        const int photos = m_inputs.photoCount ? m_inputs.photoCount() : 0;
        // Worked out here for the reason text alone; the engine shown in the row above comes from
        // the settings. When there is no choice, the line is left out.
        if (const auto choice = AutoEngine::choose(m_catalogue, photos)) {
            auto* reason = new ThemedLabel(AutoEngine::reason(*choice, photos), 10.5, ThemeColor::inkSecondary);
            reason->setObjectName(QStringLiteral("autoReason"));
            reason->setWordWrap(true);
            column->addWidget(reason);
        }
    }
    if (selected) {
        auto* text = new ThemedLabel(description(*selected), 10.5, ThemeColor::inkTertiary);
        text->setObjectName(QStringLiteral("engineDescription"));
        text->setWordWrap(true);
        column->addWidget(text);
    }
    return header;
}

QWidget* GenerateCard::buildQualityPicker(const ModelManifest&)
{
    // The Custom segment exists just while the options differ from the defaults, and is then the
    // one selected.
    const bool custom = !changes().isEmpty();
    std::vector<SegmentedControl::Item> items{{QStringLiteral("fast"), QStringLiteral("Fast"), {}},
                                              {QStringLiteral("balanced"), QStringLiteral("Balanced"), {}},
                                              {QStringLiteral("quality"), QStringLiteral("High"), {}}};
    if (custom)
        items.push_back({QStringLiteral("custom"), QStringLiteral("Custom"), {}});
    auto* picker = new SegmentedControl(std::move(items), true);
    // The selection is matched by value, so the items' values must equal the raw names of the
    // presets. The one labelled High has the value "quality".
    picker->setSelection(custom ? QStringLiteral("custom") : core::toRaw(m_model.generator().preset()));
    picker->setObjectName(QStringLiteral("qualityPicker"));
    picker->setAccessibleName(QStringLiteral("Quality"));
    connect(picker, &SegmentedControl::activated, this, [this](const QVariant& value) {
        // The way back from a segment's value to a preset; a value that names no preset changes
        // nothing.
        const auto preset = core::generationPresetFromRaw(value.toString());
        if (!preset)
            return;
        if (m_model.generator().preset() != *preset)
            m_model.generator().setPreset(*preset);
        // Runs even when the preset stays the same, so picking Balanced while Custom rests on
        // Balanced still clears the custom options.
        resetAdvanced();
    });
    return picker;
}

QWidget* GenerateCard::buildTextureSwitch(const ModelManifest& engine, const ModelOption& option)
{
    // Just the value "on" shows the switch as on; another value shows it as off.
    const bool on = optionValue(m_model.settings(), engine.id, option, m_catalogue.memoryGB) == QStringLiteral("on");
    // Copied because the callback runs long after the manifest and option passed in here are gone.
    const QString id = engine.id;
    const QString optionID = option.id;
    return switchRow(QStringLiteral("Paint texture"),
                     on ? QStringLiteral("Colours from your photo") : QStringLiteral("Shape only, faster, nothing to bake"),
                     on,
                     [this, id, optionID](bool value) {
                         m_model.settings().setOption(id, optionID, value ? QStringLiteral("on") : QStringLiteral("off"));
                         optionChanged();
                     },
                     QStringLiteral("textureSwitch"));
}

QWidget* GenerateCard::buildSummary(const QString& text)
{
    auto* summary = new QWidget;
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new ThemedLabel(text, 10.5, ThemeColor::inkSecondary);
    label->setObjectName(QStringLiteral("customSummary"));
    label->setWordWrap(true);
    // Both parts are aligned to the top, so Reset stays beside the first line when the text wraps.
    row->addWidget(label, 1, Qt::AlignTop);
    auto* reset = new LinkButton(QStringLiteral("Reset"), 10.5);
    reset->setObjectName(QStringLiteral("resetAdvanced"));
    connect(reset, &QPushButton::clicked, this, &GenerateCard::resetAdvanced);
    row->addWidget(reset, 0, Qt::AlignTop);
    return summary;
}

QWidget* GenerateCard::buildAdvanced()
{
    auto* section = new QWidget;
    auto* column = plainColumn(section, 0);
    const bool open = advancedOpen();
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("advancedToggle"));
    toggle->setText(QStringLiteral("Advanced"));
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setIcon(Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                ThemeColor::inkSecondary));
    toggle->setIconSize({12, 12});
    QFont f = toggle->font();
    setTextSize(f, 11.5);
    f.setWeight(QFont::Medium);
    toggle->setFont(f);
    QPalette p = toggle->palette();
    p.setColor(QPalette::ButtonText, Theme::color(ThemeColor::inkSecondary));
    toggle->setPalette(p);
    // Flips the state this button was drawn with. The redraw that follows makes a new button with
    // the new state.
    connect(toggle, &QToolButton::clicked, this, [this, open] { setAdvancedOpen(!open); });
    column->addWidget(toggle, 0, Qt::AlignLeft);
    // The content is not built while closed, so its controls, such as the seed field, do not exist
    // then.
    if (open) {
        column->addSpacing(8);
        column->addWidget(buildAdvancedContent(engine()));
    }
    return section;
}

QWidget* GenerateCard::buildAdvancedContent(const std::optional<ModelManifest>& selected)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("advancedContent"));
    auto* groups = plainColumn(content, 14);
    auto& generator = m_model.generator();

    // Adds a titled box to the section and returns its column for the caller to fill. Groups
    // appear in the order of these calls.
    auto group = [&](const QString& title) {
        auto* box = new QWidget;
        auto* column = plainColumn(box, 8);
        auto* heading = new ThemedLabel(title.toUpper(), 10, ThemeColor::inkTertiary, QFont::DemiBold);
        QFont f = heading->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        heading->setFont(f);
        column->addWidget(heading);
        groups->addWidget(box);
        return column;
    };
    // The stretch puts the label on the left and the control at the right edge.
    auto row = [](QVBoxLayout* into, const QString& label, QWidget* control) {
        auto* line = plainRow(6);
        line->addWidget(new ThemedLabel(label, 11.5, ThemeColor::inkSecondary));
        line->addStretch(1);
        line->addWidget(control);
        into->addLayout(line);
    };

    // Output.
    {
        QVBoxLayout* output = group(QStringLiteral("Output"));
        struct Mode {
            core::OutputMode mode;
            const char* name;
            const char* caption;
        };
        // The order here is the order in the menu. A mode missing from this table could not be
        // picked, and the button would have no text while it is in force.
        static const Mode modes[] = {{core::OutputMode::full, "Full detail", "The engine's native mesh"},
                                     {core::OutputMode::game, "Low poly", "Lightest, game-ready"},
                                     {core::OutputMode::arWeb, "Optimized", "Lighter, for AR and the web"}};
        QString current;
        for (const Mode& m : modes)
            if (m.mode == generator.outputMode())
                current = QString::fromUtf8(m.name);
        QToolButton* mesh = menuButton(current, content);
        mesh->setObjectName(QStringLiteral("meshMenu"));
        mesh->setToolTip(QStringLiteral(
            "Optimized and Low poly make a lighter copy after generating. Your full model is always kept."));
        for (const Mode& m : modes) {
            QAction* item = menuItem(mesh, QString::fromUtf8(m.name) + QStringLiteral("  \u00B7  ") + QString::fromUtf8(m.caption),
                                     m.mode == generator.outputMode());
            const core::OutputMode mode = m.mode;
            // Writes the mode and nothing more; the outputMode change signal brings the redraw
            // that moves the check mark.
            connect(item, &QAction::triggered, this, [this, mode] {
                if (m_model.generator().outputMode() != mode)
                    m_model.generator().setOutputMode(mode);
            });
        }
        row(output, QStringLiteral("Mesh"), mesh);
        // Called on each build with Advanced open. What it returns is deleted with the content, so
        // the host must hand over a new widget each time, or null for no row.
        if (m_inputs.highDetail)
            if (QWidget* extra = m_inputs.highDetail(content))
                output->addWidget(extra);
    }

    // The engine's own options (the on/off ones are the texture switch).
    if (selected) {
        QList<ModelOption> listed;
        for (const ModelOption& option : selected->options)
            if (!GeneratePlan::isToggle(option))
                listed.append(option);
        // Keeps a heading from standing over an empty group.
        if (!listed.isEmpty()) {
            QVBoxLayout* options = group(RunWording::shortEngineName(selected->name) + QStringLiteral(" options"));
            for (const ModelOption& option : listed) {
                const QString value = optionValue(m_model.settings(), selected->id, option, m_catalogue.memoryGB);
                QToolButton* menu = menuButton(option.labelForValue(value), content);
                // The id makes the name distinct, so after a redraw the focus returns to the same
                // option's menu.
                menu->setObjectName(QStringLiteral("option-") + option.id);
                // Goes through the full list of choices, not just the permitted ones, so the user
                // can see what more memory would offer.
                for (const ModelOption::Choice& choice : option.choices) {
                    // No stated minimum counts as 0 and fits. A choice that needs 32 GB on a
                    // computer with 24 is listed with "needs 32 GB" in place of its caption and
                    // cannot be picked.
                    const int need = choice.minMemoryGB.value_or(0);
                    const bool fits = m_catalogue.memoryGB >= need;
                    QString title = choice.label;
                    if (fits && choice.caption)
                        title += QStringLiteral("  \u00B7  ") + *choice.caption;
                    else if (!fits)
                        title += QStringLiteral("  \u00B7  needs %1 GB").arg(need);
                    QAction* item = menuItem(menu, title, choice.value == value);
                    item->setEnabled(fits);
                    const QString id = selected->id;
                    const QString optionID = option.id;
                    const QString chosen = choice.value;
                    connect(item, &QAction::triggered, this, [this, id, optionID, chosen] {
                        m_model.settings().setOption(id, optionID, chosen);
                        optionChanged();
                    });
                }
                row(options, option.label, menu);
            }
        }
    }

    // Repeatability.
    {
        QVBoxLayout* repeat = group(QStringLiteral("Repeatability"));
        auto* line = plainRow(6);
        line->addWidget(new ThemedLabel(QStringLiteral("Seed"), 11.5, ThemeColor::inkSecondary));
        line->addStretch(1);
        auto* seed = new QLineEdit(generator.seedText());
        seed->setObjectName(QStringLiteral("seedField"));
        seed->setPlaceholderText(QStringLiteral("Seed"));
        seed->setFixedWidth(96);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        setTextSize(mono, 11.5);
        seed->setFont(mono);
        seed->setEnabled(generator.useFixedSeed());
        // textEdited is sent for the user's typing and not for setText, so the update from the
        // model below does not come back here as an edit.
        connect(seed, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.generator().setSeedText(text); });
        // The field is the context, so the connection ends with it and rebuilds do not leave old
        // ones behind.
        connect(&generator, &generation::GeneratorViewModel::changed, seed, [seed, this](generation::GeneratorViewModel::Field field) {
            // Skipped when the text is already the same, as after the user's own typing, since
            // setText would move the cursor to the end.
            if (field == generation::GeneratorViewModel::Field::seedText && seed->text() != m_model.generator().seedText())
                seed->setText(m_model.generator().seedText());
        });
        line->addWidget(seed);
        auto* dice = new SymbolButton(QStringLiteral("dice"), ThemeColor::inkSecondary, 14);
        dice->setObjectName(QStringLiteral("newSeed"));
        dice->setToolTip(QStringLiteral("New random seed"));
        dice->setAccessibleName(QStringLiteral("New random seed"));
        connect(dice, &QAbstractButton::clicked, this, [this] {
            // The bound is exclusive: the seed runs from 0 to 99999999, so it has at most eight
            // digits.
            m_model.generator().setSeedText(QString::number(QRandomGenerator::system()->bounded(100000000u)));
            // A new seed is of use only when it is kept, so the dice turns that on as well; the
            // redraw then enables the field.
            m_model.generator().setUseFixedSeed(true);
        });
        line->addWidget(dice);
        repeat->addLayout(line);
        repeat->addWidget(switchRow(QStringLiteral("Keep this seed"), QStringLiteral("Same input gives the same model"),
                                    generator.useFixedSeed(),
                                    [this](bool on) { m_model.generator().setUseFixedSeed(on); },
                                    QStringLiteral("keepSeed")));
    }

    // Input (not for Photo Scan).
    if (!selected || selected->engineKind != core::EngineKind::objectCapture) {
        // Also shown when no engine is selected.
        QVBoxLayout* input = group(QStringLiteral("Input"));
        // There is no stored mode behind this menu: a prepared image means Automatic, and its
        // absence means the whole photo.
        const bool cut = bool(generator.preparedImage());
        QToolButton* background = menuButton(cut ? QStringLiteral("Automatic") : QStringLiteral("Whole photo"), content);
        background->setObjectName(QStringLiteral("backgroundMenu"));
        connect(background->menu()->addAction(QStringLiteral("Automatic")), &QAction::triggered, this,
                [this] { m_model.generator().runAutoCutout(); });
        connect(background->menu()->addAction(QStringLiteral("Whole photo")), &QAction::triggered, this, [this] {
            // Dropping the prepared image is what selects the whole photo; without one there is
            // nothing to do.
            if (m_model.generator().preparedImage())
                m_model.generator().setPreparedImage(nullptr);
        });
        row(input, QStringLiteral("Background"), background);
    }
    return content;
}

EnginePickerPopover* GenerateCard::enginePicker() const
{
    return m_picker;
}

void GenerateCard::showEngines()
{
    // A second click on the button closes the open picker.
    if (m_picker && m_picker->isVisible()) {
        m_picker->close();
        return;
    }
    EnginePickerPopover::Actions actions;
    actions.onChoose = [this](const ModelManifest& row) { chooseEngine(row); };
    actions.onChooseAuto = [this] { chooseAuto(); };
    actions.onManage = [this] { manageEngines(); };
    m_picker = new EnginePickerPopover(m_model, m_catalogue, m_inputs.photoCount ? m_inputs.photoCount() : 0,
                                       std::move(actions), true, this);
    // Looked up by name at the moment of opening, as each rebuild makes a new button.
    auto* button = m_content ? m_content->findChild<QWidget*>(QStringLiteral("changeEngine")) : nullptr;
    // Global coordinates, 4 pixels below the button's lower left corner, or the card's upper left
    // corner when there is no button.
    const QPoint anchor = button ? button->mapToGlobal(QPoint(0, button->height() + 4)) : mapToGlobal(QPoint(0, 0));
    m_picker->popUp(anchor);
}

void GenerateCard::chooseEngine(const ModelManifest& row)
{
    if (m_picker)
        m_picker->close();
    // Picking by hand ends Auto. The card does not store the engine's id itself; that is left to
    // the host's callback.
    m_model.settings().setAutoEngine(false);
    if (m_inputs.onChooseEngine)
        m_inputs.onChooseEngine(row);
}

void GenerateCard::chooseAuto()
{
    if (m_picker)
        m_picker->close();
    // Both halves of autoActive are restored before the choice is applied, so a setting left on
    // but suspended comes back into force too.
    m_model.settings().setAutoEngine(true);
    m_model.generator().resumeAutoEngine();
    AutoEngine::apply(m_model, m_catalogue, m_inputs.photoCount ? m_inputs.photoCount() : 0);
}

void GenerateCard::manageEngines()
{
    if (m_picker)
        m_picker->close();
    // Set before the window is asked for, so the wanted pane is already known when it opens.
    m_model.setRequestedSettingsPane(app::AppModel::SettingsPane::models);
    if (m_inputs.openSettings)
        m_inputs.openSettings();
}

void GenerateCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-pixel border on pixel centres: in a card 200 wide it
    // is drawn from 0.5 to 199.5, sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Theme::color(ThemeColor::card));
    painter.drawRoundedRect(r, 10, 10);
}

} // namespace sculptory::ui

#include "moc_GenerateCard.cpp"
