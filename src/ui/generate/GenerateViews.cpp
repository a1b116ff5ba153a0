// The generate area's views in the window's table of views.

#include "app/AppModel.h"
#include "ui/generate/AutoEngine.h"
#include "ui/generate/FailureStageView.h"
#include "ui/generate/GenerateCard.h"
#include "ui/generate/ProgressStageView.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installGenerateViews()
{
    ViewSlots& views = viewSlots();
    views.generateCard = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        GenerateCard::Inputs inputs = GenerateCard::defaultInputs(model);
        inputs.openSettings = [] {
            if (viewSlots().showSettingsWindow)
                viewSlots().showSettingsWindow();
        };
        return new GenerateCard(model, EngineCatalogue::of(model), std::move(inputs), parent);
    };
    views.applyAutoEngine = [](app::AppModel& model, int photoCount) {
        AutoEngine::apply(model, EngineCatalogue::of(model), photoCount);
    };
    views.progressStage = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new ProgressStageView(model, parent);
    };
    views.failureStage = [](app::AppModel& model, const FailureStageContent& content, QWidget* parent) -> QWidget* {
        return new FailureStageView(model, EngineCatalogue::of(model), content, {}, parent);
    };
}

} // namespace sculptory::ui
