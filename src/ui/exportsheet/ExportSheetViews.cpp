/*
 * Registers the factories through which the rest of the program opens the export sheet and the
 * video export sheet. The first finds a result screen in the given window, takes over any pending
 * request and builds an ExportSheet on that screen's state, or a short notice when there is no
 * screen. Each factory returns the dialog without showing it, so that is left to the caller.
 * installExportSheetViews has to run before either slot is called.
 */
#include "ui/exportsheet/ExportSheet.h"
#include "ui/exportsheet/VideoExportSheet.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "ui/inspector/ResultState.h"
#include "ui/result/ResultView.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"
#include "ui/shell/ViewSlots.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

// The result screen in `window` that the sheet exports from: the one on screen, else any.
ResultView* resultScreenIn(QWidget* window)
{
    if (!window)
        return nullptr;
    // findChildren searches below the window and would miss the window itself, so that case is
    // tested first.
    if (auto* screen = qobject_cast<ResultView*>(window))
        return screen;
    const QList<ResultView*> screens = window->findChildren<ResultView*>();
    for (ResultView* screen : screens) {
        if (screen->isVisible() && screen->stage() == ResultView::Stage::live)
            return screen;
    }
    // No screen is both visible and live: the first one found serves, and null leads to the
    // notice.
    return screens.isEmpty() ? nullptr : screens.front();
}

// What a request made away from any finished model opens: a short word and a way out.
QDialog* nothingToExport(QWidget* window)
{
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("exportSheetEmpty"));
    dialog->setWindowTitle(QStringLiteral("Export"));
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    column->addWidget(themedLabel(QStringLiteral("Open a finished model to export it."), 12.5, ThemeColor::ink,
                                  QFont::Normal, dialog));
    auto* close = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("OK"), 12, dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
    return dialog;
}

} // namespace

void installExportSheetViews()
{
    viewSlots().exportSheet = [](app::AppModel& model, QWidget* window) -> QDialog* {
        ResultView* screen = resultScreenIn(window);
        // A request still pending is served here, so no other host opens a second sheet.
        std::optional<app::AppModel::ExportKind> kind = model.exportSheetRequest();
        // Cleared before the screen is checked, so a request that ends in the notice is used up
        // too and does not linger. The kind was copied out beforehand.
        if (kind)
            model.setExportSheetRequest(std::nullopt);
        if (!screen)
            return nothingToExport(window);
        // A requested kind wins; without one the sheet opens on the kind the result screen has
        // chosen. The job and the state come from the same screen, so the two belong together.
        return new ExportSheet(model, screen->state().job(), &screen->state(), kind.value_or(screen->exportKind()), window);
    };
    viewSlots().videoExportSheet = [](app::AppModel& model, const core::GenerationJob& job,
                                      exporting::ExportManager& exporter,
                                      std::function<void(const core::AppError&)> onError, QWidget* window) -> QDialog* {
        // The badge and watermark choices are read from the application settings each time a sheet
        // is opened; other fields keep their defaults.
        exporting::VideoExportSettings settings;
        settings.watermark = model.settings().watermarkExports();
        settings.sourceBadge = model.settings().sourceBadgeExports();
        return new VideoExportSheet(job, exporter, settings, std::move(onError), window);
    };
}

} // namespace sculptory::ui
