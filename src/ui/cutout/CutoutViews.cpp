#include "ui/cutout/CutoutEditorPage.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installCutoutViews()
{
    viewSlots().cutoutCanvas = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new cutout::CutoutEditorPage(model, parent);
    };
}

} // namespace sculptory::ui
