/*
 * Fills the shell's result screen slot with a factory that builds a ResultView with default
 * services.
 */
#include "ui/result/ResultView.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installResultViews()
{
    viewSlots().resultScreen = [](app::AppModel& model, const core::GenerationJob& job, QWidget* parent) -> QWidget* {
        return new ResultView(model, job, {}, parent);
    };
}

} // namespace sculptory::ui
