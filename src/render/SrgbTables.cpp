/*
 * Computes both directions of the sRGB curve in double precision and hands out one shared
 * read-only copy.
 */
#include "render/SrgbTables.h"

#include <algorithm>
#include <cmath>

namespace sculptory::render {

SrgbTables::SrgbTables()
{
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        toLinear[std::size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    // The bound is inclusive, so full light, index 65535, has its own entry and encodes to 255.
    for (int i = 0; i <= linearSteps; ++i) {
        const double c = double(i) / linearSteps;
        const double encoded = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        fromLinear[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    }
}

const SrgbTables& srgbTables()
{
    static const SrgbTables tables;
    return tables;
}

} // namespace sculptory::render
