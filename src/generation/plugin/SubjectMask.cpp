#include "generation/detail/CutoutAnalysis.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace sculptory::generation::detail {

namespace {

// GrabCut works on a copy of at most this many pixels on the longer side: its cost grows
// with the pixel count, and the mask is scaled back up and cleaned at full size.
constexpr int kWorkingSide = 512;
constexpr int kIterations = 5;
// A part of the foreground is kept when it covers at least this share of the picture and
// of the largest part; smaller specks are background noise.
constexpr double kMinimumPartOfImage = 0.001;
constexpr double kMinimumPartOfLargest = 0.05;
// A foreground this small or this large is no subject on a background.
constexpr double kSmallestSubject = 0.002;
constexpr double kLargestSubject = 0.97;

// The photo's colours as an OpenCV matrix over a copy the function owns, and the mask of
// its clearly transparent pixels (empty for an opaque photo).
struct Pixels {
    QImage rgb;
    cv::Mat colour;
    cv::Mat transparent;
};

Pixels pixelsOf(const QImage& image)
{
    Pixels pixels;
    pixels.rgb = image.convertToFormat(QImage::Format_RGB888);
    pixels.colour = cv::Mat(pixels.rgb.height(), pixels.rgb.width(), CV_8UC3, pixels.rgb.bits(),
                            static_cast<size_t>(pixels.rgb.bytesPerLine()));
    if (image.hasAlphaChannel()) {
        const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
        const cv::Mat alphaView(alpha.height(), alpha.width(), CV_8UC1, const_cast<uchar*>(alpha.constBits()),
                                static_cast<size_t>(alpha.bytesPerLine()));
        pixels.transparent = alphaView < 128;
    }
    return pixels;
}

// True when something inside the picture stands out from the colours along its border: a
// picture of one colour, or of its border's noise only, has no subject to cut out.
// Transparent pixels take no part.
bool standsOutFromBorder(const cv::Mat& colour, const cv::Mat& transparent, int band)
{
    cv::Mat border(colour.size(), CV_8UC1, cv::Scalar(255));
    border(cv::Rect(band, band, colour.cols - 2 * band, colour.rows - 2 * band)).setTo(0);
    if (!transparent.empty())
        border.setTo(0, transparent);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(colour, mean, deviation, border);
    cv::Mat difference;
    cv::absdiff(colour, mean, difference);
    difference.convertTo(difference, CV_32FC3);
    cv::Mat distance;
    cv::transform(difference.mul(difference), distance, cv::Matx13f(1, 1, 1));
    cv::sqrt(distance, distance);
    const double spread = std::sqrt(deviation[0] * deviation[0] + deviation[1] * deviation[1] + deviation[2] * deviation[2]);
    const double threshold = std::max(20.0, 3.0 * spread);
    cv::Mat outstandingPixels = distance > threshold;
    if (!transparent.empty())
        outstandingPixels.setTo(0, transparent);
    const double outstanding = cv::countNonZero(outstandingPixels);
    return outstanding >= kSmallestSubject * colour.total();
}

// Keeps the parts of a 0/255 mask large enough to be a subject; returns the kept area.
int keepSubjectParts(cv::Mat& mask)
{
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int label = 1; label < count; ++label)
        largest = std::max(largest, stats.at<int>(label, cv::CC_STAT_AREA));
    const double minimum = std::max(kMinimumPartOfImage * double(mask.total()), kMinimumPartOfLargest * largest);
    std::vector<uchar> keep(static_cast<size_t>(count), 0);
    int kept = 0;
    for (int label = 1; label < count; ++label) {
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        if (area >= minimum) {
            keep[static_cast<size_t>(label)] = 255;
            kept += area;
        }
    }
    for (int y = 0; y < mask.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        uchar* out = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            out[x] = keep[static_cast<size_t>(row[x])];
    }
    return kept;
}

// The mask, in an image of its own.
SubjectSearch found(const cv::Mat& mask)
{
    QImage image(mask.cols, mask.rows, QImage::Format_Grayscale8);
    if (image.isNull())
        return {SubjectSearch::Outcome::failed, {}, QStringLiteral("not enough memory")};
    for (int y = 0; y < mask.rows; ++y)
        std::copy_n(mask.ptr<uchar>(y), mask.cols, image.scanLine(y));
    return {SubjectSearch::Outcome::found, image, {}};
}

SubjectSearch findSubject(const QImage& image, double pinholeRadius, const storage::CancelToken& cancel)
{
    const SubjectSearch noSubject{SubjectSearch::Outcome::noSubject, {}, {}};
    const SubjectSearch cancelled{SubjectSearch::Outcome::cancelled, {}, {}};
    try {
        const Pixels pixels = pixelsOf(image);
        const double scale = std::min(1.0, double(kWorkingSide) / std::max(image.width(), image.height()));
        cv::Mat small;
        cv::Mat smallTransparent;
        if (scale < 1.0) {
            cv::resize(pixels.colour, small, cv::Size(), scale, scale, cv::INTER_AREA);
            if (!pixels.transparent.empty())
                cv::resize(pixels.transparent, smallTransparent, small.size(), 0, 0, cv::INTER_NEAREST);
        } else {
            small = pixels.colour.clone();
            smallTransparent = pixels.transparent;
        }

        // The border band seeds the background; everything inside may be the subject.
        const int band = std::max(2, static_cast<int>(std::lround(0.02 * std::min(small.cols, small.rows))));
        if (!standsOutFromBorder(small, smallTransparent, band))
            return noSubject;
        cv::Mat labels(small.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
        labels(cv::Rect(band, band, small.cols - 2 * band, small.rows - 2 * band)).setTo(cv::GC_PR_FGD);
        if (!smallTransparent.empty())
            labels.setTo(cv::GC_BGD, smallTransparent);

        cv::Mat backgroundModel;
        cv::Mat foregroundModel;
        for (int iteration = 0; iteration < kIterations; ++iteration) {
            if (cancel.isCancelled())
                return cancelled;
            cv::grabCut(small, labels, cv::Rect(), backgroundModel, foregroundModel, 1,
                        iteration == 0 ? cv::GC_INIT_WITH_MASK : cv::GC_EVAL);
        }
        cv::Mat foreground = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
        const int kept = keepSubjectParts(foreground);
        if (kept < kSmallestSubject * foreground.total() || kept > kLargestSubject * foreground.total())
            return noSubject;
        if (cancel.isCancelled())
            return cancelled;

        // Back to full size with a soft edge, then close the pinholes the segmentation leaves.
        cv::Mat mask;
        cv::GaussianBlur(foreground, foreground, cv::Size(3, 3), 0);
        cv::resize(foreground, mask, pixels.colour.size(), 0, 0, cv::INTER_LINEAR);
        const int radius = static_cast<int>(std::lround(pinholeRadius));
        const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
        cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        return found(mask);
    } catch (const cv::Exception& error) {
        return {SubjectSearch::Outcome::failed, {}, QString::fromStdString(error.err)};
    } catch (const std::bad_alloc&) {
        return {SubjectSearch::Outcome::failed, {}, QStringLiteral("not enough memory")};
    }
}

} // namespace

} // namespace sculptory::generation::detail

extern "C" Q_DECL_EXPORT void sculptoryFindSubject(const QImage& photo, double pinholeRadius,
                                                   const sculptory::storage::CancelToken& cancel,
                                                   sculptory::generation::detail::SubjectSearch* result)
{
    *result = sculptory::generation::detail::findSubject(photo, pinholeRadius, cancel);
}
