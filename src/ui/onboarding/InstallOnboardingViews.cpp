// Hands the root view the first-run walkthrough.

#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installOnboardingViews()
{
    viewSlots().walkthrough = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new onboarding::OnboardingView(model, parent);
    };
}

} // namespace sculptory::ui
