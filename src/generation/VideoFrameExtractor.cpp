/*
 * Turns a video into a few sharp still frames in two separate steps. The first opens the file
 * through a plug-in entry point, walks evenly spaced sample times and scores each decoded frame;
 * the second picks from those scored frames by time slice. Failures come back as error values with
 * a sentence for the user, and a single missing frame does not end the run. The plug-in is looked
 * up on each extraction, so the other functions work without it.
 */
#include "generation/VideoFrameExtractor.h"

#include "generation/detail/VideoDecoding.h"

#include "core/ImageIOUtils.h"
#include "core/PluginLibrary.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace sculptory::generation::VideoFrameExtractor {

namespace {

constexpr double kTolerance = 0.2;         // seconds either side of a sample time
constexpr int kTimescale = 600;
constexpr int kSharpnessSide = 160;

ExtractionError noVideoTrack()
{
    return {ExtractionError::Kind::noVideoTrack, QStringLiteral("That file has no video track to read frames from.")};
}

ExtractionError noFramesDecoded()
{
    return {ExtractionError::Kind::noFramesDecoded, QStringLiteral("No frames could be read from that video.")};
}

ExtractionError unreadable(const QString& reason)
{
    return {ExtractionError::Kind::unreadable, QStringLiteral("The video could not be opened (%1).").arg(reason)};
}

} // namespace

const QStringList& supportedExtensions()
{
    static const QStringList extensions{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    return extensions;
}

bool isVideoFile(const QString& path)
{
    // Goes by the name alone, without opening the file: "clip.final.MOV" has the suffix "mov" and
    // counts as video.
    return supportedExtensions().contains(QFileInfo(path).suffix().toLower());
}

QList<double> sampleTimes(double durationSeconds, int sampleCount)
{
    const int n = sampleCount >= 5 ? sampleCount : 4;
    QList<double> times;
    times.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Takes the middle of each of the n equal parts, which keeps samples off the very start
        // and end. A 10 s clip with four samples gives 1.25, 3.75, 6.25 and 8.75 s.
        const double t = (i + 0.5) / n * durationSeconds;
        times.append(std::round(t * kTimescale) / kTimescale);
    }
    return times;
}

ExtractionResult candidates(const QString& path, int sampleCount, double workingDimension,
                            const storage::CancelToken& cancel)
{
    std::string why;
    const auto open = core::pluginFunction<detail::OpenVideoEntry>(SCULPTORY_VIDEO_FRAMES_PLUGIN,
                                                                   detail::kOpenVideoSymbol, &why);
    if (!open)
        return unreadable(QStringLiteral("the video plug-in could not be loaded: %1").arg(QString::fromStdString(why)));
    detail::OpenedVideo opened;
    // The plug-in reports through the struct it is handed; `video` is only touched once the
    // outcome is `opened`, since the other outcomes return first.
    open(path, workingDimension, &opened);
    switch (opened.outcome) {
    case detail::OpenedVideo::Outcome::unreadable:
        return unreadable(opened.failure);
    case detail::OpenedVideo::Outcome::noVideoTrack:
        return noVideoTrack();
    // A stream without a decoder looks to the caller just like one that yielded no frames.
    case detail::OpenedVideo::Outcome::noDecoder:
        return noFramesDecoded();
    case detail::OpenedVideo::Outcome::opened:
        break;
    }
    detail::DecodedVideo& video = *opened.video;
    const double duration = video.durationSeconds();
    // Rejects NaN and infinite durations as well as zero, because the sample times are fractions
    // of this value.
    if (!std::isfinite(duration) || duration <= 0)
        return noFramesDecoded();

    Extraction extraction;
    extraction.durationSeconds = duration;
    for (const double time : sampleTimes(duration, sampleCount)) {
        // Cancelling gives up the frames gathered so far; the caller gets the error, not a partial
        // list.
        if (cancel.isCancelled())
            return ExtractionError{ExtractionError::Kind::cancelled, QStringLiteral("Cancelled.")};
        // The first frame from the start of the tolerance window on; where the stream has a
        // gap there, the next frame it has.
        const QImage image = video.frameFrom(time - kTolerance);
        if (image.isNull())
            continue;
        Candidate candidate;
        candidate.time = time;
        candidate.image = core::ImageIOUtils::downscale(image, workingDimension);
        // Scored after downscaling, so the figure describes the image the candidate actually
        // carries.
        candidate.sharpness = sharpness(candidate.image);
        extraction.candidates.append(std::move(candidate));
    }
    if (extraction.candidates.isEmpty())
        return noFramesDecoded();
    std::stable_sort(extraction.candidates.begin(), extraction.candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    return extraction;
}

double sharpness(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Every image is brought to the same small square first, so scores of frames with different
    // sizes or shapes are averaged over the same number of pixels.
    const QImage grey = image.scaled(kSharpnessSide, kSharpnessSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return 0;
    double sum = 0;
    // Both loops stop one short of the edge because each pixel is compared with its right and
    // lower neighbours. A pixel of 100 beside 110 and above 95 adds 100 + 25 = 125.
    for (int y = 0; y < kSharpnessSide - 1; ++y) {
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 0; x < kSharpnessSide - 1; ++x) {
            const double across = double(row[x + 1]) - row[x];
            const double down = double(below[x]) - row[x];
            sum += across * across + down * down;
        }
    }
    return sum / double((kSharpnessSide - 1) * (kSharpnessSide - 1));
}

QList<Candidate> select(const QList<Candidate>& candidates, int count)
{
    if (count < 1 || candidates.isEmpty())
        return {};
    const auto [earliest, latest] = std::minmax_element(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    const double lo = earliest->time;
    // The lower bound avoids dividing by zero when all candidates share one time; they then all
    // fall into slice 0 and one is kept.
    const double span = std::max(latest->time - lo, 0.0001);
    // Holds pointers into `candidates`, which stay valid because that list is not changed before
    // the chosen ones are copied out.
    std::vector<const Candidate*> sharpest(static_cast<size_t>(count), nullptr);
    for (const Candidate& candidate : candidates) {
        // With times from 0 to 10 s and four slices, 5 s lands in slice 2. The latest time
        // computes to 4, one past the end, and the clamp puts it in slice 3.
        const int slice = std::clamp(static_cast<int>((candidate.time - lo) / span * count), 0, count - 1);
        const Candidate*& chosen = sharpest[static_cast<size_t>(slice)];
        if (!chosen || candidate.sharpness > chosen->sharpness)
            chosen = &candidate;
    }
    QList<Candidate> result;
    // Slices without a candidate are skipped, so the result can be shorter than `count`. The
    // copies keep their ids and still compare equal to the originals.
    for (const Candidate* chosen : sharpest)
        if (chosen)
            result.append(*chosen);
    std::stable_sort(result.begin(), result.end(), [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    return result;
}

} // namespace sculptory::generation::VideoFrameExtractor
