#pragma once

#include <QImage>

#include <vector>

namespace sculptory::render::detail {

// The mipmap levels below `rgba` (Format_RGBA8888, straight alpha), made on the processor as
// GL's own generation makes them: each level half the one above, rounded down and at least
// one texel on each side, down to 1 × 1; each texel sampled bilinearly from the level above
// at its own centre, which is the mean of the 2 × 2 over it where the level above is of even
// size. A picture stored as sRGB (`srgb`) is filtered in linear light; alpha and data maps
// as they are.
//
// Mesa's software rasterizers make mipmaps by drawing each level with a shader they first
// compile, a tenth of a second or more per process and texture format; averaging here costs
// a millisecond for a 512 × 512 map.
std::vector<QImage> mipLevelsBelow(const QImage& rgba, bool srgb);

} // namespace sculptory::render::detail
