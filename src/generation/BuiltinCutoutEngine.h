#pragma once

#include "generation/CutoutEngine.h"

#include <QSize>

namespace sculptory::generation {

// The cutout engine that comes with the application: GrabCut seeded from the photo's border
// on a reduced copy, the foreground's larger connected parts kept, the mask scaled back up,
// its pinholes closed, and the subject composed from the input's own pixels. Needs no model
// weights. Immutable; any thread.
class BuiltinCutoutEngine final : public CutoutEngine {
public:
    // The id is what stored preferences and records name this engine by.
    static constexpr const char* kID = "apple-vision";

    QString id() const override;
    QString displayName() const override; // "Smart Cutout (Built-in cutout)"
    CutoutAvailability availability() const override;
    core::Result<QImage> cutout(const QImage& image, const storage::CancelToken& cancel = {}) const override;

    // The radius in pixels of the closing that fills the mask's pinholes: the image's shorter
    // side / 512, kept between 3 and 6.
    static double pinholeRadius(QSize imageSize);
};

} // namespace sculptory::generation
