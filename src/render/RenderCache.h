#pragma once

#include <QString>

// What the renderer keeps between runs so that a process's first frame need not repeat the
// work of the last one: linked shader programs (in the driver's own binary form, where it
// offers one) and the image-based lighting worked out from each sky picture. Every entry is
// keyed by the renderer's version, the OpenGL vendor, renderer and version strings, and the
// sources it was made from; an entry that is unreadable, damaged or made for something else
// is ignored and made again.
namespace sculptory::render::RenderCache {

// The folder of the cache: "render" in the application's cache folder unless set.
QString directory();

// Moves the cache to `folder` (an empty string restores the default). Frames drawn from then
// on read and write there.
void setDirectory(const QString& folder);

} // namespace sculptory::render::RenderCache
