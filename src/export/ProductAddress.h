#pragma once

namespace sculptory::exporting {

// The product's web address as a short host name without a scheme, shown where an exported
// file or picture credits the application (PLY comment, 3MF metadata, watermark).
inline constexpr char kProductWebAddress[] = "sculptory.app";

} // namespace sculptory::exporting
