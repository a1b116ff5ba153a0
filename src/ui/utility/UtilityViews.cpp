/*
 * Runs both utility installers from one call, activity views first.
 */
#include "ui/utility/UtilityViews.h"

namespace sculptory::ui {

void installUtilityViews()
{
    installActivityViews();
    installUtilityWindows();
}

} // namespace sculptory::ui
