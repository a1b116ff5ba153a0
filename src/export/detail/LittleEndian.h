#pragma once

#include <bit>
#include <cstdint>

// Little-endian numbers written into and read from raw byte buffers, whatever the machine.
namespace sculptory::exporting::detail {

inline char* putU32(char* out, std::uint32_t value)
{
    out[0] = char(value & 0xFF);
    out[1] = char((value >> 8) & 0xFF);
    out[2] = char((value >> 16) & 0xFF);
    out[3] = char((value >> 24) & 0xFF);
    return out + 4;
}

inline char* putFloat(char* out, float value)
{
    return putU32(out, std::bit_cast<std::uint32_t>(value));
}

inline std::uint32_t getU32(const char* in)
{
    return std::uint32_t(std::uint8_t(in[0])) | std::uint32_t(std::uint8_t(in[1])) << 8
           | std::uint32_t(std::uint8_t(in[2])) << 16 | std::uint32_t(std::uint8_t(in[3])) << 24;
}

} // namespace sculptory::exporting::detail
