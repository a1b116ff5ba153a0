/*
 * Builds a scrolling page with a licence row for each listed engine, a switch for the export
 * reminder and two links that open detail sheets. EngineWatch::changed leads to rebuildRows, which
 * replaces the rows when the engine ids differ from those last shown. The model's settings are the
 * shared state: the switch and the territory checkboxes write to them and also follow their change
 * signals, so a change made elsewhere shows here too. The search query is passed down to the rows
 * and texts, which tint and mark themselves.
 */
#include "ui/settings/LicencesPane.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineRowStatus.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values can point to a
// badge without a colour. The return after it gives such a value the neutral secondary ink.
ThemeColor badgeColor(EngineLicenceBadge badge)
{
    switch (badge) {
    case EngineLicenceBadge::commercialUseAllowed: return ThemeColor::success;
    case EngineLicenceBadge::restricted: return ThemeColor::warning;
    case EngineLicenceBadge::partOfSystem: return ThemeColor::inkSecondary;
    }
    return ThemeColor::inkSecondary;
}

// One engine: title, badge, the Terms link; a click shows its terms.
class EngineLicenceRow : public SearchableRow {
public:
    // The base class gets no texts at first because they depend on the badge, which the body works
    // out from the engine and its required dependencies. setTexts supplies them afterwards.
    EngineLicenceRow(app::AppModel& model, const storage::ModelManifest& engine, SearchQuery* search, QWidget* parent)
        : SearchableRow({}, search, parent)
        , m_model(model)
        , m_engine(engine)
    {
        const QString title = shortName(engine.name);
        const EngineLicenceBadge badge = classifyLicence(engine, requiredDependencies(model, engine));
        // These decide when the row is tinted, not what it draws: "Commercial use" appears nowhere
        // in the row, and "Terms" counts even when the link below is left out.
        setTexts({title, badgeText(badge), QStringLiteral("Terms"), QStringLiteral("Commercial use")});
        setObjectName(QStringLiteral("licenceRow-") + engine.id);
        setToolTip(QStringLiteral("Show ") + title + QStringLiteral("'s licence"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 7, 10, 7);
        layout->setSpacing(10);
        layout->addWidget(new SearchText(title, search, ThemeColor::ink, 12.5, QFont::Normal, this));
        layout->addStretch(1);
        auto* pill = new DetailPill(badgeText(badge), badgeColor(badge), this);
        pill->setObjectName(QStringLiteral("badge"));
        layout->addWidget(pill);
        if (hasLicencePage(engine)) {
            auto* terms = new LinkText(QStringLiteral("Terms"), 12, ThemeColor::accent, this);
            terms->setMinimumWidth(44);
            // The engine is captured by value, since the constructor's reference may be gone by
            // the time of a click. The link is a button that takes its own mouse events, so
            // clicking it does not also open the row's popover.
            connect(terms, &QAbstractButton::clicked, this, [engine] { openLicencePage(engine); });
            layout->addWidget(terms);
        }
        auto* chevron = new ThemedLabel(Icons::materialName(QStringLiteral("chevron.right")),
                                        pixelFont(12, QFont::DemiBold), ThemeColor::inkTertiary, this);
        // The label's text is a glyph name that only the icon font draws as a symbol, so this font
        // replaces the one given to the constructor.
        QFont iconFont(Icons::fontFamily());
        iconFont.setPixelSize(14);
        chevron->setFont(iconFont);
        layout->addWidget(chevron);
    }

protected:
    // QWidget ignores presses by default, which would pass them on to the parent. Accepting makes
    // the row the owner of the whole click.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the row, so pressing, dragging off and letting go
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            EngineTermsPopover::showBelow(m_model, m_engine, this);
    }

private:
    app::AppModel& m_model;
    // A copy, because the list the row is built from is local to rebuildRows.
    storage::ModelManifest m_engine;
};

// Returns the scroll area and hands back the page's layout through the reference, so the caller
// has both the widget to place and the layout to fill. The page itself is reached as
// layout->parentWidget(). Being resizable, it follows the width of the viewport and scrolls only
// when its content is too tall.
QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout*& layout)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new FilledPanel(ThemeColor::panel, scroll);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    // The layout is already installed at this point; QScrollArea needs that, or the page would not
    // show.
    scroll->setWidget(page);
    return scroll;
}

} // namespace

LicencesPane::LicencesPane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_search(search)
    , m_watch(new EngineWatch(model, this))
{
    setObjectName(QStringLiteral("pane-licence"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* layout = nullptr;
    outer->addWidget(scrollingPage(this, layout));
    QWidget* page = layout->parentWidget();

    layout->addWidget(new SearchText(QStringLiteral("Engine licences"), search, ThemeColor::inkSecondary, 11.5,
                                     QFont::DemiBold, page));
    auto* card = new CardFrame(10, page);
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(0);
    layout->addWidget(card);

    auto* reminderCard = new CardFrame(10, page);
    const QString reminderTitle = QStringLiteral("Remind me on export when an engine restricts use");
    const QString reminderDetail = QStringLiteral("Shown in the Export sheet. It never blocks the export.");
    auto* reminderRow = new SearchableRow({reminderTitle, reminderDetail}, search, reminderCard);
    auto* reminderLayout = new QHBoxLayout(reminderRow);
    reminderLayout->setContentsMargins(12, 8, 12, 8);
    reminderLayout->addWidget(new SearchLabel(reminderTitle, reminderDetail, search, reminderRow), 1);
    m_reminder = new SwitchButton(reminderRow);
    m_reminder->setObjectName(QStringLiteral("remindOnExport"));
    m_reminder->setAccessibleName(reminderTitle);
    // The stored value is set before the connections below exist, so filling in the switch writes
    // nothing back to the settings.
    m_reminder->setOn(model.settings().remindEngineLicenseOnExport());
    connect(m_reminder, &SwitchButton::toggledByUser, this, [this](bool on) { m_model.settings().setRemindEngineLicenseOnExport(on); });
    // The way back: when the setting changes elsewhere, the switch is brought in line. The switch
    // is the context object, so the connection ends with it.
    connect(&model.settings(), &core::AppSettings::remindEngineLicenseOnExportChanged, m_reminder, [this] {
        m_reminder->setOn(m_model.settings().remindEngineLicenseOnExport());
    });
    reminderLayout->addWidget(m_reminder);
    auto* reminderBox = new QVBoxLayout(reminderCard);
    // One pixel on each side keeps the row, and with it the search tint, off the card's edge.
    reminderBox->setContentsMargins(1, 1, 1, 1);
    reminderBox->addWidget(reminderRow);
    layout->addWidget(reminderCard);

    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    auto* territories = new LinkText(QStringLiteral("Licence Territories\u2026"), 11.5, ThemeColor::accent, page);
    territories->setObjectName(QStringLiteral("territoriesLink"));
    connect(territories, &QAbstractButton::clicked, this, &LicencesPane::showTerritories);
    links->addWidget(territories);
    auto* attribution = new LinkText(QStringLiteral("Third-Party Licences\u2026"), 11.5, ThemeColor::accent, page);
    connect(attribution, &QAbstractButton::clicked, this, &LicencesPane::showAttribution);
    links->addWidget(attribution);
    links->addStretch(1);
    layout->addLayout(links);
    layout->addStretch(1);

    connect(m_watch, &EngineWatch::changed, this, &LicencesPane::rebuildRows);
    // The first fill; from here on the watch's signal calls it.
    rebuildRows();
}

// Compares ids in order, so an added, removed or moved engine rebuilds every row, while a signal
// that leaves the list as it was keeps the rows and does no work. With no engines at the first
// call, the empty lists are equal and the card stays empty.
void LicencesPane::rebuildRows()
{
    const QList<storage::ModelManifest> engines = listedEngines(m_model);
    QStringList ids;
    for (const auto& engine : engines)
        ids << engine.id;
    if (ids == m_listed)
        return;
    m_listed = ids;
    // takeAt only detaches the layout item. The widget belongs to the card and the item to nobody,
    // so both are deleted here.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const storage::ModelManifest& engine : engines)
        m_rows->addWidget(new EngineLicenceRow(m_model, engine, m_search, m_rows->parentWidget()));
    // Widgets created under a parent that is already on screen start out hidden, so rows added by
    // a later rebuild are shown explicitly.
    showAll(m_rows);
}

// The view is made without a parent because the sheet adopts it. open() returns at once, so the
// sheet must live on the heap; deleting it on close keeps closed sheets from piling up as children
// of the pane.
void LicencesPane::showTerritories()
{
    auto* sheet = new SettingsDetailSheet(QStringLiteral("Licence territories"), makeLicenceTerritoriesView(m_model, nullptr), this);
    sheet->setObjectName(QStringLiteral("territoriesSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void LicencesPane::showAttribution()
{
    auto* sheet = new SettingsDetailSheet(QStringLiteral("Licenses & attribution"), makeLicensesView(nullptr), this);
    sheet->setObjectName(QStringLiteral("attributionSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Lays out one checkbox per family, each tied to the family's raw name in the set of confirmed
// territories. The model is captured by reference in the handlers, so it has to outlive the view.
QWidget* makeLicenceTerritoriesView(app::AppModel& model, QWidget* parent)
{
    auto* view = new FilledPanel(ThemeColor::panel, parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    for (core::LicenseTerritory::Family family : core::LicenseTerritory::kAllFamilies) {
        const QString raw = core::LicenseTerritory::toRaw(family);
        auto* row = new QHBoxLayout;
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        words->addWidget(
            new ThemedLabel(QStringLiteral("I am not in ") + core::LicenseTerritory::excludedPlacesShort(family),
                            pixelFont(12.5), ThemeColor::ink, view));
        words->addWidget(new ThemedLabel(core::LicenseTerritory::licenseName(family), pixelFont(10.5),
                                         ThemeColor::inkSecondary, view));
        row->addLayout(words, 1);
        auto* toggle = new QCheckBox(view);
        toggle->setObjectName(QStringLiteral("territory-") + raw);
        // Set before the handlers are connected, so building the view does not store anything.
        toggle->setChecked(model.settings().territoriesConfirmedOutside().contains(raw));
        // The set is read afresh on each toggle and written back whole, so the other families'
        // answers survive: with A stored, ticking B writes A and B, and unticking A then leaves B.
        QObject::connect(toggle, &QCheckBox::toggled, view, [&model, raw](bool on) {
            auto answers = model.settings().territoriesConfirmedOutside();
            if (on)
                answers.insert(raw);
            else
                answers.remove(raw);
            model.settings().setTerritoriesConfirmedOutside(answers);
        });
        // Keeps the box in step with changes made elsewhere. It cannot loop with the handler
        // above, because a checkbox emits toggled only when its state really changes.
        QObject::connect(&model.settings(), &core::AppSettings::territoriesConfirmedOutsideChanged, toggle, [&model, raw, toggle] {
            toggle->setChecked(model.settings().territoriesConfirmedOutside().contains(raw));
        });
        row->addWidget(toggle);
        layout->addLayout(row);
    }
    auto* note
        = new ThemedLabel(QStringLiteral("A few engines come under licences that do not permit use in certain places, "
                                         "and the limit covers what you generate with them. Turning one of these off "
                                         "makes those engines unavailable. This is your answer, not a location check."),
                          pixelFont(11), ThemeColor::inkSecondary, view);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    return view;
}

} // namespace sculptory::ui::settings

#include "moc_LicencesPane.cpp"
