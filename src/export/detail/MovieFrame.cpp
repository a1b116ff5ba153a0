/*
 * Looks up the video plug-in's entry point by name and forwards the request to it. A plug-in that
 * cannot be loaded leaves a warning and gives no frame, as an undecodable file does.
 */
#include "export/detail/MovieFrame.h"

#include "export/detail/MovieWriter.h"

#include "core/PluginLibrary.h"

namespace sculptory::exporting::detail {

std::optional<QImage> movieFrame(const QString& path, double seconds)
{
    std::string why;
    const auto frameOf = core::pluginFunction<MovieFrameEntry>(SCULPTORY_VIDEO_PLUGIN, kMovieFrameSymbol, &why);
    if (!frameOf) {
        qWarning("No frame of %s: the video plug-in could not be loaded (%s)", qPrintable(path), why.c_str());
        return std::nullopt;
    }
    std::optional<QImage> frame;
    frameOf(path, seconds, &frame);
    return frame;
}

} // namespace sculptory::exporting::detail
