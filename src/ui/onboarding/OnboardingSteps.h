#pragma once

// The four steps of the walkthrough, each built afresh from the model and the walkthrough's
// state whenever either changes.

class QString;
class QVBoxLayout;
class QWidget;

namespace sculptory::ui::onboarding {

class StepHost;

QWidget* makeWelcomeStep(StepHost& view, QWidget* parent);
QWidget* makeWorkspaceStep(StepHost& view, QWidget* parent);
QWidget* makeEnginesStep(StepHost& view, QWidget* parent);
QWidget* makeReadyStep(StepHost& view, QWidget* parent);

// A step's page: `step` gets a column of 16-point spacing that starts with the title and its
// wrapped lead sentence. Returns the column for the step's own content.
QVBoxLayout* stepColumn(QWidget* step, const QString& title, const QString& lead);

} // namespace sculptory::ui::onboarding
