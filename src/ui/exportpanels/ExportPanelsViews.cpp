/*
 * Fills two slots of the shared view registry with factories for the image and video export pages,
 * so a caller can create either page through its slot alone.
 */
#include "ui/exportpanels/ImageExportSection.h"
#include "ui/exportpanels/VideoExportSection.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installExportPanelsViews()
{
    viewSlots().imageExportSection = [](app::AppModel& model, ExportSectionHost& host, QWidget* parent) -> QWidget* {
        return new ImageExportSection(model, host, parent);
    };
    viewSlots().videoExportSection = [](app::AppModel& model, ExportSectionHost& host, QWidget* parent) -> QWidget* {
        return new VideoExportSection(model, host, parent);
    };
}

} // namespace sculptory::ui
