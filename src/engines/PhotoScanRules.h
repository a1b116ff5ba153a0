#pragma once

#include "core/GenerationEnums.h"
#include "core/GenerationProgressEvent.h"
#include "core/GenerationRequest.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

// The rules of a Photo Scan run that need no process: which photos it works from, the texts
// it shows, how COLMAP's steps are called and how their output turns into progress.
namespace sculptory::engines::PhotoScanRules {

// The photos of a request in order: the prepared image when its file exists, else the input
// image; then the view images; only the files that exist.
QStringList photoPaths(const core::GenerationRequest& request);

// "12 photos to work from", "1 photo to work from".
QString photoCountLine(qsizetype count);
// The failure for fewer than two photos.
QString tooFewPhotosMessage(qsizetype count);
// The warning for 2 to 7 photos; none from kRecommendedPhotos up.
std::optional<QString> fewPhotosWarning(qsizetype count);
inline constexpr qsizetype kRecommendedPhotos = 8;

// The name a photo is linked under in the input folder: "photo_%03d." and its extension,
// "png" when it has none.
QString linkedPhotoName(int index, const QString& photoPath);
// The name of a photo with its background removed: "photo_%03d.png".
QString maskedPhotoName(int index);

// Why COLMAP's work failed, for `friendlyFailure`.
struct SessionError {
    enum class Kind {
        invalidImages,       // the photos could not be read; `location` is their folder
        invalidOutput,       // the model could not be written; `location` is the file
        insufficientStorage, // the disk filled up; `bytes` is about what the scan needs
        other,
    };
    Kind kind = Kind::other;
    QString location;
    std::int64_t bytes = 0;
};

// The sentence the user reads for a failed reconstruction.
QString friendlyFailure(const SessionError& error);

// How much work the steps do, from the request's preset: fast, balanced and quality photos
// are read at up to 1024, 1600 and 2400 pixels, and the surface is fitted on an octree of
// depth 7, 8 and 9.
enum class Detail { reduced, medium, full };
Detail detailFor(core::GenerationPreset preset);
int featureImageSize(Detail detail);
int surfaceDepth(Detail detail);

// The steps of one reconstruction, in order. Each is one child process.
enum class Step { extractFeatures, matchFeatures, mapScene, exportModel, buildSurface };

// Where a step's own progress (0 to 1) lies in the whole reconstruction's (0 to 1): features
// to 0.15, matching to 0.30, mapping to 0.50, then the surface to 0.90; writing the model
// files takes the rest.
double overallFraction(Step step, double stepFraction);
inline constexpr double kWritingFraction = 0.90;

// Photo sets up to this size are matched every photo with every other (a ring of photos
// closes on itself that way); larger ones photo by photo with their neighbours in order.
inline constexpr qsizetype kExhaustiveMatchingLimit = 60;

// The folders one reconstruction works in.
struct WorkPaths {
    QString photos;    // the input folder of linked or masked photos
    QString database;  // COLMAP's feature database
    QString sparse;    // where the mapper writes its reconstructions ("0", "1", ...)
    QString model;     // the chosen reconstruction in COLMAP's text form
    QString surface;   // the surface script's PLY
    QString script;    // the surface script
};

// The arguments of `step` (after the program name).
QStringList colmapArguments(Step step, const WorkPaths& paths, Detail detail, qsizetype photoCount, int threads,
                            const QString& chosenReconstruction = {});
QStringList surfaceArguments(const WorkPaths& paths, Detail detail);

// The step's own progress (0 to 1) a line of its output reports, or none: "Processed file
// [3/24]" while extracting, "Matching block [1/2, 2/3]" or "Matching image [5/24]" while
// matching, "Registering image #4 (5)" (the photos placed so far) while mapping, and
// "PROGRESS 0.35 …" from the surface script.
std::optional<double> stepFraction(Step step, QStringView line, qsizetype photoCount);

// The progress event for a fraction of the whole reconstruction: generating mesh from half
// way, generating structure before; percent and stage percent both the fraction in percent,
// rounded half away from zero; message "Reconstructing".
core::GenerationProgressEvent progressEvent(double fraction);

// Whether a line of COLMAP's output says the photo it is about could not be read.
bool reportsUnreadablePhoto(QStringView line);
// Whether a line says the disk is full.
bool reportsFullDisk(QStringView line);
// Whether a line is worth passing on to the run's log: not empty, not a rule of "=" or "-",
// not a row of numbers alone (the solver's iteration tables).
bool isLogWorthy(QStringView line);

} // namespace sculptory::engines::PhotoScanRules
