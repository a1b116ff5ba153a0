/*
 * Fills the shared table from viewSlots() with functions that make the utility windows. A call
 * makes a new widget under the parent it is given, and nothing here keeps a pointer to it. The two
 * sheet functions return null when there is nothing to show or no web view can start, so their
 * callers have to check the result.
 */
#include "ui/utility/UtilityViews.h"

#include "app/AppModel.h"
#include "generation/GenerationCoordinator.h"
#include "ui/shell/ViewSlots.h"
#include "ui/utility/windows/AboutWindow.h"
#include "ui/utility/windows/InAppBrowserSheet.h"
#include "ui/utility/windows/LogConsoleView.h"
#include "ui/utility/windows/WebViewSupport.h"
#include "ui/utility/windows/WhatsNewSheet.h"

#include <QPushButton>

namespace sculptory::ui {

void installUtilityWindows()
{
    ViewSlots& views = viewSlots();
    views.aboutWindow = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new windows::AboutWindow(model, parent);
    };
    // The window of the Help menu: every release's notes, newest first.
    views.whatsNewWindow = [](app::AppModel&, QWidget* parent) -> QWidget* {
        auto* sheet = new windows::WhatsNewSheet(windows::ReleaseNotes::all(), nullptr, parent);
        // The sheet's constructor makes it window-modal; this undoes that before the window is
        // shown.
        sheet->setWindowModality(Qt::NonModal);
        // With a null callback, the sheet's own click handler does nothing, so closing is wired
        // here. The button is found by the object name that the sheet's constructor sets; the two
        // strings must stay equal.
        QObject::connect(sheet->findChild<QPushButton*>(QStringLiteral("continue")), &QPushButton::clicked, sheet,
                         &QWidget::close);
        return sheet;
    };
    views.whatsNewSheet = [](app::AppModel&, const QString& lastSeen, QWidget* window) -> QDialog* {
        const QList<windows::ReleaseNote> notes = windows::ReleaseNotes::notes(lastSeen);
        if (notes.isEmpty())
            return nullptr;
        auto* sheet = new windows::WhatsNewSheet(notes, nullptr, window);
        QObject::connect(sheet->findChild<QPushButton*>(QStringLiteral("continue")), &QPushButton::clicked, sheet,
                         &QDialog::accept);
        return sheet;
    };
    views.browserSheet = [](app::AppModel&, const QString& title, const QUrl& url, QWidget* window) -> QDialog* {
        if (!windows::WebViewSupport::available())
            return nullptr;
        return new windows::InAppBrowserSheet(title, url, window);
    };
    views.logConsole = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        // The callback holds the model by reference, so the model must outlive the view.
        return new windows::LogConsoleView(model.coordinator(), [&model] { model.setShowLogConsole(false); }, parent);
    };
}

} // namespace sculptory::ui
