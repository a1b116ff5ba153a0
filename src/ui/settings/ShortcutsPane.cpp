/*
 * Builds the list of commands and fixed keys as fresh widgets in rebuild() and carries no row over
 * from one rebuild to the next. The store holds the bindings; the pane itself remembers which
 * command is recording and the last failed reset, and rebuild() turns these into a row tint and an
 * error text. A stored change, a new filter text, a reset and a restore all lead to rebuild(),
 * which also brings the footer up to date.
 */
#include "ui/settings/ShortcutsPane.h"

#include "core/KeyboardShortcutStore.h"
#include "core/ShortcutSearch.h"
#include "ui/settings/SettingsSearch.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"
#include "ui/utility/windows/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

using windows::ShortcutKeycaps;

using core::ShortcutCommand;
using core::ShortcutSection;

namespace {

// The 6 × 6 dot before each title: accent for a changed command, clear otherwise.
class ChangeDot : public QWidget {
public:
    // The size is fixed whether or not the dot is filled, so the titles of changed and unchanged
    // rows start at the same place.
    ChangeDot(bool filled, QWidget* parent)
        : QWidget(parent)
        , m_filled(filled)
    {
        setFixedSize(6, 6);
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_filled)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
    }

private:
    bool m_filled;
};

} // namespace

// The pane keeps a reference to the store and plain pointers to the two queries, so they have to
// outlive it. The search query is handed on to the rows and their texts, while the filter query
// decides which rows exist; a null filter lists everything.
ShortcutsPane::ShortcutsPane(core::KeyboardShortcutStore& store, SearchQuery* search, SearchQuery* filter, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_search(search)
    , m_filter(filter)
{
    setObjectName(QStringLiteral("pane-shortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("shortcutsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable page follows the width of the viewport; otherwise it would keep its own size and
    // the rows would not stretch with the window.
    m_scroll->setWidgetResizable(true);
    auto* page = new FilledPanel(ThemeColor::panel, m_scroll);
    m_list = new QVBoxLayout(page);
    m_list->setContentsMargins(20, 12, 20, 12);
    m_list->setSpacing(8);
    m_scroll->setWidget(page);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(new HairlineRule(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 10);
    footer->setSpacing(8);
    // This dot is filled for good; rebuild() shows or hides it instead of repainting it.
    m_footerDot = new ChangeDot(true, this);
    footer->addWidget(m_footerDot);
    m_footerText = new ThemedLabel(QString(), pixelFont(12), ThemeColor::inkSecondary, this);
    m_footerText->setObjectName(QStringLiteral("footer"));
    footer->addWidget(m_footerText);
    footer->addStretch(1);
    m_restore = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Restore Defaults"), 10, this);
    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    connect(m_restore, &QAbstractButton::clicked, this, &ShortcutsPane::restoreDefaults);
    footer->addWidget(m_restore);
    layout->addLayout(footer);

    // A stored change ends the recording that made it (its recorder is rebuilt).
    connect(&store, &core::KeyboardShortcutStore::overridesChanged, this, [this] {
        // Emptying m_recording before rebuild() keeps the new row from getting the recording tint,
        // and the copy taken here still tells which recorder to look for. If nothing was
        // recording, or the filter hides the command, the focus is left alone.
        const std::optional<ShortcutCommand> changed = std::exchange(m_recording, std::nullopt);
        rebuild();
        // The keyboard goes back to the row just changed; without this it would land on the
        // first row, and the list would scroll up to it.
        if (ShortcutRecorder* again = changed ? recorder(*changed) : nullptr) {
            again->setFocus(Qt::OtherFocusReason);
            m_scroll->ensureWidgetVisible(again);
        }
    });
    if (m_filter)
        connect(m_filter, &SearchQuery::changed, this, &ShortcutsPane::rebuild);
    // The first build comes last because rebuild() writes to the footer widgets as well as to the
    // list.
    rebuild();
}

// Keeps the order of kAllShortcutCommands. The match is given the binding the store holds now, so
// a rebound command is looked up by its current keys and not by its default ones.
QList<ShortcutCommand> ShortcutsPane::commands(ShortcutSection section, const core::KeyboardShortcutStore& store,
                                                const QString& query)
{
    QList<ShortcutCommand> list;
    for (ShortcutCommand command : core::kAllShortcutCommands) {
        if (core::section(command) == section && core::ShortcutSearch::matches(command, store.binding(command), query))
            list << command;
    }
    return list;
}

// A title matches on any part of it, a key only as a whole, both without regard to case. The query
// "a" therefore finds a key "A" and a title containing an a, but not the key "Tab" by its name. A
// query that is empty after trimming lists the whole section.
QList<core::FixedShortcut> ShortcutsPane::fixed(ShortcutSection section, const QString& query)
{
    const QString q = SettingsSearch::trimmed(query);
    QList<core::FixedShortcut> list;
    for (const core::FixedShortcut& entry : core::FixedShortcut::all()) {
        if (entry.section != section)
            continue;
        bool keyMatches = false;
        for (const QString& key : entry.keys)
            keyMatches = keyMatches || key.compare(q, Qt::CaseInsensitive) == 0;
        if (q.isEmpty() || entry.title.contains(q, Qt::CaseInsensitive) || keyMatches)
            list << entry;
    }
    return list;
}

// Looks the recorder up by object name. The result is null when no such row is listed, and it
// should not be kept across a rebuild(), which makes new recorders.
ShortcutRecorder* ShortcutsPane::recorder(ShortcutCommand command) const
{
    return findChild<ShortcutRecorder*>(QStringLiteral("recorder-") + core::toRaw(command));
}

// The outcome is recorded after the store has answered, so the closing rebuild() is what puts the
// error under its row or takes an old one away. One problem is held at a time: resetting another
// command replaces or clears it.
void ShortcutsPane::resetCommand(ShortcutCommand command)
{
    const auto problem = m_store.reset(command);
    if (problem)
        m_resetProblem = std::pair(command, *problem);
    else
        m_resetProblem.reset();
    rebuild();
}

// The old problem is dropped before the store changes, so that a rebuild() set off by
// overridesChanged does not show it once more.
void ShortcutsPane::restoreDefaults()
{
    m_resetProblem.reset();
    m_store.resetAll();
    rebuild();
}

void ShortcutsPane::rebuild()
{
    // The rows are made anew: the list keeps its place, so the row just changed stays where
    // the person was looking.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Read before the list is cleared, since an emptied page shrinks the scroll range and pulls
    // the value down with it.
    const int scrolled = bar->value();
    clearLayout(m_list);
    QWidget* page = m_list->parentWidget();
    const QString query = m_filter ? m_filter->text() : QString();
    bool any = false;
    for (ShortcutSection section : core::kAllShortcutSections) {
        const QList<ShortcutCommand> listed = commands(section, m_store, query);
        const QList<core::FixedShortcut> fixedRows = fixed(section, query);
        // A section without a match gets neither header nor card. If all sections are skipped, the
        // flag stays false and the message below the loop takes their place.
        if (listed.isEmpty() && fixedRows.isEmpty())
            continue;
        any = true;
        auto* header = new SearchText(core::toRaw(section), m_search, ThemeColor::inkSecondary, 11.5, QFont::DemiBold, page);
        header->setObjectName(QStringLiteral("section-") + core::toRaw(section));
        m_list->addWidget(header);
        auto* card = new CardFrame(10, page);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(1, 4, 1, 4);
        cardLayout->setSpacing(0);
        for (ShortcutCommand command : listed) {
            const auto binding = m_store.binding(command);
            const bool customised = m_store.isCustomised(command);
            auto* row = new SearchableRow({core::title(command), binding ? binding->displayText() : QString()}, m_search, card);
            row->setObjectName(QStringLiteral("command-") + core::toRaw(command));
            row->setAccessibleDescription(customised ? QStringLiteral("Changed") : QString());
            // A recording can outlast a rebuild() that came from the filter or a reset, so the
            // tint is taken from m_recording and not just from the recorder's signal.
            if (m_recording == command)
                row->setBaseColor(Theme::color(ThemeColor::accentSoft));
            auto* column = new QVBoxLayout(row);
            column->setContentsMargins(12, 4, 12, 4);
            column->setSpacing(4);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            // An unchanged command still gets its clear dot as a spacer.
            line->addWidget(new ChangeDot(customised, row));
            line->addWidget(new SearchText(core::title(command), m_search, ThemeColor::ink, 12.5, QFont::Normal, row));
            line->addStretch(1);
            if (customised) {
                auto* reset = new LinkText(QStringLiteral("Reset"), 11.5, ThemeColor::accent, row);
                reset->setObjectName(QStringLiteral("reset"));
                reset->setToolTip(QStringLiteral("Back to ") + core::defaultBinding(command).displayText());
                connect(reset, &QAbstractButton::clicked, this, [this, command] { resetCommand(command); });
                line->addWidget(reset);
            }
            auto* recorder = new ShortcutRecorder(command, m_store, row);
            // Stores the recording command in the pane, where a later rebuild() can read it, and
            // tints the present row at once. The row is the recorder's parent, so the captured
            // pointer is good for as long as the recorder can signal.
            connect(recorder, &ShortcutRecorder::recordingChanged, this, [this, command, row](bool on) {
                if (on)
                    m_recording = command;
                else
                    m_recording.reset();
                row->setBaseColor(on ? Theme::color(ThemeColor::accentSoft) : QColor());
            });
            line->addWidget(recorder);
            column->addLayout(line);
            // The problem is tied to its command, so it appears under that row alone, and not at
            // all while the filter hides the row.
            if (m_resetProblem && m_resetProblem->first == command) {
                auto* problem
                    = new ThemedLabel(m_resetProblem->second.message(), pixelFont(10.5), ThemeColor::danger, row);
                problem->setObjectName(QStringLiteral("resetProblem"));
                problem->setWordWrap(true);
                problem->setAlignment(Qt::AlignRight);
                column->addWidget(problem);
            }
            cardLayout->addWidget(row);
        }
        // Fixed keys follow the commands in the same card. They show plain key caps without a
        // recorder or a Reset link, as there is nothing to store for them.
        for (const core::FixedShortcut& entry : fixedRows) {
            auto* row = new SearchableRow({entry.title}, m_search, card);
            row->setObjectName(QStringLiteral("fixed-") + entry.title);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 4, 12, 4);
            line->setSpacing(8);
            line->addWidget(new ChangeDot(false, row));
            line->addWidget(new SearchText(entry.title, m_search, ThemeColor::ink, 12.5, QFont::Normal, row));
            line->addStretch(1);
            auto* caps = new ShortcutKeycaps(entry.keys, false, row);
            caps->setToolTip(QStringLiteral("Fixed key in this view"));
            line->addWidget(caps);
            cardLayout->addWidget(row);
        }
        m_list->addWidget(card);
    }
    if (!any) {
        auto* none = new ThemedLabel(QStringLiteral("No shortcuts match \u201C") + SettingsSearch::trimmed(query)
                                         + QStringLiteral("\u201D"),
                                     pixelFont(12), ThemeColor::inkSecondary, page);
        none->setObjectName(QStringLiteral("noShortcuts"));
        m_list->addWidget(none);
    }
    m_list->addStretch(1);
    showAll(m_list);
    // Laying out now, rather than at the next pass of the event loop, gives the scroll bar a
    // chance to accept the old position straight away. A scroll bar clamps a value to its current
    // range, which is why the position is set a second time below.
    m_list->activate();
    bar->setValue(scrolled);
    // The range follows the new rows once the scroll area has laid them out.
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });

    // The count drives the whole footer: with 2 changes it reads "2 changed" beside the dot and
    // Restore Defaults is enabled; with 0 the dot is hidden, the hint appears in a fainter ink and
    // the button is disabled.
    const int changed = m_store.changedCount();
    m_footerDot->setVisible(changed >= 1);
    m_footerText->setColor(changed >= 1 ? ThemeColor::inkSecondary : ThemeColor::inkTertiary);
    m_footerText->setText(changed >= 1 ? QStringLiteral("%1 changed").arg(changed)
                                       : QStringLiteral("Click a shortcut to change it."));
    m_restore->setEnabled(changed > 0);
}

} // namespace sculptory::ui::settings

#include "moc_ShortcutsPane.cpp"
