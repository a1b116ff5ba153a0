#pragma once

#include "core/GenerationEnums.h"
#include "core/OutputMode.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace sculptory::generation {

// Decoded photos are shared, never copied: a request, the spool writer and the job-folder
// writer all hold the same pixels.
using SharedImage = std::shared_ptr<const QImage>;

inline SharedImage makeSharedImage(QImage image) { return std::make_shared<const QImage>(std::move(image)); }

// The engine a request was checked for when it was made (licence, memory, photo count).
// It travels with the request into the queue and the spool, so a request that waits runs
// on that engine even when the user picks another one meanwhile.
struct EngineChoice {
    QString generatorID;                      // catalogue id
    core::EngineKind engineKind = core::EngineKind::trellis2MLX;
    QMap<QString, QString> options;           // option id -> value, as the runner receives them

    friend bool operator==(const EngineChoice&, const EngineChoice&) = default;
};

// One waiting run.
struct QueuedRequest {
    QUuid id = QUuid::createUuid();
    QString name;
    QString sourceImagePath;        // the file the photo came from
    SharedImage sourceImage;        // the photo as the user gave it; never null
    SharedImage preparedImage;      // the cut-out photo; null when there is none
    QList<SharedImage> extraViews;  // extra views of the same object, in order
    core::GenerationPreset preset = core::GenerationPreset::balanced;
    core::SeedMode seedMode = core::SeedMode::random();
    core::OutputMode outputMode = core::OutputMode::full;
    // None: the engine selected in the preferences when the request is handed over.
    std::optional<EngineChoice> engine;
};

} // namespace sculptory::generation
