#pragma once

#include "core/GenerationJob.h"
#include "ui/shell/AmbientMood.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QImage;
class QRectF;
class QUrl;
class QWidget;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::core {
class AppError;
}
namespace sculptory::exporting {
class ExportManager;
}
namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui {

class ExportSectionHost;

// What the failure stage shows and offers; the editor builds it from the routing rules.
struct FailureStageContent {
    std::optional<core::GenerationJob> job;
    bool failed = true;
    QString message;
    std::function<void()> edit;     // empty: not offered
    std::function<void()> retry;    // empty: not offered
    std::function<void()> fallback; // empty: not offered
};

// What the setup page hands its generate card.
struct GenerateCardHost {
    // Free memory in whole GB, as the page last measured it.
    std::function<int()> availableGB;
    // The user picked an engine in the card's picker.
    std::function<void(const storage::ModelManifest& engine)> chooseEngine;
    // An engine option, the texture switch or a reset changed the option values.
    std::function<void()> optionChanged;
    // The page's own row for the advanced section's Output group; none when it has none.
    std::function<QWidget*(QWidget* parent)> highDetail;
};

// The generate card, and what the page calls after each new measure of free memory (the
// card redraws when the figure it shows has changed).
struct GenerateCardView {
    QWidget* widget = nullptr;
    std::function<void()> memoryMeasured;
};

// The crop editor the setup page shows while the photo is cropped, and how the page shows
// it `image` with the crop rectangle `rect` (unit coordinates of the image) and the 1:1 lock.
struct CropEditorView {
    QWidget* widget = nullptr;
    std::function<void(const QImage& image, const QRectF& rect, bool square)> show;
};

// The areas under src/ui/ are built apart from the window frame and from each other. Each
// area hands the frame (and the other areas) its views through these factories; an area's
// installer fills in its own fields at start (see installAllViews). A field left empty means
// the area has not landed: whoever hosts that view shows a plain placeholder instead.
// Every factory returns a new widget owned by `parent` (or a top-level window, where noted).
struct ViewSlots {
    using Page = std::function<QWidget*(app::AppModel& model, QWidget* parent)>;

    // Project window: the detail column shows the library or the editor.
    Page library;
    Page editor;
    // The moving backdrop the editor lays behind its stages, in `mood` (the editor makes a new
    // one when the mood changes).
    std::function<QWidget*(AmbientMood mood, QWidget* parent)> ambientBackdrop;
    // Editor stages (the editor routes between them and recreates one when the route changes).
    Page emptyDrop;
    Page setupPage;
    // The open panel for a new project's photos or video, window-modal over `window`; the
    // chosen files go to the composer.
    std::function<QDialog*(app::AppModel& model, QWidget* window)> choosePhotos;
    // The setup page's card that picks engine and quality.
    std::function<GenerateCardView(app::AppModel& model, GenerateCardHost host, QWidget* parent)> generateCard;
    // The setup page's cutout editing of the main photo (in place of the plain canvas).
    Page cutoutCanvas;
    // The setup page's crop editor (in place of the plain canvas); `changed` hears the new
    // rectangle at every step of a drag.
    std::function<CropEditorView(std::function<void(const QRectF& rect)> changed, QWidget* parent)> cropEditor;
    // Applies the automatic engine choice for `photoCount` photos (does nothing while the
    // choice is not automatic); the setup page calls it whenever what it shows changes.
    std::function<void(app::AppModel& model, int photoCount)> applyAutoEngine;
    Page progressStage;
    std::function<QWidget*(app::AppModel& model, const FailureStageContent& content, QWidget* parent)> failureStage;
    std::function<QWidget*(app::AppModel& model, const core::GenerationJob& job, QWidget* parent)> resultScreen;
    // The log console under the detail column while it is shown.
    Page logConsole;
    // The toolbar's activity button (it opens the Activity window through `showActivityWindow`).
    Page activityButton;
    // Floats the last export's preview chip over `over` (the root view) while an export is
    // recorded.
    std::function<void(app::AppModel& model, QWidget* over)> exportChip;
    // What the status bar's load chip shows in its popover: the memory and processor charts.
    Page resourceGraphs;

    // Top-level windows, created once and shown again on each request (parent is null).
    // The Activity window is a utility window of the main window, which is its parent.
    Page activityWindow;
    Page settingsWindow;
    Page aboutWindow;
    Page whatsNewWindow;
    // The start-up What's New sheet on `window` with the notes of the releases after
    // `lastSeen` (all of them when it is empty), or null when there are none. Continue
    // accepts the dialog; closing it any other way rejects it.
    std::function<QDialog*(app::AppModel& model, const QString& lastSeen, QWidget* window)> whatsNewSheet;
    // An in-app browser sheet on `window` showing `url` under `title` (only http and https),
    // or null where no web view can start in this process: the caller then hands the link to
    // the desktop's browser.
    std::function<QDialog*(app::AppModel& model, const QString& title, const QUrl& url, QWidget* window)> browserSheet;
    // The walkthrough, shown by the root view until it is complete.
    Page walkthrough;
    // The export sheet, a window-modal dialog on `window` for the model's export request.
    std::function<QDialog*(app::AppModel& model, QWidget* window)> exportSheet;
    // The turntable video sheet of one job, a window-modal dialog on `window` that writes with
    // `exporter`; an export's failure goes to `onError`, which may outlive the sheet.
    std::function<QDialog*(app::AppModel& model, const core::GenerationJob& job, exporting::ExportManager& exporter,
                           std::function<void(const core::AppError&)> onError, QWidget* window)>
        videoExportSheet;
    // The export sheet's Image and Video sections; `host` outlives the section.
    using ExportSection = std::function<QWidget*(app::AppModel& model, ExportSectionHost& host, QWidget* parent)>;
    ExportSection imageExportSection;
    ExportSection videoExportSection;

    // What the frame offers the areas (filled in by the main window).
    std::function<void()> showActivityWindow;
    std::function<void()> showSettingsWindow;
};

// The process-wide slots.
ViewSlots& viewSlots();

// Fills every slot from the areas linked into the program (generated at configure time from
// each area's installer). Calling it twice is harmless.
void installAllViews();

} // namespace sculptory::ui
