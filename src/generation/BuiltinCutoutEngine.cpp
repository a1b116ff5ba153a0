/*
 * Turns a photo into its subject on a transparent background, leaving the analysis to a plug-in
 * and doing the checks and the final composition here. cutout() turns away tiny input, looks up
 * the plug-in's function, lets it fill a SubjectSearch, then maps the outcome to an error for the
 * user or goes on to composed(). There the mask from the search becomes the alpha of the input's
 * own pixels. The helpers at the top build the error texts.
 */
#include "generation/BuiltinCutoutEngine.h"

#include "generation/detail/CutoutAnalysis.h"

#include "core/PluginLibrary.h"

#include <algorithm>

namespace sculptory::generation {

namespace {

core::AppError analysisFailed(const QString& description)
{
    return core::AppError(QStringLiteral("Smart Cutout failed"),
                          QStringLiteral("Built-in cutout couldn’t analyze this image (%1).").arg(description),
                          QStringLiteral("Try a different photo, or use manual crop with a transparent PNG."));
}

core::AppError noSubject()
{
    return core::AppError(QStringLiteral("No subject found"),
                          QStringLiteral("Smart Cutout couldn’t find a clear foreground object in this image."),
                          QStringLiteral("Use a photo with a single, well-separated object. Or crop closer to the object first."));
}

core::AppError renderFailed()
{
    return core::AppError(QStringLiteral("Smart Cutout failed"),
                          QStringLiteral("The cutout mask couldn’t be rendered to an image."),
                          QStringLiteral("Try again, or use manual crop."));
}

core::AppError cancelled()
{
    return core::AppError(QStringLiteral("Cutout stopped"), QStringLiteral("The cutout was stopped before it finished."),
                          QStringLiteral("Start it again when you need it."));
}

core::AppError pluginMissing(const std::string& why)
{
    return core::AppError(QStringLiteral("Smart Cutout isn’t available"),
                          QStringLiteral("Built-in cutout’s plug-in couldn’t be loaded (%1).").arg(QString::fromStdString(why)),
                          QStringLiteral("Reinstall Sculptory, or use manual crop with a transparent PNG."));
}

// The input photo with the mask as its alpha (times its own alpha, when it has one).
QImage composed(const QImage& input, const QImage& mask)
{
    // Straight alpha is needed for the loop, which replaces alpha and leaves the colours as they
    // are; premultiplied colours would depend on the old alpha. The premultiplied form is made
    // once, at the end.
    QImage result = input.convertToFormat(QImage::Format_ARGB32);
    // The loop reads the mask at the photo's coordinates, one byte per pixel, so another size or
    // format would give wrong values or run past a row. The empty image makes cutout() return
    // renderFailed().
    if (result.isNull() || result.size() != mask.size() || mask.format() != QImage::Format_Grayscale8)
        return {};
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* alpha = mask.constScanLine(y);
        // The two alphas multiply and the division rounds down: alpha 128 under mask value 128
        // becomes 128 * 128 / 255 = 64, and a pixel that was transparent already stays so.
        for (int x = 0; x < result.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * alpha[x] / 255);
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QString BuiltinCutoutEngine::id() const
{
    return QString::fromLatin1(kID);
}

QString BuiltinCutoutEngine::displayName() const
{
    return QStringLiteral("Smart Cutout (Built-in cutout)");
}

CutoutAvailability BuiltinCutoutEngine::availability() const
{
    return CutoutAvailability::available();
}

double BuiltinCutoutEngine::pinholeRadius(QSize imageSize)
{
    const double shorter = std::min(imageSize.width(), imageSize.height());
    // A shorter side of 2048 gives 4; below 1536 the lower bound of 3 applies, and above 3072 the
    // upper bound of 6.
    return std::min(std::max(shorter * 0.001953125, 3.0), 6.0);
}

core::Result<QImage> BuiltinCutoutEngine::cutout(const QImage& image, const storage::CancelToken& cancel) const
{
    if (image.isNull() || image.width() < 8 || image.height() < 8)
        return analysisFailed(QStringLiteral("the image is empty or too small"));
    std::string why;
    const auto find =
        core::pluginFunction<detail::FindSubjectEntry>(SCULPTORY_CUTOUT_PLUGIN, detail::kFindSubjectSymbol, &why);
    if (!find)
        return pluginMissing(why);
    detail::SubjectSearch search;
    find(image, pinholeRadius(image.size()), cancel, &search);
    switch (search.outcome) {
    case detail::SubjectSearch::Outcome::noSubject:
        return noSubject();
    case detail::SubjectSearch::Outcome::cancelled:
        return cancelled();
    case detail::SubjectSearch::Outcome::failed:
        return analysisFailed(search.failure);
    case detail::SubjectSearch::Outcome::found:
        break;
    }
    QImage result = composed(image, search.mask);
    if (result.isNull())
        return renderFailed();
    return result;
}

} // namespace sculptory::generation
