#pragma once

// The four steps of the walkthrough, each built afresh from the model and the walkthrough's
// state whenever either changes.

class QWidget;

namespace sculptory::ui::onboarding {

class OnboardingView;

QWidget* makeWelcomeStep(OnboardingView& view, QWidget* parent);
QWidget* makeWorkspaceStep(OnboardingView& view, QWidget* parent);
QWidget* makeEnginesStep(OnboardingView& view, QWidget* parent);
QWidget* makeReadyStep(OnboardingView& view, QWidget* parent);

} // namespace sculptory::ui::onboarding
