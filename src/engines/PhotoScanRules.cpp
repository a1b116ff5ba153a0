/*
 * Turns a scan request into photo names, command arguments and user texts, and turns the steps'
 * output lines back into progress. The functions keep no state between calls, and only photoPaths
 * looks at the disk. For progress, stepFraction reads a step's own fraction from a line,
 * overallFraction places it in that step's share of the whole, and progressEvent wraps the result.
 * The Detail derived from the preset sets both the image size for feature extraction and the depth
 * of the surface fit.
 */
#include "engines/PhotoScanRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace sculptory::engines::PhotoScanRules {

namespace {

using Event = core::GenerationProgressEvent;

// QFileInfo follows symbolic links, so a link to a regular file counts and a folder does not.
bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Step boundaries in the whole reconstruction's progress.
struct Span {
    double from;
    double to;
};

// Each span starts where the one before it ends, so progress does not jump back between steps. The
// span of exportModel is empty: that step stays at 0.50 throughout.
Span spanOf(Step step)
{
    switch (step) {
    case Step::extractFeatures: return {0.0, 0.15};
    case Step::matchFeatures: return {0.15, 0.30};
    case Step::mapScene: return {0.30, 0.50};
    case Step::exportModel: return {0.50, 0.50};
    case Step::buildSurface: return {0.50, kWritingFraction};
    }
    // Covers values outside the enum. With no default in the switch, compilers can warn when a new
    // step has no span.
    return {0.0, 0.0};
}

// `numerator` and `denominator` are capture group numbers, not values: for "Processed file
// [3/24]", groups 1 and 2 give 3 / 24 = 0.125.
std::optional<double> ratio(const QRegularExpressionMatch& match, int numerator, int denominator)
{
    const double total = match.captured(denominator).toDouble();
    if (total <= 0)
        return std::nullopt;
    return std::clamp(match.captured(numerator).toDouble() / total, 0.0, 1.0);
}

} // namespace

QStringList photoPaths(const core::GenerationRequest& request)
{
    QStringList candidates;
    // The prepared image takes the place of the input image instead of joining it, so the same
    // picture is not counted as two views.
    candidates << (fileExists(request.preparedImage) ? request.preparedImage : request.inputImage);
    candidates << request.viewImages;
    QStringList photos;
    // Order is kept and repeated paths are not merged, so a photo listed twice counts twice.
    for (const QString& path : std::as_const(candidates)) {
        if (fileExists(path))
            photos << path;
    }
    return photos;
}

QString photoCountLine(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" photo") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" to work from");
}

QString tooFewPhotosMessage(qsizetype count)
{
    return QStringLiteral("A scan needs photos of the same object from different angles. This job has ")
           + QString::number(count)
           + QStringLiteral(", and one picture holds no information about depth. Add more views, or pick one of the AI "
                            "models, which can imagine a shape from a single photo.");
}

std::optional<QString> fewPhotosWarning(qsizetype count)
{
    // Expects at least two photos; fewer is the case tooFewPhotosMessage words.
    if (count >= kRecommendedPhotos)
        return std::nullopt;
    return QStringLiteral("Only ") + QString::number(count) + QStringLiteral(" photos. Below the ")
           + QString::number(kRecommendedPhotos)
           + QStringLiteral(" a scan usually needs, so this may fail or come out rough.");
}

QString linkedPhotoName(int index, const QString& photoPath)
{
    const QString extension = QFileInfo(photoPath).suffix();
    // Zero padding makes the names sort in index order up to 999, which matters because COLMAP's
    // sequential matcher goes by image name. Index 7 with "a.b.jpg" gives "photo_007.jpg", as
    // suffix() takes only what follows the last dot. The extension is filled in last, so a "%" in
    // it is not taken for a placeholder.
    return QStringLiteral("photo_%1.%2").arg(index, 3, 10, QLatin1Char('0')).arg(extension.isEmpty() ? QStringLiteral("png") : extension);
}

QString maskedPhotoName(int index) { return QStringLiteral("photo_%1.png").arg(index, 3, 10, QLatin1Char('0')); }

QString friendlyFailure(const SessionError& error)
{
    switch (error.kind) {
    case SessionError::Kind::invalidImages:
        // Only the last part of the path is shown. fileName() is empty for a path that ends in a
        // slash, so `location` must come without one.
        return QStringLiteral("COLMAP could not read the photos in ") + QFileInfo(error.location).fileName()
               + QStringLiteral(". Use JPEG or HEIC photos straight from the camera.");
    case SessionError::Kind::invalidOutput:
        return QStringLiteral("COLMAP could not write its result to ") + QFileInfo(error.location).fileName()
               + QStringLiteral(". Check the workspace folder in Settings, then try again.");
    case SessionError::Kind::insufficientStorage:
        // Decimal gigabytes with one digit after the point: 2,560,000,000 bytes reads as 2.6 GB.
        return QStringLiteral("COLMAP needs about %1 GB of free disk space for this scan. Free some space and try again.")
            .arg(double(error.bytes) / 1e9, 0, 'f', 1);
    case SessionError::Kind::other: break;
    }
    return QStringLiteral(
        "COLMAP could not reconstruct a model from these photos. Photo Scan needs lots of overlapping photos taken while "
        "moving around the object, ten or more, and struggles with thin, plain or shiny things. Add more angles with "
        "plenty of overlap, or try one of the AI models, which can build a shape from a single photo.");
}

Detail detailFor(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast: return Detail::reduced;
    case core::GenerationPreset::balanced: return Detail::medium;
    case core::GenerationPreset::quality: return Detail::full;
    }
    // Values outside the enum get the middle setting, and the fallbacks of featureImageSize and
    // surfaceDepth match it.
    return Detail::medium;
}

int featureImageSize(Detail detail)
{
    switch (detail) {
    case Detail::reduced: return 1024;
    case Detail::medium: return 1600;
    case Detail::full: return 2400;
    }
    return 1600;
}

int surfaceDepth(Detail detail)
{
    switch (detail) {
    case Detail::reduced: return 7;
    case Detail::medium: return 8;
    case Detail::full: return 9;
    }
    return 8;
}

double overallFraction(Step step, double stepFraction)
{
    const Span span = spanOf(step);
    // Linear within the span: matchFeatures at 0.5 gives 0.15 + 0.15 * 0.5 = 0.225. The clamp
    // keeps an out-of-range fraction from running into another step's span.
    return span.from + (span.to - span.from) * std::clamp(stepFraction, 0.0, 1.0);
}

QStringList colmapArguments(Step step, const WorkPaths& paths, Detail detail, qsizetype photoCount, int threads,
                            const QString& chosenReconstruction)
{
    // COLMAP reads -1 as all processor cores, so a count of zero or less leaves the number to it.
    const QString threadCount = QString::number(threads > 0 ? threads : -1);
    switch (step) {
    case Step::extractFeatures:
        // One camera for the whole set (the photos of a scan come from one camera and lens),
        // SIFT on the processor.
        return {QStringLiteral("feature_extractor"), QStringLiteral("--database_path"), paths.database,
                QStringLiteral("--image_path"), paths.photos, QStringLiteral("--ImageReader.single_camera"),
                QStringLiteral("1"), QStringLiteral("--SiftExtraction.use_gpu"), QStringLiteral("0"),
                QStringLiteral("--SiftExtraction.num_threads"), threadCount,
                QStringLiteral("--SiftExtraction.max_image_size"), QString::number(featureImageSize(detail))};
    case Step::matchFeatures:
        // The number of pairs grows with the square of the photo count: 60 photos make 60 * 59 / 2
        // = 1770 pairs. From 61 photos on, the sequential matcher below compares neighbours only,
        // so consecutive photos need to show overlapping views.
        if (photoCount <= kExhaustiveMatchingLimit)
            return {QStringLiteral("exhaustive_matcher"), QStringLiteral("--database_path"), paths.database,
                    QStringLiteral("--SiftMatching.use_gpu"), QStringLiteral("0"),
                    QStringLiteral("--SiftMatching.num_threads"), threadCount};
        return {QStringLiteral("sequential_matcher"), QStringLiteral("--database_path"), paths.database,
                QStringLiteral("--SiftMatching.use_gpu"), QStringLiteral("0"),
                QStringLiteral("--SiftMatching.num_threads"), threadCount,
                QStringLiteral("--SequentialMatching.overlap"), QStringLiteral("20")};
    case Step::mapScene:
        return {QStringLiteral("mapper"), QStringLiteral("--database_path"), paths.database,
                QStringLiteral("--image_path"), paths.photos, QStringLiteral("--output_path"), paths.sparse,
                QStringLiteral("--Mapper.num_threads"), threadCount};
    // The only step that uses `chosenReconstruction`. Its default is empty, so a caller must name
    // the mapper's output folder to convert.
    case Step::exportModel:
        return {QStringLiteral("model_converter"), QStringLiteral("--input_path"), chosenReconstruction,
                QStringLiteral("--output_path"), paths.model, QStringLiteral("--output_type"), QStringLiteral("TXT")};
    // The surface comes from a script, not a COLMAP command: the list is empty here, and
    // surfaceArguments supplies the real one.
    case Step::buildSurface: break;
    }
    return {};
}

QStringList surfaceArguments(const WorkPaths& paths, Detail detail)
{
    // The script's path comes first because the program being started is the Python interpreter;
    // the other values reach the script by position.
    return {paths.script, paths.model, paths.surface, QString::number(surfaceDepth(detail))};
}

std::optional<double> stepFraction(Step step, QStringView line, qsizetype photoCount)
{
    // Static, so the patterns are built once and not for every line of output. The COLMAP patterns
    // may match anywhere in a line, which lets a log prefix stand before the text; only the
    // surface script's PROGRESS must open the line.
    static const QRegularExpression processed(QStringLiteral(R"(Processed file \[(\d+)/(\d+)\])"));
    static const QRegularExpression block(QStringLiteral(R"(Matching block \[(\d+)/(\d+), (\d+)/(\d+)\])"));
    static const QRegularExpression image(QStringLiteral(R"(Matching image \[(\d+)/(\d+)\])"));
    static const QRegularExpression registering(QStringLiteral(R"(Registering image #\d+ \((\d+)\))"));
    static const QRegularExpression surface(QStringLiteral(R"(^PROGRESS ([0-9]*\.?[0-9]+)\b)"));

    switch (step) {
    case Step::extractFeatures:
        if (const auto match = processed.match(line); match.hasMatch())
            return ratio(match, 1, 2);
        break;
    case Step::matchFeatures:
        if (const auto match = block.match(line); match.hasMatch()) {
            const double rows = match.captured(2).toDouble();
            const double columns = match.captured(4).toDouble();
            if (rows <= 0 || columns <= 0)
                return std::nullopt;
            // Blocks are counted row by row and both indices start at 1: "[2/3, 1/4]" gives (2 -
            // 1) * 4 + 1 = 5 of 12 blocks, about 0.42.
            const double done = (match.captured(1).toDouble() - 1) * columns + match.captured(3).toDouble();
            return std::clamp(done / (rows * columns), 0.0, 1.0);
        }
        if (const auto match = image.match(line); match.hasMatch())
            return ratio(match, 1, 2);
        break;
    case Step::mapScene:
        // The captured number is the count in brackets, not the image number after "#":
        // "Registering image #4 (5)" with 20 photos gives 5 / 20 = 0.25. The check on `photoCount`
        // prevents a division by zero.
        if (const auto match = registering.match(line); match.hasMatch() && photoCount > 0)
            return std::clamp(match.captured(1).toDouble() / double(photoCount), 0.0, 1.0);
        break;
    case Step::buildSurface:
        if (const auto match = surface.match(line); match.hasMatch())
            return std::clamp(match.captured(1).toDouble(), 0.0, 1.0);
        break;
    case Step::exportModel: break;
    }
    return std::nullopt;
}

core::GenerationProgressEvent progressEvent(double fraction)
{
    // `fraction` is not clamped here, so callers must keep it within 0 to 1, as overallFraction
    // does. 0.125 becomes 12.5 and then 13 percent.
    const auto percent = std::int64_t(std::round(fraction * 100)); // std::round: halves away from zero
    // 0.5 is where mapScene's span ends, so exportModel already counts as generating the mesh.
    const core::GenerationStage stage =
        fraction >= 0.5 ? core::GenerationStage::generatingMesh : core::GenerationStage::generatingStructure;
    return Event::Progress{stage, percent, percent, QStringLiteral("Reconstructing")};
}

bool reportsUnreadablePhoto(QStringView line)
{
    // Both wordings are needed, since the "the" in the second keeps the first from matching it.
    return line.contains(QLatin1String("Failed to read image"), Qt::CaseInsensitive)
           || line.contains(QLatin1String("Failed to read the image"), Qt::CaseInsensitive);
}

// This is the system's own English text for a full disk, matched with its exact case; a translated
// message would not be recognised.
bool reportsFullDisk(QStringView line) { return line.contains(QLatin1String("No space left on device")); }

bool isLogWorthy(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The rows of the solver's iteration tables hold nothing but numbers ("3  1.2e+03
    // 4.5e-01 ..."): noise in a run's log. A sentence that starts with a count stays.
    bool onlyNumbers = true;
    for (const QString& word : trimmed.toString().simplified().split(u' ')) {
        bool isNumber = false;
        word.toDouble(&isNumber);
        if (!isNumber) {
            onlyNumbers = false;
            break;
        }
    }
    if (onlyNumbers)
        return false;
    // One other character is enough to keep the line: "== Mapping ==" stays, "=====" goes.
    for (const QChar c : trimmed) {
        if (c != u'=' && c != u'-')
            return true;
    }
    return false;
}

} // namespace sculptory::engines::PhotoScanRules
