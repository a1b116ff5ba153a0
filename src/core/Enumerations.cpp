/*
 * Converts the application's enumerations to fixed text and back. Each enumeration has one table
 * of raw strings, and its toRaw and its FromRaw function both read that table, so the two
 * directions can't drift apart. The stages have a second table with titles for display, which is
 * only read from case to text. The tables are constants, so the functions share no changing state.
 * A new case needs a row in each table of its enumeration and a larger count in the table's type.
 */
#include "core/AppAppearance.h"
#include "core/GenerationEnums.h"
#include "core/OutputMode.h"
#include "core/RawValue.h"

namespace sculptory::core {

namespace {

constexpr RawValueTable<OutputMode, 3> kOutputModeRaw{{
    {OutputMode::full, "full"},
    {OutputMode::game, "game"},
    {OutputMode::arWeb, "arWeb"},
}};

// The raw text is not always the case's name: automatic is "auto" here, so renaming a case must
// leave its string alone.
constexpr RawValueTable<AppAppearance, 3> kAppearanceRaw{{
    {AppAppearance::automatic, "auto"},
    {AppAppearance::light, "light"},
    {AppAppearance::dark, "dark"},
}};

// These strings are what generationStageFromRaw matches, so text made with an old spelling is no
// longer recognised once a row changes. They use underscores, unlike "arWeb" above.
constexpr RawValueTable<GenerationStage, 9> kStageRaw{{
    {GenerationStage::validatingInput, "validating_input"},
    {GenerationStage::preparingImage, "preparing_image"},
    {GenerationStage::loadingModel, "loading_model"},
    {GenerationStage::generatingStructure, "generating_structure"},
    {GenerationStage::generatingMesh, "generating_mesh"},
    {GenerationStage::bakingTextures, "baking_textures"},
    {GenerationStage::exportingGLB, "exporting_glb"},
    {GenerationStage::exportingUSDZ, "exporting_usdz"},
    {GenerationStage::finished, "finished"},
}};

// Display text only: a title can be reworded without affecting generationStageFromRaw, which reads
// kStageRaw.
constexpr RawValueTable<GenerationStage, 9> kStageTitle{{
    {GenerationStage::validatingInput, "Validating input"},
    {GenerationStage::preparingImage, "Preparing image"},
    {GenerationStage::loadingModel, "Loading model"},
    {GenerationStage::generatingStructure, "Generating structure"},
    {GenerationStage::generatingMesh, "Generating mesh"},
    {GenerationStage::bakingTextures, "Baking textures"},
    // The stage writes whichever model format the engine makes, so its title names none.
    {GenerationStage::exportingGLB, "Exporting model"},
    {GenerationStage::exportingUSDZ, "Exporting USDZ"},
    {GenerationStage::finished, "Finished"},
}};

constexpr RawValueTable<GenerationPreset, 3> kPresetRaw{{
    {GenerationPreset::fast, "fast"},
    {GenerationPreset::balanced, "balanced"},
    {GenerationPreset::quality, "quality"},
}};

constexpr RawValueTable<JobStatus, 4> kStatusRaw{{
    {JobStatus::running, "running"},
    {JobStatus::completed, "completed"},
    {JobStatus::failed, "failed"},
    {JobStatus::cancelled, "cancelled"},
}};

// stepPoints is the one kind whose text differs from its case name: "step_points", with an
// underscore.
constexpr RawValueTable<ArtifactKind, 8> kArtifactRaw{{
    {ArtifactKind::glb, "glb"},
    {ArtifactKind::usdz, "usdz"},
    {ArtifactKind::obj, "obj"},
    {ArtifactKind::stl, "stl"},
    {ArtifactKind::preview, "preview"},
    {ArtifactKind::prepared, "prepared"},
    {ArtifactKind::step, "step"},
    {ArtifactKind::stepPoints, "step_points"},
}};

} // namespace

QString toRaw(OutputMode mode) { return rawValueOf(kOutputModeRaw, mode); }
// The optional result makes the caller deal with text that names no case, instead of getting a
// default mode.
std::optional<OutputMode> outputModeFromRaw(QStringView raw) { return caseForRawValue(kOutputModeRaw, raw); }

QString toRaw(AppAppearance appearance) { return rawValueOf(kAppearanceRaw, appearance); }
std::optional<AppAppearance> appAppearanceFromRaw(QStringView raw) { return caseForRawValue(kAppearanceRaw, raw); }

QString toRaw(GenerationStage stage) { return rawValueOf(kStageRaw, stage); }
// Has no inverse: a title can't be turned back into a stage, so pass toRaw's text where the stage
// must be read again.
QString title(GenerationStage stage) { return rawValueOf(kStageTitle, stage); }
std::optional<GenerationStage> generationStageFromRaw(QStringView raw) { return caseForRawValue(kStageRaw, raw); }

QString toRaw(GenerationPreset preset) { return rawValueOf(kPresetRaw, preset); }
std::optional<GenerationPreset> generationPresetFromRaw(QStringView raw) { return caseForRawValue(kPresetRaw, raw); }

QString toRaw(JobStatus status) { return rawValueOf(kStatusRaw, status); }
std::optional<JobStatus> jobStatusFromRaw(QStringView raw) { return caseForRawValue(kStatusRaw, raw); }

QString toRaw(ArtifactKind kind) { return rawValueOf(kArtifactRaw, kind); }
std::optional<ArtifactKind> artifactKindFromRaw(QStringView raw) { return caseForRawValue(kArtifactRaw, raw); }

} // namespace sculptory::core
