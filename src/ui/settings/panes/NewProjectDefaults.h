#pragma once

// The "Engine" and "Quality" rows a new project starts with, shown by the General pane and
// the Generation pane; both bind the same preferences.

#include "storage/ModelManifest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class PopupPicker;
class SearchQuery;

inline constexpr const char* kAutoEngineTag = "__auto__";

struct EngineEntry {
    QString text;
    QString tag;
    friend bool operator==(const EngineEntry&, const EngineEntry&) = default;
};

// The engine entries under "Auto" and its divider: the ready engines in catalogue order, then
// the selected engine when it is not among them and the catalogue knows it.
QList<EngineEntry> engineEntries(const QList<storage::ModelManifest>& ready, const QString& selectedID,
                                 const std::optional<storage::ModelManifest>& selectedRow);
// The picker's value: Auto while automatic, else the selected id.
QString engineValue(bool autoEngine, const QString& selectedID);

// Adds the two rows to `section` and keeps them in step with the preferences and the
// engines' availability.
class NewProjectDefaults : public QObject {
    Q_OBJECT
public:
    NewProjectDefaults(app::AppModel& model, SearchQuery* search, QVBoxLayout* section, QWidget* parent);
    PopupPicker* enginePicker() const { return m_engine; }
    PopupPicker* qualityPicker() const { return m_quality; }

private:
    void rebuildEngines();

    app::AppModel& m_model;
    PopupPicker* m_engine;
    PopupPicker* m_quality;
};

} // namespace sculptory::ui::settings
