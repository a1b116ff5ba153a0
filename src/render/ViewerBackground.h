#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::render {

// The colour behind the model and of the shadow-catching floor.
enum class ViewerBackground { automatic, white, light, grey, dark, black };

inline constexpr std::array kAllViewerBackgrounds{
    ViewerBackground::automatic, ViewerBackground::white, ViewerBackground::light,
    ViewerBackground::grey,      ViewerBackground::dark,  ViewerBackground::black,
};

QString toRaw(ViewerBackground background); // "auto", "white", ...
std::optional<ViewerBackground> viewerBackgroundFromRaw(QStringView raw);

// An opaque grey by white level, or nothing for `automatic` (the viewport then picks a
// colour by the appearance).
std::optional<QColor> color(ViewerBackground background);

} // namespace sculptory::render
