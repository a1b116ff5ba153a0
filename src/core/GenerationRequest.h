#pragma once

#include "core/GenerationEnums.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sculptory::core {

// What a backend receives for one run. Never stored. Files are absolute paths.
struct GenerationRequest {
    QString jobID;
    QString jobFolder;
    QString inputImage;
    QString preparedImage;
    QStringList viewImages; // extra views of the object, in order
    GenerationPreset preset = GenerationPreset::balanced;
    std::uint32_t seed = 0;
    std::optional<QString> modelFolder;
    QString tempDir;
    EngineKind engineKind = EngineKind::trellis2MLX;
    std::optional<QString> generatorID;
    QMap<QString, QString> options; // the generator's option values by option key

    friend bool operator==(const GenerationRequest&, const GenerationRequest&) = default;
};

} // namespace sculptory::core
