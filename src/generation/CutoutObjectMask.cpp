/*
 * Checks the images for click-to-select and passes them to the cutout plug-in's object search,
 * giving none when the input is unfit or the plug-in can't be loaded.
 */
#include "generation/CutoutObjectMask.h"

#include "generation/detail/CutoutAnalysis.h"

#include "core/PluginLibrary.h"

namespace sculptory::generation {

std::optional<QImage> cutoutObjectMask(const QImage& photo, const QImage& mask, QPointF point)
{
    if (photo.isNull() || mask.size() != photo.size() || photo.width() < 4 || photo.height() < 4)
        return std::nullopt;
    std::string why;
    const auto find = core::pluginFunction<detail::FindObjectEntry>(SCULPTORY_CUTOUT_PLUGIN, detail::kFindObjectSymbol, &why);
    if (!find) {
        // The whole-photo cutout, which comes first, has told the user already.
        qWarning("Click-to-select has no cutout plug-in: %s", why.c_str());
        return std::nullopt;
    }
    // Stays empty unless the plug-in fills it, which is how a click that finds nothing is
    // reported.
    std::optional<QImage> object;
    find(photo, mask, point, &object);
    return object;
}

} // namespace sculptory::generation
