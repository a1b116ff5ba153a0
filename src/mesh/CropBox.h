#pragma once

#include <QVector3D>

namespace sculptory::mesh {

// The box a crop keeps, in normalised model space: each axis of the model's bounding box
// runs from 0 to 1. Two boxes are equal when all six components are (exactly).
struct CropBox {
    QVector3D min{0.0f, 0.0f, 0.0f};
    QVector3D max{1.0f, 1.0f, 1.0f};

    // The box that cuts nothing, (0, 0, 0) to (1, 1, 1).
    static CropBox full() { return {}; }
    // Exactly the full box; any other box, however close, counts as a crop.
    bool isFull() const { return *this == full(); }

    friend bool operator==(const CropBox& a, const CropBox& b) { return a.min == b.min && a.max == b.max; }
};

} // namespace sculptory::mesh
