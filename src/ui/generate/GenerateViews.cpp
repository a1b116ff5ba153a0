// The generate area's views in the window's table of views.

#include "app/AppModel.h"
#include "ui/generate/AutoEngine.h"
#include "ui/generate/FailureStageView.h"
#include "ui/generate/GenerateCard.h"
#include "ui/generate/ProgressStageView.h"
#include "ui/shell/ViewSlots.h"

#include <QPointer>

namespace sculptory::ui {

// Fills the shared table with the functions that build the generate card and the run stages and
// apply the automatic engine choice. The lambdas capture nothing and receive the model with each
// call, so this can run before a model exists.
void installGenerateViews()
{
    ViewSlots& views = viewSlots();
    views.generateCard = [](app::AppModel& model, GenerateCardHost host, QWidget* parent) -> GenerateCardView {
        GenerateCard::Inputs inputs = GenerateCard::defaultInputs(model);
        // A callback the host left empty keeps its default from defaultInputs().
        if (host.availableGB)
            inputs.availableGB = std::move(host.availableGB);
        if (host.chooseEngine)
            inputs.onChooseEngine = std::move(host.chooseEngine);
        if (host.optionChanged)
            inputs.onOptionChanged = std::move(host.optionChanged);
        if (host.highDetail)
            inputs.highDetail = std::move(host.highDetail);
        inputs.openSettings = [] {
            // The slot is looked up when the settings are asked for, so it may be filled after the
            // card is built; while it is empty nothing happens.
            if (viewSlots().showSettingsWindow)
                viewSlots().showSettingsWindow();
        };
        auto* card = new GenerateCard(model, EngineCatalogue::of(model), std::move(inputs), parent);
        // The host may keep this callback longer than the card lives. The QPointer turns null when
        // the card is destroyed, and the call then does nothing.
        return {card, [card = QPointer<GenerateCard>(card)] {
                    if (card)
                        card->memoryMeasured();
                }};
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
