#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace sculptory::thumbnails {

// Whether `path` names a Sculptory project archive (".sculptory", in any letter case).
bool isProjectArchive(const QString& path);

// Copies the model of a project archive into `folder` and returns its path there, so that it
// can be drawn like any model file. The model is the GLB (or, without one, the USDZ) that the
// archive's "project.json" names; an archive whose manifest names none gives its first
// top-level ".glb" or ".usdz" entry. Only a regular file at the archive's top level of at
// most `maximumBytes` is taken, under its own single-component name. Nothing when the archive
// cannot be read or holds no such model, with `refusal` set to why, in one sentence.
std::optional<QString> extractModel(const QString& archivePath, const QString& folder, std::int64_t maximumBytes,
                                    QString* refusal = nullptr);

} // namespace sculptory::thumbnails
