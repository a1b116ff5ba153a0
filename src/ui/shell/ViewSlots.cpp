/*
 * Holds the single ViewSlots object, created empty on the first call and shared by reference.
 */
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

ViewSlots& viewSlots()
{
    static ViewSlots instance;
    return instance;
}

} // namespace sculptory::ui
