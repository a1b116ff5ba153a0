/*
 * Builds a settings page whose five controls are each bound both ways to a preference in
 * AppSettings. A user's choice goes from the control's signal straight to the matching setter; the
 * setting's change signal then runs refresh(), which writes the stored values back into the
 * controls. The page therefore follows changes made elsewhere too, and holds no copy of a setting.
 * The engine and quality rows are handed to NewProjectDefaults, which keeps them current by
 * itself, so refresh() leaves them out.
 */
#include "ui/settings/panes/GenerationPane.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/PreferenceEnums.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/NewProjectDefaults.h"

#include <QVBoxLayout>

namespace sculptory::ui::settings {

namespace {

// Returns a switch with no state and no connection: the caller connects it to a setter, and
// refresh() gives it its value. The object names derive from the name, so "livePreview" yields
// "row-livePreview" for the row and "livePreviewSwitch" for the switch.
SwitchButton* addSwitchRow(QVBoxLayout* section, const QString& name, const QString& title, const QString& detail,
                           QStringList keywords, SearchQuery* search, QWidget* page)
{
    // The keywords go into the row's texts but not into its label. The background row, for
    // example, carries "Cutout" as its third text though the label shows just the title and the
    // detail.
    QStringList texts{title};
    // An empty detail is left out, so the row gets no blank text.
    if (!detail.isEmpty())
        texts << detail;
    texts << keywords;
    auto* row = new FormRow(texts, search, page);
    row->setObjectName(QStringLiteral("row-") + name);
    row->setLabel(rowLabel(title, detail, search, row));
    auto* toggle = new SwitchButton(row);
    toggle->setObjectName(name + QStringLiteral("Switch"));
    row->addControl(toggle);
    addRow(section, row);
    return toggle;
}

// Each entry pairs the text shown with the tag that stands for it in the preferences. The tag is
// what the picker reports and what select() is given, so the wording can change without touching
// stored values.
PopupPicker* addPickerRow(QVBoxLayout* section, const QString& name, const QString& title,
                          const QList<std::pair<QString, QString>>& entries, SearchQuery* search, QWidget* page)
{
    // The option texts are added as well, so the seed row carries "Seed", "New each time" and
    // "Keep the last one".
    QStringList texts{title};
    for (const auto& entry : entries)
        texts << entry.first;
    auto* row = new FormRow(texts, search, page);
    row->setObjectName(QStringLiteral("row-") + name);
    row->setLabel(rowLabel(title, {}, search, row));
    auto* picker = new PopupPicker(row);
    picker->setObjectName(name + QStringLiteral("Picker"));
    for (const auto& [text, tag] : entries)
        picker->addEntry(text, tag);
    row->addControl(picker);
    addRow(section, row);
    return picker;
}

} // namespace

// The controls have to exist before refresh() first runs, since it uses all five pointers without
// a check.
GenerationPane::GenerationPane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("pane-generation"));
    core::AppSettings& settings = model.settings();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("generationScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    QVBoxLayout* defaults = scroll->addSection(QStringLiteral("Defaults for new projects"), search);
    // The page becomes its QObject parent and deletes it, which is why no pointer is kept here.
    new NewProjectDefaults(model, search, defaults, page);
    m_seed = addPickerRow(defaults, QStringLiteral("seed"), QStringLiteral("Seed"),
                          {{QStringLiteral("New each time"), QStringLiteral("newEachTime")},
                           {QStringLiteral("Keep the last one"), QStringLiteral("keepLast")}},
                          search, page);
    // The tag arrives in its raw string form and is stored as it is, with no conversion in
    // between.
    connect(m_seed, &PopupPicker::chosen, &settings, &core::AppSettings::setSeedDefaultRaw);

    QVBoxLayout* photos = scroll->addSection(QStringLiteral("Preparing photos"), search);
    m_background = addSwitchRow(photos, QStringLiteral("removeBackground"), QStringLiteral("Remove background automatically"),
                                QStringLiteral("Only for engines that need an isolated object"), {QStringLiteral("Cutout")},
                                search, page);
    connect(m_background, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setAutoRemoveBackground);
    m_multiDrop = addPickerRow(photos, QStringLiteral("multiDrop"), QStringLiteral("When several photos are dropped"),
                               {{QStringLiteral("Ask"), QStringLiteral("ask")},
                                {QStringLiteral("One project, several angles"), QStringLiteral("oneProject")},
                                {QStringLiteral("A project for each photo"), QStringLiteral("separateProjects")}},
                               search, page);
    connect(m_multiDrop, &PopupPicker::chosen, &settings, &core::AppSettings::setMultiDropDefaultRaw);

    QVBoxLayout* running = scroll->addSection(QStringLiteral("While generating"), search);
    m_livePreview = addSwitchRow(running, QStringLiteral("livePreview"), QStringLiteral("Show live shape preview when available"),
                                 {}, {}, search, page);
    connect(m_livePreview, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setShowLiveShapePreview);
    m_log = addSwitchRow(running, QStringLiteral("logExpanded"), QStringLiteral("Show log expanded"), {}, {}, search, page);
    connect(m_log, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setShowLogExpanded);
    scroll->finish();

    // The braced list works because the signals share one member pointer type; a signal with a
    // different signature would need its own connect. A change to one of them refreshes the whole
    // page.
    for (auto changed : {&core::AppSettings::seedDefaultRawChanged, &core::AppSettings::autoRemoveBackgroundChanged,
                         &core::AppSettings::multiDropDefaultRawChanged, &core::AppSettings::showLiveShapePreviewChanged,
                         &core::AppSettings::showLogExpandedChanged})
        connect(&settings, changed, this, &GenerationPane::refresh);
    // The signals report later changes alone, so the first values are filled in here.
    refresh();
}

void GenerationPane::refresh()
{
    const core::AppSettings& settings = m_model.settings();
    // The typed setting is turned back into its raw string, and that string must equal one of the
    // tags added above, such as "keepLast", for an entry to match. The photo picker below depends
    // on the same agreement.
    m_seed->select(core::toRaw(settings.seedDefault()));
    m_background->setOn(settings.autoRemoveBackground());
    m_multiDrop->select(core::toRaw(settings.multiDropDefault()));
    m_livePreview->setOn(settings.showLiveShapePreview());
    m_log->setOn(settings.showLogExpanded());
}

} // namespace sculptory::ui::settings

#include "moc_GenerationPane.cpp"
