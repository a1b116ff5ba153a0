#pragma once

#include "core/GenerationJob.h"

#include <QColor>
#include <QMatrix4x4>

#include <optional>
#include <vector>

class QWidget;

namespace sculptory::core {
class AppError;
}
namespace sculptory::exporting {
struct ExportLook;
}
namespace sculptory::viewer {
class ModelPreviewController;
struct VideoScrubState;
} // namespace sculptory::viewer

namespace sculptory::ui {

// What the export sheet offers the image and video sections it shows. The sheet has a live
// preview of its own; a section moves that preview's camera through `controller()` and changes
// its overlays (framing guides, background, camera-path editing, clip scrub) only through this
// host, so nothing a section does reaches the result screen's viewport behind the sheet.
// The camera-path keyframes, their selection and errors are shared with the result screen.
class ExportSectionHost {
public:
    virtual ~ExportSectionHost() = default;

    virtual const core::GenerationJob& job() const = 0;
    virtual viewer::ModelPreviewController& controller() = 0;
    // The viewer's look as the sheet was opened (lighting, material), for stills and clips.
    virtual exporting::ExportLook exportLook() const = 0;

    // The sheet's live preview, null when the sheet has none. A section whose page shows it
    // takes it into its own layout; when the section goes away it hands it back, hidden, to
    // the section's parent widget, so the sheet can place it again for the next section.
    virtual QWidget* livePreview() = 0;

    // Overlays of the sheet's live preview.
    virtual void setFramingAspect(std::optional<double> widthOverHeight) = 0;
    virtual void setPreviewBackground(std::optional<QColor> colour) = 0;
    virtual void setPathEditing(bool editing) = 0;
    virtual void setVideoScrub(const std::optional<viewer::VideoScrubState>& scrub) = 0;

    // The camera path, shared with the result screen.
    virtual std::vector<QMatrix4x4> pathKeyframes() const = 0;
    virtual void setPathKeyframes(const std::vector<QMatrix4x4>& keyframes) = 0;
    virtual std::optional<int> selectedKeypoint() const = 0;
    virtual void setSelectedKeypoint(std::optional<int> index) = 0;

    // Shows an error over the sheet (one sentence each, as everywhere).
    virtual void showError(const core::AppError& error) = 0;
    // Closes the sheet (a section's Done or a finished export that closes it).
    virtual void close() = 0;
};

} // namespace sculptory::ui
