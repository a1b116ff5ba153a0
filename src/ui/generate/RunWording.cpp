/*
 * Turns engine names, stages, presets, engine kinds and durations into the words shown to the
 * user. The functions keep no state and depend only on their arguments, so they can be called in
 * any order.
 */
#include "ui/generate/RunWording.h"

#include <cmath>

namespace sculptory::ui::RunWording {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString shortEngineName(const QString& name)
{
    // Without a bracket the name comes back as it is, untrimmed. Otherwise the text before the
    // bracket is trimmed: "Engine A (fast)" has it at index 9, and the end moves back to 8, giving
    // "Engine A". A name that starts with a bracket gives an empty string.
    const qsizetype bracket = name.indexOf(u'(');
    if (bracket < 0)
        return name;
    qsizetype begin = 0;
    qsizetype end = bracket;
    while (begin < end && isSpaceOrTab(name.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

QString stageTitle(core::GenerationStage stage)
{
    using core::GenerationStage;
    switch (stage) {
    case GenerationStage::validatingInput:
    case GenerationStage::preparingImage: return QStringLiteral("Preparing photo");
    case GenerationStage::loadingModel: return QStringLiteral("Loading the engine");
    case GenerationStage::generatingStructure: return QStringLiteral("Building shape");
    case GenerationStage::generatingMesh: return QStringLiteral("Refining shape");
    case GenerationStage::bakingTextures: return QStringLiteral("Painting texture");
    case GenerationStage::exportingGLB:
    case GenerationStage::exportingUSDZ: return QStringLiteral("Finishing");
    case GenerationStage::finished: return QStringLiteral("Done");
    }
    // Reached only by a value that has no case above.
    return {};
}

QString presetTitle(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast: return QStringLiteral("Fast");
    case core::GenerationPreset::balanced: return QStringLiteral("Balanced");
    case core::GenerationPreset::quality: return QStringLiteral("High");
    }
    return {};
}

QString minutesAndSeconds(double seconds)
{
    // Zero, negative and NaN input all fail the comparison and give "0:00". Fractions are cut, not
    // rounded, so 125.9 becomes "2:05"; there is no hours part, so 3725 becomes "62:05".
    const long long whole = seconds > 0 ? static_cast<long long>(std::trunc(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool isShapeOnly(core::EngineKind kind)
{
    using core::EngineKind;
    return kind == EngineKind::step1X || kind == EngineKind::hi3DGen || kind == EngineKind::pixal3D
        || kind == EngineKind::lato2;
}

QString surfaceSentence(core::EngineKind kind, bool textureOff)
{
    // Tested first, so switched-off texture wins for objectCapture as well.
    if (textureOff || isShapeOnly(kind))
        return QStringLiteral("Shape only, no texture.");
    if (kind == core::EngineKind::objectCapture)
        return QStringLiteral("Colours the model from your photos.");
    return QStringLiteral("Paints texture from your photo.");
}

bool hasPresets(core::EngineKind kind)
{
    return kind == core::EngineKind::trellis2MLX || kind == core::EngineKind::objectCapture;
}

} // namespace sculptory::ui::RunWording
