#pragma once

#include <QIcon>

namespace sculptory::ui {

// The program's own icon (data/icons/sculptory.svg, built in), drawn at the sizes windows,
// task switchers and the About window ask for. A null icon only when the built-in picture
// cannot be read, which a test rules out.
QIcon applicationIcon();

} // namespace sculptory::ui
