#include "ui/utility/UtilityViews.h"

namespace sculptory::ui {

void installActivityViews()
{
}

} // namespace sculptory::ui
