/*
 * Translates a settings pane into its raw name, its title and its icon name, and a raw name back
 * into its pane. The three switches are independent of each other, so a new pane needs a case in
 * each of them as well as a place in kAllPanes, which the reverse lookup walks.
 */
#include "ui/settings/SettingsPane.h"

namespace sculptory::ui::settings {

QString paneRaw(Pane pane)
{
    switch (pane) {
    case Pane::general: return QStringLiteral("general");
    case Pane::generation: return QStringLiteral("generation");
    case Pane::models: return QStringLiteral("models");
    case Pane::storage: return QStringLiteral("storage");
    case Pane::performance: return QStringLiteral("performance");
    case Pane::shortcuts: return QStringLiteral("shortcuts");
    case Pane::licence: return QStringLiteral("licence");
    case Pane::backend: return QStringLiteral("backend");
    }
    return {};
}

// Tries each listed pane through paneRaw, so the two directions cannot drift apart. "licence"
// gives Pane::licence, while "Licence" gives nothing.
std::optional<Pane> paneFromRaw(QStringView raw)
{
    for (Pane pane : kAllPanes) {
        if (paneRaw(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

// Display text only, which may differ from the raw name: models reads "Engines" and backend
// "Advanced". The search also matches these titles.
QString paneTitle(Pane pane)
{
    switch (pane) {
    case Pane::general: return QStringLiteral("General");
    case Pane::generation: return QStringLiteral("Generation");
    case Pane::models: return QStringLiteral("Engines");
    case Pane::storage: return QStringLiteral("Storage");
    case Pane::performance: return QStringLiteral("Performance");
    case Pane::shortcuts: return QStringLiteral("Shortcuts");
    case Pane::licence: return QStringLiteral("Licences");
    case Pane::backend: return QStringLiteral("Advanced");
    }
    return {};
}

QString paneIcon(Pane pane)
{
    switch (pane) {
    case Pane::general: return QStringLiteral("gearshape");
    case Pane::generation: return QStringLiteral("cube");
    case Pane::models: return QStringLiteral("cpu");
    case Pane::storage: return QStringLiteral("externaldrive");
    case Pane::performance: return QStringLiteral("speedometer");
    case Pane::shortcuts: return QStringLiteral("keyboard");
    case Pane::licence: return QStringLiteral("rosette");
    case Pane::backend: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    return {};
}

} // namespace sculptory::ui::settings
