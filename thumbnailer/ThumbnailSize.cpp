/*
 * Picks the picture's side: 100 × 300 at scale 2 gives 600.
 */
#include "ThumbnailSize.h"

#include <algorithm>

namespace sculptory::thumbnails {

double maximumPixels(double width, double height, double scale)
{
    const double side = width > height ? width : height;
    // With 32.0 as its first argument, max returns 32 for a NaN product, since comparisons with
    // NaN are false.
    return std::min(1024.0, std::max(32.0, side * scale));
}

} // namespace sculptory::thumbnails
