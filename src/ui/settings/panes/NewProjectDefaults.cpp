/*
 * Adds an engine picker and a quality picker to a section owned by the caller and binds them to
 * AppSettings. Choices are written to the preferences, and the preferences' change signals update
 * the pickers, so two instances on different pages stay in step without knowing each other. The
 * quality entries are fixed, while the engine entries are rebuilt whenever the engines, the
 * automatic flag or the selected id change.
 */
#include "ui/settings/panes/NewProjectDefaults.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/GenerationEnums.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/settings/panes/EngineReadiness.h"
#include "ui/settings/panes/FormKit.h"

#include <QVBoxLayout>

namespace sculptory::ui::settings {

// With A and B ready, selecting B gives A, B; selecting C, which is not ready but has a row, gives
// A, B, C; selecting an id without a row gives just A, B.
QList<EngineEntry> engineEntries(const QList<storage::ModelManifest>& ready, const QString& selectedID,
                                 const std::optional<storage::ModelManifest>& selectedRow)
{
    QList<EngineEntry> entries;
    bool selectedListed = false;
    for (const storage::ModelManifest& row : ready) {
        entries.append({shortName(row.name), row.id});
        selectedListed = selectedListed || row.id == selectedID;
    }
    // Without this entry a selected engine that is not ready would leave the picker with nothing
    // to match its value.
    if (!selectedListed && selectedRow)
        entries.append({shortName(selectedRow->name), selectedRow->id});
    return entries;
}

QString engineValue(bool autoEngine, const QString& selectedID)
{
    return autoEngine ? QString::fromLatin1(kAutoEngineTag) : selectedID;
}

// The parent owns this object and is also the parent widget of both rows. The handlers hold the
// settings by reference, so the model has to outlive this object.
NewProjectDefaults::NewProjectDefaults(app::AppModel& model, SearchQuery* search, QVBoxLayout* section, QWidget* parent)
    : QObject(parent)
    , m_model(model)
{
    core::AppSettings& settings = model.settings();

    auto* engineRow = new FormRow({QStringLiteral("Engine"), QStringLiteral("Default engine"), QStringLiteral("Auto engine")},
                                  search, parent);
    engineRow->setObjectName(QStringLiteral("row-engine"));
    engineRow->setLabel(rowLabel(QStringLiteral("Engine"), {}, search, engineRow));
    m_engine = new PopupPicker(engineRow);
    m_engine->setObjectName(QStringLiteral("enginePicker"));
    engineRow->addControl(m_engine);
    addRow(section, engineRow);

    auto* qualityRow = new FormRow({QStringLiteral("Quality"), QStringLiteral("Preset")}, search, parent);
    qualityRow->setObjectName(QStringLiteral("row-quality"));
    qualityRow->setLabel(rowLabel(QStringLiteral("Quality"), {}, search, qualityRow));
    m_quality = new PopupPicker(qualityRow);
    m_quality->setObjectName(QStringLiteral("qualityPicker"));
    m_quality->addEntry(QStringLiteral("Fast"), QStringLiteral("fast"));
    m_quality->addEntry(QStringLiteral("Balanced"), QStringLiteral("balanced"));
    m_quality->addEntry(QStringLiteral("High"), QStringLiteral("quality"));
    qualityRow->addControl(m_quality);
    addRow(section, qualityRow);

    // Auto is a flag of its own, not an engine id. Choosing it leaves the stored id alone, so that
    // engine still gets its entry in the list while Auto is selected.
    connect(m_engine, &PopupPicker::chosen, this, [&settings](const QString& tag) {
        if (tag == QLatin1String(kAutoEngineTag)) {
            settings.setAutoEngine(true);
            return;
        }
        // The flag has to be cleared as well as the id stored, because engineValue() ignores the
        // id while the flag is set.
        settings.setAutoEngine(false);
        settings.setSelectedGeneratorID(tag);
    });
    connect(m_quality, &PopupPicker::chosen, this,
            [&settings](const QString& tag) { settings.setDefaultPresetRaw(tag); });

    // One lambda serves both the first fill and later changes.
    const auto showQuality = [this, &settings] { m_quality->select(core::toRaw(settings.defaultPreset())); };
    connect(&settings, &core::AppSettings::defaultPresetRawChanged, this, showQuality);
    auto* watch = new EngineWatch(model, this);
    connect(watch, &EngineWatch::changed, this, &NewProjectDefaults::rebuildEngines);
    connect(&settings, &core::AppSettings::autoEngineChanged, this, &NewProjectDefaults::rebuildEngines);
    connect(&settings, &core::AppSettings::selectedGeneratorIDChanged, this, &NewProjectDefaults::rebuildEngines);
    showQuality();
    rebuildEngines();
}

// Starts from an empty list each time, so entries of engines that are no longer ready disappear.
void NewProjectDefaults::rebuildEngines()
{
    const core::AppSettings& settings = m_model.settings();
    const QList<storage::ModelManifest> ready = readyGenerators(m_model);
    const QList<EngineEntry> entries =
        engineEntries(ready, settings.selectedGeneratorID(), row(m_model, settings.selectedGeneratorID()));
    // Holds back the picker's signals until the function returns, so that clearing, filling and
    // selecting cannot come back through the chosen handler and overwrite the preferences.
    const QSignalBlocker quiet(m_engine);
    m_engine->clear();
    m_engine->addEntry(QStringLiteral("Auto"), QString::fromLatin1(kAutoEngineTag));
    m_engine->addDivider();
    for (const EngineEntry& entry : entries)
        m_engine->addEntry(entry.text, entry.tag);
    // Comes last because the entry to select must already be in the list.
    m_engine->select(engineValue(settings.autoEngine(), settings.selectedGeneratorID()));
}

} // namespace sculptory::ui::settings

#include "moc_NewProjectDefaults.cpp"
