/*
 * Builds the page for memory use, power and the queue, and binds its controls to AppSettings.
 * Clicks and switches write a preference; the preference's change signal, or a change of the
 * battery state, runs refresh(), which redraws the whole page from the settings and the power
 * manager. The memory modes act as a radio group made of clickable rows, where the stored mode
 * alone decides which row carries the checkmark. The power-saver row is completed by refresh(),
 * because its wording depends on the battery.
 */
#include "ui/settings/panes/PerformancePane.h"

#include "app/AppModel.h"
#include "app/MemoryModeBudget.h"
#include "app/system/PowerManager.h"
#include "core/AppSettings.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

// There is no default case, so a compiler can warn when a new mode lacks a label. The empty string
// after the switch is reached just by a value outside the listed ones.
QString memoryModeLabel(core::MemoryMode mode)
{
    switch (mode) {
    case core::MemoryMode::efficiency: return QStringLiteral("Leave room");
    case core::MemoryMode::balanced: return QStringLiteral("Automatic");
    case core::MemoryMode::performance: return QStringLiteral("Use all");
    }
    return {};
}

// On battery with the preference off, the text explains why power saving is on now. With the
// preference on, or on mains power, the general text is used, since the battery is then not the
// reason.
QString powerSaverDetail(bool onBattery, bool powerSaver)
{
    if (onBattery && !powerSaver)
        return QStringLiteral("Slower and cooler; on now because the computer is on battery");
    return QStringLiteral("Slower and cooler; on automatically on battery");
}

namespace {

// A memory row: a click anywhere on it chooses its mode.
class MemoryModeRow : public HoverRow {
public:
    // The callback runs without a check for an empty function, so a callable one has to be passed.
    MemoryModeRow(QStringList texts, SearchQuery* search, QWidget* parent, std::function<void()> choose)
        : HoverRow(std::move(texts), search, parent)
        , m_choose(std::move(choose))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this row the receiver of the matching release; an ignored press
    // would go on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The choice is made on release and inside the row, so dragging off before letting go
        // cancels it. Both the position and rect() are in the row's own coordinates.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_choose();
    }

private:
    std::function<void()> m_choose;
};

// A stored string that names no known mode counts as balanced, so the page still has a mode to
// mark.
core::MemoryMode currentMode(const core::AppSettings& settings)
{
    return core::memoryModeFromRaw(settings.memoryModeRaw()).value_or(core::MemoryMode::balanced);
}

} // namespace

// A negative recommendedGB means the amount is taken from MemoryModeBudget; zero or more is used
// as given. Passing -1 asks the budget, while passing 0 really means 0.
PerformancePane::PerformancePane(app::AppModel& model, SearchQuery* search, QWidget* parent, double recommendedGB)
    : QWidget(parent)
    , m_model(model)
    , m_search(search)
    , m_recommendedGB(recommendedGB >= 0 ? recommendedGB : app::MemoryModeBudget::recommendedGB())
{
    setObjectName(QStringLiteral("pane-performance"));
    core::AppSettings& settings = model.settings();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("performanceScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    QVBoxLayout* memory = scroll->addSection(QStringLiteral("Memory"), search);
    // The label and detail are computed once here, and refresh() does not change them. The click
    // handler copies the mode, because the loop variable is gone by the time a click arrives.
    for (const core::MemoryMode mode : core::kAllMemoryModes) {
        const QString label = memoryModeLabel(mode);
        const QString detail = app::MemoryModeBudget::detail(mode, m_recommendedGB);
        auto* row = new MemoryModeRow({label, detail, QStringLiteral("Memory use"), QStringLiteral("Memory mode"),
                                       QStringLiteral("RAM")},
                                      search, page, [&settings, mode] { settings.setMemoryModeRaw(core::toRaw(mode)); });
        row->setObjectName(QStringLiteral("memory-") + core::toRaw(mode));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 7, 10, 7);
        // The stretch of 1 gives the label the spare width and pushes the checkmark to the right
        // edge.
        line->addWidget(rowLabel(label, detail, search, row), 1);
        // The text is an icon's name meant for the icon font, so the font given to the constructor
        // is replaced below by that font at 16 pixels.
        auto* check = new ThemedLabel(Icons::materialName(QStringLiteral("checkmark")), pixelFont(13, QFont::DemiBold),
                                      ThemeColor::accent, row);
        QFont iconFont(Icons::fontFamily());
        iconFont.setPixelSize(16);
        check->setFont(iconFont);
        check->setObjectName(QStringLiteral("checkmark"));
        line->addWidget(check);
        // refresh() reads both maps with at(), so every mode in kAllMemoryModes needs an entry in
        // each of them.
        m_memoryRows[mode] = row;
        m_checks[mode] = check;
        addRow(memory, row);
    }

    QVBoxLayout* power = scroll->addSection(QStringLiteral("Power"), search);
    // Created without texts or a label; the refresh() call at the end of the constructor supplies
    // both.
    auto* saverRow = new FormRow({}, search, page);
    saverRow->setObjectName(QStringLiteral("row-powerSaver"));
    // refresh() casts this pointer back to FormRow without a check, so it must go on pointing to a
    // row of that type.
    m_powerSaverRow = saverRow;
    m_powerSaver = new SwitchButton(saverRow);
    m_powerSaver->setObjectName(QStringLiteral("powerSaverSwitch"));
    saverRow->addControl(m_powerSaver);
    addRow(power, saverRow);
    connect(m_powerSaver, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setPowerSaver);

    const QString awakeTitle = QStringLiteral("Keep the computer awake while generating");
    auto* awakeRow = new FormRow({awakeTitle, QStringLiteral("Sleep")}, search, page);
    awakeRow->setObjectName(QStringLiteral("row-keepAwake"));
    awakeRow->setLabel(rowLabel(awakeTitle, {}, search, awakeRow));
    m_keepAwake = new SwitchButton(awakeRow);
    m_keepAwake->setObjectName(QStringLiteral("keepAwakeSwitch"));
    awakeRow->addControl(m_keepAwake);
    addRow(power, awakeRow);
    connect(m_keepAwake, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setKeepAwakeWhileGenerating);

    const QString pauseTitle = QStringLiteral("Pause the queue on battery");
    auto* pauseRow = new FormRow({pauseTitle}, search, page);
    pauseRow->setObjectName(QStringLiteral("row-pauseOnBattery"));
    pauseRow->setLabel(rowLabel(pauseTitle, {}, search, pauseRow));
    pauseRow->setToolTip(QStringLiteral("Queued jobs wait until the computer is plugged in. A job that is already running finishes."));
    m_pauseOnBattery = new SwitchButton(pauseRow);
    m_pauseOnBattery->setObjectName(QStringLiteral("pauseOnBatterySwitch"));
    pauseRow->addControl(m_pauseOnBattery);
    addRow(power, pauseRow);
    connect(m_pauseOnBattery, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setPauseQueueOnBattery);

    QVBoxLayout* queue = scroll->addSection(QStringLiteral("Queue"), search);
    const QString jobsDetail = QStringLiteral("One at a time, so two engines never compete for memory");
    auto* jobsRow = new FormRow({QStringLiteral("Jobs at once"), jobsDetail, QStringLiteral("Queue")}, search, page);
    jobsRow->setObjectName(QStringLiteral("row-jobsAtOnce"));
    jobsRow->setLabel(rowLabel(QStringLiteral("Jobs at once"), jobsDetail, search, jobsRow));
    // The number is plain text with no preference behind it, so refresh() has nothing to update
    // here.
    auto* one = new ThemedLabel(QStringLiteral("1"), pixelFont(13), ThemeColor::inkSecondary, jobsRow);
    one->setFont(pixelFont(13, QFont::Normal, true));
    one->setObjectName(QStringLiteral("jobsAtOnceValue"));
    jobsRow->addControl(one);
    addRow(queue, jobsRow);
    scroll->finish();

    for (auto changed : {&core::AppSettings::memoryModeRawChanged, &core::AppSettings::powerSaverChanged,
                         &core::AppSettings::keepAwakeWhileGeneratingChanged, &core::AppSettings::pauseQueueOnBatteryChanged})
        connect(&settings, changed, this, &PerformancePane::refresh);
    // The battery state is not a preference, so it needs a connection besides those to the
    // settings.
    connect(&model.power(), &app::PowerManager::isOnBatteryChanged, this, &PerformancePane::refresh);
    // Needs the rows, checkmarks and switches created above, and also makes the power-saver label.
    refresh();
}

// Sets every changing part of the page from the current state, whichever signal caused the call,
// so it can be run repeatedly.
void PerformancePane::refresh()
{
    const core::AppSettings& settings = m_model.settings();
    const core::MemoryMode current = currentMode(settings);
    for (const core::MemoryMode mode : core::kAllMemoryModes) {
        const bool selected = mode == current;
        m_checks.at(mode)->setVisible(selected);
        // The title is found by its object name within the row. If there is none, just the weight
        // change is skipped.
        if (auto* title = m_memoryRows.at(mode)->findChild<QLabel*>(QStringLiteral("rowTitle"))) {
            // Changing a copy of the current font keeps its family and size and alters the weight
            // alone.
            QFont font = title->font();
            font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
            title->setFont(font);
        }
        // The checkmark and the bold title are purely visual, so the selection is also given as
        // text for assistive technology.
        m_memoryRows.at(mode)->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    }

    // The power-saver label follows the battery on every change.
    const QString detail = powerSaverDetail(m_model.power().isOnBattery(), settings.powerSaver());
    auto* row = static_cast<FormRow*>(m_powerSaverRow);
    // The row's texts are replaced together with the visible detail, so they do not keep the
    // wording of an earlier battery state.
    row->setTexts({QStringLiteral("Power saver"), detail, QStringLiteral("Battery")});
    // The first run creates the label; later runs replace the detail text inside it, so labels do
    // not pile up in the row.
    if (!m_powerSaverLabel) {
        m_powerSaverLabel = rowLabel(QStringLiteral("Power saver"), detail, m_search, row);
        m_powerSaverLabel->setObjectName(QStringLiteral("powerSaverLabel"));
        row->setLabel(m_powerSaverLabel);
    } else if (auto* text = m_powerSaverLabel->findChild<SearchText*>(QStringLiteral("rowDetail"))) {
        text->setPlainText(detail);
    }
    // Shows the stored preference, not the battery's effect: on battery with the preference off,
    // the switch stays off while the detail says that power saving is on now.
    m_powerSaver->setOn(settings.powerSaver());
    m_keepAwake->setOn(settings.keepAwakeWhileGenerating());
    m_pauseOnBattery->setOn(settings.pauseQueueOnBattery());
}

} // namespace sculptory::ui::settings

#include "moc_PerformancePane.cpp"
