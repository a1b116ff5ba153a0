#pragma once

namespace sculptory::thumbnails {

// The side in pixels of the square picture drawn for a request: the larger of the asked
// width and height times the display scale, held to 32…1024 pixels. A request of no size
// still gets the smallest picture.
double maximumPixels(double width, double height, double scale);

} // namespace sculptory::thumbnails
