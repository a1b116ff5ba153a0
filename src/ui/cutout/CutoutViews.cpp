/*
 * Registers the cutout editor page and the crop canvas as factories in the shell's view slots, so
 * code that goes through the slots needs neither class's header.
 */
#include "ui/cutout/CropCanvasView.h"
#include "ui/cutout/CutoutEditorPage.h"
#include "ui/shell/ViewSlots.h"

#include <QPointer>

namespace sculptory::ui {

void installCutoutViews()
{
    viewSlots().cutoutCanvas = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new cutout::CutoutEditorPage(model, parent);
    };
    viewSlots().cropEditor = [](std::function<void(const QRectF&)> changed, QWidget* parent) -> CropEditorView {
        auto* canvas = new cutout::CropCanvasView(parent);
        QObject::connect(canvas, &cutout::CropCanvasView::cropRectChanged, canvas, std::move(changed));
        // The returned setter may be kept longer than the canvas lives, since the parent can
        // delete the canvas; the QPointer then reads null and the call does nothing.
        return {canvas, [canvas = QPointer<cutout::CropCanvasView>(canvas)](const QImage& image, const QRectF& rect,
                                                                             bool square) {
                    if (!canvas)
                        return;
                    canvas->setImage(image);
                    canvas->setSquareAspect(square);
                    canvas->setCropRect(rect);
                }};
    };
}

} // namespace sculptory::ui
