/*
 * Connects the abstract edit to its session class, which only this source has to include.
 */
#include "generation/CutoutEdit.h"

#include "generation/CutoutReviewSession.h"

namespace sculptory::generation {

std::shared_ptr<CutoutEdit> CutoutEdit::basic(const QImage& original, const QImage& cutout, const QImage* current)
{
    return CutoutReviewSession::make(original, cutout, current);
}

} // namespace sculptory::generation
