/*
 * Searches the model's direct children before creating a manager, so the parent-child link is the
 * only record of it and the model's destruction also deletes it.
 */
#include "ui/exportpanels/SharedExporter.h"

#include "app/AppModel.h"
#include "export/ExportManager.h"
#include "export/FileDialogExportChooser.h"

namespace sculptory::ui {

exporting::ExportManager& sharedExporter(app::AppModel& model)
{
    if (auto* existing = model.findChild<exporting::ExportManager*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* manager = new exporting::ExportManager(&model);
    manager->setChooser(std::make_shared<exporting::FileDialogExportChooser>());
    return *manager;
}

} // namespace sculptory::ui
