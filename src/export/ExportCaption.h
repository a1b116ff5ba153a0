#pragma once

#include "core/GenerationJob.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace sculptory::exporting {

// Which facts about a generation a video's caption line shows; all off in a new record.
struct ExportCaptionOptions {
    bool generationTime = false;
    bool triangles = false;
    bool textureSize = false;
    bool fileSize = false;
    bool preset = false;
    bool seed = false;
    bool model = false;
    bool device = false;

    // Keys are the field names; reading needs all eight as Booleans.
    nlohmann::json toJson() const;
    static std::optional<ExportCaptionOptions> fromJson(const nlohmann::json& json);

    friend bool operator==(const ExportCaptionOptions&, const ExportCaptionOptions&) = default;
};

// One line of facts about a generation burned into the top-left corner of a clip.
namespace ExportCaption {

// The catalogue's display name of an engine model id, or none when it has no such model.
// The application installs the catalogue's lookup once; without one, ids are shown as
// they are.
using GeneratorNames = std::function<std::optional<QString>(const QString& generatorID)>;
void setGeneratorNames(GeneratorNames lookup);

// The caption line for `job`: the chosen facts joined by " · ", or none when there is no
// fact to show. `modelName` replaces the catalogue's name of the job's engine model.
std::optional<QString> text(const core::GenerationJob& job, const ExportCaptionOptions& options,
                            const std::optional<QString>& modelName = std::nullopt);

// "<processor> · <n> GB" for this computer (the processor or the memory alone when the
// other is unknown), or none.
std::optional<QString> deviceSummary();
// The same from given facts; a memory of 0 GB means unknown.
std::optional<QString> deviceSummary(const QString& processorName, int memoryGB);
// The processor's model name from the text of /proc/cpuinfo; empty when it names none.
QString processorName(const QByteArray& cpuinfo);

// `image` with the line drawn in a dark capsule at its top-left corner; `image` itself when
// it is 64 pixels or less on a side, the text is empty or no text fits.
QImage apply(const QImage& image, const QString& text);

// The caption's font size on an image of `width` × `height` pixels.
double fontSize(int width, int height);

} // namespace ExportCaption

} // namespace sculptory::exporting
