#pragma once

#include "core/GenerationJob.h"
#include "core/PreferenceEnums.h"
#include "export/ExportFormat.h"
#include "mesh/ModelVersions.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The pure rules of the "3D Model" page of the export sheet: where the model will be used,
// which formats that offers, which one is chosen, and the texts that explain a choice.
namespace sculptory::ui {

// Where the user means to use the exported model; each offers its own formats.
enum class ExportDestination { printing, gameEngine, web, ar, editing, custom };

inline constexpr std::array kAllExportDestinations{ExportDestination::printing, ExportDestination::gameEngine,
                                                   ExportDestination::web,      ExportDestination::ar,
                                                   ExportDestination::editing,  ExportDestination::custom};

// The preference that remembers the last destination.
inline constexpr const char* kExportDestinationKey = "export.destination";

QString toRaw(ExportDestination destination);
std::optional<ExportDestination> exportDestinationFromRaw(QStringView raw);
// The destination a stored text stands for: "Game engine" for anything that is no raw value.
ExportDestination effectiveDestination(const std::optional<QString>& stored);

QString title(ExportDestination destination);
QString symbol(ExportDestination destination);
const std::vector<exporting::ExportFormat>& formats(ExportDestination destination);
// "Any format" for Custom, else the first two formats' extensions in capitals ("3MF · STL").
QString subtitle(ExportDestination destination);

// A format's extension in capitals ("GLB", "3MF").
QString upperExtension(exporting::ExportFormat format);

// The choice of the page at one moment: the destination, the saved version (none: the
// generated model) and the job.
struct DestinationChoice {
    ExportDestination destination = ExportDestination::gameEngine;
    std::optional<mesh::ModelVersion> version;
    core::GenerationJob job;

    // The version's own files among GLB, USDZ and OBJ ("model.glb" … in its folder).
    static std::vector<exporting::ExportFormat> versionFormats(const mesh::ModelVersion& version);
    std::vector<exporting::ExportFormat> offeredFormats() const;
    bool available(exporting::ExportFormat format) const;
    // Keeps `current` while it is offered and available, else picks the first that is.
    std::optional<exporting::ExportFormat> syncFormat(std::optional<exporting::ExportFormat> current) const;
};

// Whether a destination's card can be picked: Custom always, the others when the job can
// give at least one of their formats (saved versions play no part).
bool destinationAvailable(ExportDestination destination, const core::GenerationJob& job);
// The card's hover text: its title, or why it is dimmed.
QString destinationHelp(ExportDestination destination, bool available);

// The third row of the options card.
struct ThirdRow {
    enum class Kind { nothing, note, texture, printDetail };
    Kind kind = Kind::nothing;
    QString note;
};
ThirdRow thirdRow(const DestinationChoice& choice, std::optional<exporting::ExportFormat> format);

// "Rebuilt as one watertight solid, …" and the tier's blurb.
QString printDetailCaption(core::PrintQuality quality);
QString tierTitle(core::PrintQuality quality);
QString tierBlurb(core::PrintQuality quality);

// The lighter copy.
bool canSimplify(const DestinationChoice& choice, std::optional<exporting::ExportFormat> format);
QString simplifyUnavailableReason(const DestinationChoice& choice, std::optional<exporting::ExportFormat> format);
QString simplifySubtitle(const DestinationChoice& choice, std::optional<exporting::ExportFormat> format,
                         std::optional<float> ratio);
QString simplifyMenuLabel(std::int64_t triangles, std::optional<float> ratio);
// "60k triangles · keep 50%".
QString simplifyItemLabel(std::int64_t triangles, float keepRatio);
std::int64_t jobTriangles(const core::GenerationJob& job);

// The footer.
struct ExportLocation {
    bool askWhereToSave = false;
    std::optional<QString> customDirectory; // only when set and usable
};
QString footerSummary(const DestinationChoice& choice, std::optional<exporting::ExportFormat> format,
                      const ExportLocation& location);
QString footerTitle(std::optional<exporting::ExportFormat> format);

// What one press of the export button fixes.
struct ExportRequest {
    exporting::ExportFormat format = exporting::ExportFormat::glb;
    int printResolution = 160;
    bool geometryOnly = false;
    std::optional<float> keepRatio;
    bool copySource = false;
};
ExportRequest exportRequest(const DestinationChoice& choice, exporting::ExportFormat format, core::PrintQuality quality,
                            bool geometryOnly, std::optional<float> simplifyRatio, bool includeSource);

// The engine's name as the licence reminder says it: the catalogue name up to its first "(".
QString licenceEngineName(const QString& catalogueName);
// The reminder's sentence.
QString licenceSentence(const QString& catalogueName);

} // namespace sculptory::ui
