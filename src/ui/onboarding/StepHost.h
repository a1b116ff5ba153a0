#pragma once

// What the walkthrough's steps read and ask of the walkthrough: the model, the view state the
// steps share and the actions behind their buttons. The walkthrough (OnboardingView) implements
// it; the steps know nothing else of the view that shows them.

#include "storage/ModelManifest.h"
#include "ui/onboarding/OnboardingRules.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::onboarding {

class StepHost {
public:
    virtual app::AppModel& model() const = 0;

    // View state the steps share.
    virtual const MachineFacts& machine() const = 0;
    virtual const QList<VolumeInfo>& volumes() const = 0;
    virtual const std::optional<QString>& pickedParent() const = 0;
    virtual void setPickedParent(const std::optional<QString>& folder, bool resetAcceptInternal) = 0;
    virtual bool acceptInternal() const = 0;
    virtual void setAcceptInternal(bool accept) = 0;
    virtual bool changingWorkspace() const = 0;
    virtual void setChangingWorkspace(bool changing) = 0;
    virtual bool showUnrunnable() const = 0;
    virtual void setShowUnrunnable(bool show) = 0;

    // Creates and adopts the workspace folder; errors show in the walkthrough's alert.
    virtual void adopt(const QString& folder) = 0;

    // The engines step: the engines offered in their order, a click on a row, its Add
    // button, and Try again after a failed install.
    virtual QList<storage::ModelManifest> offeredEngines() const = 0;
    virtual void choose(const storage::ModelManifest& row) = 0;
    virtual void add(const storage::ModelManifest& row) = 0;
    virtual void tryAgain() = 0;

    // The parent of the dialogs a step opens: the walkthrough, which outlives the step's
    // widgets (they are built again whenever the model changes).
    virtual QWidget* dialogParent() = 0;

protected:
    ~StepHost() = default;
};

} // namespace sculptory::ui::onboarding
