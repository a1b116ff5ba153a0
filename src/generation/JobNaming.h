#pragma once

#include "core/GenerationEnums.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The generator's naming rule for jobs and the questions and advice it shows before a run
// that would waste photos or starve Photo Scan of them. Pure functions of their arguments.
namespace sculptory::generation::JobNaming {

// A readable name from a file or job name: pieces between "_", "-" and " " are kept when
// they look like words (fewer than 25 characters, at least 80 % letters, two letters or
// more, at least one in five letters a vowel), joined with spaces and cut to 60 characters.
// With two characters or fewer left: what the job is (`kind`: "Model", "Scan"), a space and
// `now` as "MMM d, HH.mm" in the locale. Nothing here is imported: the job is made from the
// person's own photos. A dated name of that form stays as it is, so that a job run again
// keeps its name.
QString humanizedName(const QString& name, const QString& kind = QStringLiteral("Model"),
                      const QDateTime& now = QDateTime::currentDateTime());

// The question asked when the engine `kind` (shown as `name`) would ignore some of the
// extra views; none when it uses them all.
std::optional<QString> unusedViewsWarning(core::EngineKind kind, const QString& name, int extraViews);

// The question asked when Photo Scan gets only 2 to 7 photos.
std::optional<QString> thinPhotoSetWarning(int photos, core::EngineKind kind);

// Advice after frames were taken from a clip for a scan: a clip under 8 seconds, or 7
// usable frames or fewer; none when the clip is good enough.
std::optional<QString> scanAdvice(double seconds, int frames);

} // namespace sculptory::generation::JobNaming
