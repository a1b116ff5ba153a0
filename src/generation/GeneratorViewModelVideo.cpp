// Video frames in the generator view model: sampling a dropped clip, the advice for a scan,
// and turning the chosen frames into the main photo and extra views.

#include "generation/GeneratorViewModel.h"

#include "core/ImageIOUtils.h"
#include "generation/JobNaming.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::generation {

namespace {

constexpr double kWorkingDimension = 720;
// A scan samples three times as many moments as an ordinary run, because photogrammetry needs many
// viewpoints while a run picks only a few photos.
constexpr int kScanSamples = 72;
constexpr int kRunSamples = 24;

core::AppError videoError(const QString& description)
{
    return core::AppError(QStringLiteral("Could not read that video"), description,
                          QStringLiteral("Try a different clip, or drop a photo instead."));
}

} // namespace

// Resets the state left by an earlier clip, then samples in the background. m_isExtractingVideo
// stays true until a result arrives, sampling fails or cancelVideoExtraction clears it.
void GeneratorViewModel::beginVideoExtraction(const QString& path)
{
    assign(m_lastVideoPath, std::optional<QString>(path), Field::lastVideoPath);
    assign(m_isExtractingVideo, true, Field::isExtractingVideo);
    assign(m_videoFrames, std::optional<QList<VideoFrameExtractor::Candidate>>(), Field::videoFrames);
    assign(m_videoAdvice, std::optional<QString>(), Field::videoAdvice);
    // The file name becomes the later job name: "my_red-chair.mov" gives "my red chair".
    assign(m_videoSourceName, std::optional<QString>(JobNaming::humanizedName(QFileInfo(path).completeBaseName())),
           Field::videoSourceName);

    // Room for more than three extra views marks a scan; that choice sets the sample count and
    // whether advice is given.
    const bool forScan = maximumExtraViews() > 3;
    // Each sampling has its own token: cancelling stops the one running, not a later one.
    m_videoCancel = storage::CancelToken();
    const storage::CancelToken cancel = m_videoCancel;
    // The sampling works on captured copies only. Members are touched in the returned function, so
    // keep view model access out of the outer part.
    inBackground([this, path, forScan, cancel]() -> std::function<void()> {
        // Held by shared pointer so that copies of the returned function share one result, and so
        // that the frames can be moved out of a lambda that is not mutable.
        auto result = std::make_shared<VideoFrameExtractor::ExtractionResult>(
            VideoFrameExtractor::candidates(path, forScan ? kScanSamples : kRunSamples, kWorkingDimension, cancel));
        return [this, forScan, cancel, result] {
            if (auto* error = std::get_if<VideoFrameExtractor::ExtractionError>(result.get())) {
                // A sampling the user stopped ends quietly.
                if (error->kind != VideoFrameExtractor::ExtractionError::Kind::cancelled) {
                    setPresentedError(videoError(error->description));
                    assign(m_isExtractingVideo, false, Field::isExtractingVideo);
                }
                return;
            }
            // A cancel can arrive after sampling has succeeded but before this runs. Without the
            // test, the cleared frames would come back.
            if (cancel.isCancelled() || !m_isExtractingVideo)
                return;
            auto& extraction = std::get<VideoFrameExtractor::Extraction>(*result);
            // The frame count must be read here, before the candidates are moved into
            // m_videoFrames below.
            if (forScan)
                assign(m_videoAdvice,
                       JobNaming::scanAdvice(extraction.durationSeconds, int(extraction.candidates.size())),
                       Field::videoAdvice);
            assign(m_videoFrames, std::optional<QList<VideoFrameExtractor::Candidate>>(std::move(extraction.candidates)),
                   Field::videoFrames);
            assign(m_isExtractingVideo, false, Field::isExtractingVideo);
        };
    });
}

// Also the last step of applyVideoFrames, where it serves as the clean-up. m_lastVideoPath is
// kept.
void GeneratorViewModel::cancelVideoExtraction()
{
    m_videoCancel.cancel();
    assign(m_isExtractingVideo, false, Field::isExtractingVideo);
    assign(m_videoFrames, std::optional<QList<VideoFrameExtractor::Candidate>>(), Field::videoFrames);
    assign(m_videoSourceName, std::optional<QString>(), Field::videoSourceName);
    assign(m_videoAdvice, std::optional<QString>(), Field::videoAdvice);
}

void GeneratorViewModel::applyVideoFrames(const QList<QUuid>& ids)
{
    if (!m_videoFrames)
        return;
    QList<VideoFrameExtractor::Candidate> chosen;
    // Ids that match no current frame are skipped.
    for (const QUuid& id : ids) {
        const auto found = std::find_if(m_videoFrames->begin(), m_videoFrames->end(),
                                        [&](const VideoFrameExtractor::Candidate& frame) { return frame.id == id; });
        if (found != m_videoFrames->end())
            chosen.append(*found);
    }
    // Time order decides the roles: the earliest chosen frame becomes the main photo, whatever
    // order the ids came in.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    if (chosen.isEmpty())
        return;

    const QString folderPath = m_services.videoFramesFolder.isEmpty()
                                   ? QDir::temp().filePath(QStringLiteral("Sculptory-video-frames"))
                                   : m_services.videoFramesFolder;
    QDir().mkpath(folderPath);
    const QDir folder(folderPath);
    QStringList written;
    for (qsizetype k = 0; k < chosen.size(); ++k) {
        // A frame at 3.5 s in second place becomes "frame-00350-01.png". The index keeps two
        // frames within the same hundredth from sharing a file.
        const int hundredths = static_cast<int>(chosen[k].time * 100);
        const QString path = folder.filePath(QString::asprintf("frame-%05d-%02d.png", hundredths, int(k)));
        if (!core::ImageIOUtils::writePNG(chosen[k].image, path))
            written.append(path);
    }
    if (written.isEmpty())
        return;

    // Copied before the import, so that the name set after it does not depend on what importImage
    // does to m_videoSourceName.
    const std::optional<QString> videoName = m_videoSourceName;
    // takeFirst also removes the main photo from the list, so addViewImages gets only the others.
    importImage(written.takeFirst());
    setPendingName(videoName);
    addViewImages(written);
    cancelVideoExtraction();
}

} // namespace sculptory::generation
