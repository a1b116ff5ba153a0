#pragma once

// The small enumerations carried by jobs, requests, queued requests and progress events.

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace sculptory::core {

// The nine stages of a run, in run order.
enum class GenerationStage {
    validatingInput,
    preparingImage,
    loadingModel,
    generatingStructure,
    generatingMesh,
    bakingTextures,
    exportingGLB,
    exportingUSDZ,
    finished,
};

inline constexpr std::array kAllGenerationStages{
    GenerationStage::validatingInput,    GenerationStage::preparingImage,
    GenerationStage::loadingModel,       GenerationStage::generatingStructure,
    GenerationStage::generatingMesh,     GenerationStage::bakingTextures,
    GenerationStage::exportingGLB,       GenerationStage::exportingUSDZ,
    GenerationStage::finished,
};

QString toRaw(GenerationStage stage); // snake_case, e.g. "baking_textures"
QString title(GenerationStage stage); // shown when a stage reports no message of its own
std::optional<GenerationStage> generationStageFromRaw(QStringView raw);

enum class GenerationPreset { fast, balanced, quality };

inline constexpr std::array kAllGenerationPresets{GenerationPreset::fast, GenerationPreset::balanced,
                                                  GenerationPreset::quality};

QString toRaw(GenerationPreset preset);
std::optional<GenerationPreset> generationPresetFromRaw(QStringView raw);

enum class JobStatus { running, completed, failed, cancelled };

QString toRaw(JobStatus status);
std::optional<JobStatus> jobStatusFromRaw(QStringView raw);

// The kinds of file an engine reports through an artifact event.
enum class ArtifactKind { glb, usdz, obj, stl, preview, prepared, step, stepPoints };

inline constexpr std::array kAllArtifactKinds{
    ArtifactKind::glb,     ArtifactKind::usdz,     ArtifactKind::obj,  ArtifactKind::stl,
    ArtifactKind::preview, ArtifactKind::prepared, ArtifactKind::step, ArtifactKind::stepPoints,
};

QString toRaw(ArtifactKind kind);
std::optional<ArtifactKind> artifactKindFromRaw(QStringView raw);

// The engine that runs a request. No raw values: engines are chosen through the catalogue.
enum class EngineKind {
    trellis2MLX,
    objectCapture,
    tripoSR,
    hunyuan3D,
    sf3d,
    triposG,
    sam3DObjects,
    spar3d,
    step1X,
    hi3DGen,
    pixal3D,
    lato2,
};

inline constexpr std::array kAllEngineKinds{
    EngineKind::trellis2MLX, EngineKind::objectCapture, EngineKind::tripoSR, EngineKind::hunyuan3D,
    EngineKind::sf3d,        EngineKind::triposG,       EngineKind::sam3DObjects, EngineKind::spar3d,
    EngineKind::step1X,      EngineKind::hi3DGen,       EngineKind::pixal3D,  EngineKind::lato2,
};

// A queued request remembers whether the user asked for a fixed seed or a random one.
struct SeedMode {
    static SeedMode fixed(std::uint32_t seed) { return SeedMode{seed}; }
    static SeedMode random() { return SeedMode{}; }

    bool isRandom() const { return !m_seed.has_value(); }
    std::optional<std::uint32_t> fixedSeed() const { return m_seed; }

    friend bool operator==(const SeedMode&, const SeedMode&) = default;

private:
    SeedMode() = default;
    explicit SeedMode(std::uint32_t seed) : m_seed(seed) {}
    std::optional<std::uint32_t> m_seed;
};

} // namespace sculptory::core
