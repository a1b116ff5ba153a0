#include "generation/detail/CutoutAnalysis.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace sculptory::generation::detail {

namespace {

// GrabCut's cost grows with the pixel count: it works on a copy this long at most.
constexpr int kWorkingSide = 512;
constexpr int kIterations = 4;
// An object that fills almost the whole photo is the background around the click; one no
// larger than twice the sure seed is nothing but the seed itself.
constexpr double kLargestObject = 0.9;
constexpr double kSmallestObjectOfSeed = 2.0;

cv::Mat viewOf(const QImage& image, int type)
{
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

// The 8-connected part of a 0/255 mask that holds `seed`; empty when the seed is not in it.
cv::Mat partHolding(const cv::Mat& mask, cv::Point seed)
{
    if (mask.at<uchar>(seed) == 0)
        return {};
    cv::Mat labels;
    cv::connectedComponents(mask, labels, 8, CV_32S);
    return labels == labels.at<int>(seed);
}

std::optional<QImage> findObject(const QImage& photo, const QImage& mask, QPointF point)
{
    try {
        const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
        const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
        const double scale = std::min(1.0, double(kWorkingSide) / std::max(photo.width(), photo.height()));
        cv::Mat colour;
        cv::Mat kept;
        cv::resize(viewOf(rgb, CV_8UC3), colour, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::resize(viewOf(grey, CV_8UC1), kept, colour.size(), 0, 0, cv::INTER_AREA);
        kept = kept >= 128;
        // Faint fixed noise: runs of one flat colour make GrabCut's colour models degenerate,
        // which costs seconds and gains nothing.
        cv::Mat noise(colour.size(), CV_16SC3);
        cv::RNG random(0x5eed);
        random.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(-3), cv::Scalar::all(4));
        cv::Mat widened;
        colour.convertTo(widened, CV_16SC3);
        widened += noise;
        widened.convertTo(colour, CV_8UC3);

        const cv::Point click(std::clamp(int(point.x() * colour.cols), 0, colour.cols - 1),
                              std::clamp(int(point.y() * colour.rows), 0, colour.rows - 1));
        const int side = std::min(colour.cols, colour.rows);
        const int sure = std::max(2, side / 64);
        const int likely = std::max(6, side / 8);

        // What the mask keeps under the click is probably the object; elsewhere a disc around
        // the click is. Everything else is probably background, the photo's edge surely so
        // unless the seed reaches it.
        cv::Mat labels(colour.size(), CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
        cv::Mat seed = partHolding(kept, click);
        if (seed.empty()) {
            seed = cv::Mat::zeros(colour.size(), CV_8UC1);
            cv::circle(seed, click, likely, cv::Scalar(255), cv::FILLED);
        }
        cv::Mat edge = cv::Mat::zeros(colour.size(), CV_8UC1);
        cv::rectangle(edge, cv::Rect(0, 0, colour.cols, colour.rows), cv::Scalar(255), 2);
        labels.setTo(cv::GC_BGD, edge & ~seed);
        labels.setTo(cv::GC_PR_FGD, seed);
        cv::circle(labels, click, sure, cv::Scalar(cv::GC_FGD), cv::FILLED);

        cv::Mat backgroundModel;
        cv::Mat foregroundModel;
        cv::grabCut(colour, labels, cv::Rect(), backgroundModel, foregroundModel, kIterations, cv::GC_INIT_WITH_MASK);
        const cv::Mat foreground = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
        cv::Mat object = partHolding(foreground, click);
        if (object.empty())
            return std::nullopt;
        const double area = cv::countNonZero(object);
        const double seedArea = M_PI * sure * sure;
        if (area > kLargestObject * double(object.total()) || area <= kSmallestObjectOfSeed * seedArea)
            return std::nullopt;

        // Back to the photo's size with a soft edge one working pixel wide.
        cv::GaussianBlur(object, object, cv::Size(3, 3), 0);
        QImage result(photo.size(), QImage::Format_Grayscale8);
        cv::Mat out = viewOf(result, CV_8UC1);
        cv::resize(object, out, out.size(), 0, 0, cv::INTER_LINEAR);
        return result;
    } catch (const cv::Exception&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

} // namespace sculptory::generation::detail

extern "C" Q_DECL_EXPORT void sculptoryFindObject(const QImage& photo, const QImage& mask, QPointF point,
                                                  std::optional<QImage>* result)
{
    *result = sculptory::generation::detail::findObject(photo, mask, point);
}
