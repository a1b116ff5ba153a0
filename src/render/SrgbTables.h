#pragma once

#include <array>
#include <cstdint>

namespace sculptory::render {

// The sRGB transfer curve as look-up tables, for averaging 8-bit sRGB pictures in linear
// light (mipmaps, halved drawings) as a graphics card's filtering and resolves do.
struct SrgbTables {
    // Linear light in 16 bits: fine enough that the encoding back to 8-bit sRGB rounds as the
    // exact curve would, even in the darkest steps.
    static constexpr int linearSteps = 65535;

    std::array<float, 256> toLinear{};
    std::array<std::uint8_t, linearSteps + 1> fromLinear{};

    SrgbTables();
};

// Made once, on first use.
const SrgbTables& srgbTables();

} // namespace sculptory::render
