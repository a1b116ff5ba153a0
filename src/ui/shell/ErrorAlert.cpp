/*
 * Turns an application error into a warning box whose follow-up buttons run the callbacks passed
 * in. The workspace settings are read from the model once, while the box is built, so a later
 * click uses the paths of that moment and does not touch the model. The function returns with the
 * box still open.
 */
#include "ui/shell/ErrorAlert.h"

#include "app/AppModel.h"
#include "app/system/FileReveal.h"
#include "core/WorkspaceConfig.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/theme/LiteralText.h"

#include <QDBusConnection>
#include <QMessageBox>
#include <QPushButton>

namespace sculptory::ui {

void revealInFileManager(const QString& path)
{
    // Created on the first call and kept for the rest of the process, so later calls share it.
    static auto* reveal = new app::DesktopFileReveal(QDBusConnection::sessionBus());
    reveal->reveal(QStringList{path});
}

QMessageBox* showAppError(QWidget* parent, const core::AppError& error, const app::AppModel* model,
                          ErrorAlertActions actions)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("appErrorAlert"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(error.title());
    box->setText(error.title());
    box->setInformativeText(error.explanation() + QStringLiteral("\n\n") + error.suggestedFix());

    // Stays empty without a model, and the two reveal follow-ups then do nothing when clicked.
    std::optional<core::WorkspaceConfig> config;
    if (model)
        config = model->workspace().config();
    for (const auto followUp : error.followUps()) {
        QPushButton* button = box->addButton(literalText(core::label(followUp)), QMessageBox::ActionRole);
        // Captured by copy, because the click comes after this function has returned. The box as
        // context ends the connection along with it.
        QObject::connect(button, &QPushButton::clicked, box, [followUp, actions, config] {
            switch (followUp) {
            case core::AppError::FollowUp::openLogs:
                // Calling an empty std::function throws, so an action that was not set is skipped.
                if (actions.openLogs)
                    actions.openLogs();
                break;
            case core::AppError::FollowUp::revealWorkspace:
                if (config && actions.reveal)
                    actions.reveal(config->workspacePath);
                break;
            case core::AppError::FollowUp::revealOutputs:
                if (config && actions.reveal)
                    actions.reveal(config->outputsPath);
                break;
            case core::AppError::FollowUp::openSettings:
                if (actions.openSettings)
                    actions.openSettings();
                break;
            }
        });
    }
    // OK is the only button with the reject role, so Escape presses it too, and as the default it
    // takes Enter instead of a follow-up.
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
    box->open();
    return box;
}

} // namespace sculptory::ui
