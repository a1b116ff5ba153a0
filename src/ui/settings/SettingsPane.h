#pragma once

#include "app/AppModel.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::ui::settings {

using Pane = app::AppModel::SettingsPane;

// The panes in sidebar order; also the tie-break order of the search's first match.
inline constexpr std::array kAllPanes{Pane::general, Pane::generation, Pane::models,      Pane::storage,
                                      Pane::performance, Pane::shortcuts, Pane::licence, Pane::backend};

QString paneRaw(Pane pane);                          // "general", "models", ...
std::optional<Pane> paneFromRaw(QStringView raw);    // exact, case-sensitive
QString paneTitle(Pane pane);                        // "General", "Engines", ..., "Advanced"
QString paneIcon(Pane pane);                         // symbol name for the icon table

} // namespace sculptory::ui::settings
