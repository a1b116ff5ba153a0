#pragma once

#include "generation/QueuedRequest.h"

#include <QImage>

#include <functional>
#include <memory>

namespace sculptory::generation {

// An open hand edit of one image's cutout, as the generator sees it: it shows the edit in a
// view mode and gives back the edited result. The brush, selection and undo live in the
// session type that implements this, CutoutReviewSession, which the editor's views drive.
class CutoutEdit {
public:
    enum class ViewMode { overlay, cutout, original };

    virtual ~CutoutEdit() = default;

    virtual ViewMode viewMode() const = 0;
    virtual void setViewMode(ViewMode mode) = 0;
    // The current result: the photo with the removed parts transparent.
    virtual SharedImage preview() const = 0;

    // Makes an edit of `original` whose mask starts from the alpha of `current` when given,
    // else of `cutout` (both at most 2048 pixels on the longer side, the mask at the size of
    // `original`); null when no mask can be made from them.
    using Factory = std::function<std::shared_ptr<CutoutEdit>(const QImage& original, const QImage& cutout,
                                                              const QImage* current)>;

    // The application's edit: a CutoutReviewSession over the images (the automatic mask
    // from `cutout`, the edit starting from `current` when given). Starts in the cutout view.
    static std::shared_ptr<CutoutEdit> basic(const QImage& original, const QImage& cutout, const QImage* current);
};

} // namespace sculptory::generation
