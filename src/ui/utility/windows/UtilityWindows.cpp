#include "ui/utility/UtilityViews.h"

namespace sculptory::ui {

void installUtilityWindows()
{
}

} // namespace sculptory::ui
