#pragma once

#include <QString>

#include <array>

namespace sculptory::viewer {

// The six faces of the crop box, shared by the handles, the crop bar's side picker and the
// numeric editor. A face's index is its side number everywhere.
struct CropSide {
    const char* name;
    int axis;  // 0 x, 1 y, 2 z
    bool low;  // the face at the box's minimum on that axis
};

inline constexpr std::array<CropSide, 6> kCropSides{{
    {"Left", 0, true},
    {"Right", 0, false},
    {"Bottom", 1, true},
    {"Top", 1, false},
    {"Front", 2, true},
    {"Back", 2, false},
}};

} // namespace sculptory::viewer
