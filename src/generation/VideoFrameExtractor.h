#pragma once

#include "storage/CancelToken.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <variant>

// Samples frames evenly across a video, measures how sharp each one is, and picks a spread
// of sharp frames. Keeps no state. Decoding runs in-process on FFmpeg's libraries and takes
// seconds for long clips: call `candidates` off the GUI thread. `sharpness` and `select` are
// pure and may run anywhere.
namespace sculptory::generation::VideoFrameExtractor {

// One sampled frame.
struct Candidate {
    QUuid id = QUuid::createUuid();
    double time = 0;  // seconds: the time that was asked for, not the decoded frame's own
    QImage image;     // upright, at most the working dimension on its longer side
    double sharpness = 0;

    // Candidates are identified by their id.
    friend bool operator==(const Candidate& a, const Candidate& b) { return a.id == b.id; }
};

// Why a video gave no frames.
struct ExtractionError {
    enum class Kind {
        noVideoTrack,     // the file reads but holds no video stream
        noFramesDecoded,  // zero or unknown duration, or no frame decoded at any sample time
        unreadable,       // the container could not be opened or read
        cancelled,        // the caller's token was cancelled
    };
    Kind kind;
    QString description; // a sentence for the user
};

struct Extraction {
    QList<Candidate> candidates; // ordered by time
    double durationSeconds = 0;
};

using ExtractionResult = std::variant<Extraction, ExtractionError>;

// Lower-case extensions of the files taken as video: "mov", "mp4", "m4v".
const QStringList& supportedExtensions();
// Whether a file name's extension, lower-cased, is one of them.
bool isVideoFile(const QString& path);

// The times asked for: n = max(sampleCount, 4) instants at (i + 0.5) / n of the duration,
// each held at a resolution of 1/600 s.
QList<double> sampleTimes(double durationSeconds, int sampleCount);

// Samples the video at `path`. Each frame is the first one decoded within 0.2 s of its
// sample time, turned upright by the stream's display rotation, fitted into 1280 x 1280 and
// then scaled down to at most `workingDimension` on its longer side. A sample whose frame
// cannot be decoded is left out. The token is checked between samples.
ExtractionResult candidates(const QString& path, int sampleCount, double workingDimension,
                            const storage::CancelToken& cancel = {});

// Mean squared forward gradient of the image drawn, stretched, into a 160 x 160 grey
// bitmap (159 x 159 differences in each direction); larger is sharper. 0 for a null image.
double sharpness(const QImage& image);

// At most `count` candidates spread over time: the candidates' time span is cut into
// `count` equal slices and the sharpest of each occupied slice is kept (the earlier one on
// a tie). Ordered by time.
QList<Candidate> select(const QList<Candidate>& candidates, int count);

} // namespace sculptory::generation::VideoFrameExtractor
