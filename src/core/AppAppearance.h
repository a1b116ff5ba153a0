#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::core {

// The window appearance: follow the desktop, or force light or dark.
enum class AppAppearance { automatic, light, dark };

inline constexpr std::array kAllAppAppearances{AppAppearance::automatic, AppAppearance::light,
                                               AppAppearance::dark};

// Raw values are "auto", "light" and "dark".
QString toRaw(AppAppearance appearance);
std::optional<AppAppearance> appAppearanceFromRaw(QStringView raw);

} // namespace sculptory::core
