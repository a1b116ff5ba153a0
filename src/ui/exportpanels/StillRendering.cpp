/*
 * Turns a Request into finished pictures and encoded bytes. renderPlain makes the bare picture,
 * stamp adds the marks, and encode produces the file data. Single stills are stamped straight
 * after rendering, while batch renders stay plain so that combinedSheet can lay them out first and
 * stamp the sheet once. A null image passes through stamp and becomes empty bytes in encode, so
 * callers can test for failure at the end.
 */
#include "ui/exportpanels/StillRendering.h"

#include "ui/exportpanels/StillSettings.h"

#include "export/ExportManager.h"
#include "export/ModelSnapshotRenderer.h"
#include "export/Watermark.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace sculptory::ui::StillRendering {

namespace {

constexpr int kJpegQuality = 92;

scene::Color sceneColor(const QColor& colour)
{
    // A QColor may be held as HSV or another model; converting first gives plain RGB components.
    const QColor rgb = colour.toRgb();
    return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
}

} // namespace

QImage renderPlain(const Request& request)
{
    if (request.modelPath.isEmpty())
        return {};
    exporting::ModelSnapshotRenderer::StillOptions options;
    options.size = QSizeF(request.size);
    options.angle = request.angle;
    options.background = request.background;
    if (request.customColor)
        options.customColor = sceneColor(*request.customColor);
    options.viewDirection = request.viewDirection;
    options.viewUp = request.viewUp;
    options.framedHeight = request.framedHeight;
    options.framedOffset = request.framedOffset;
    options.clay = false;
    options.shadow = request.shadow;
    options.look = request.look;
    return exporting::ModelSnapshotRenderer::renderStill(request.modelPath, options);
}

QImage stamp(const QImage& image, const QList<QImage>& badges, bool watermark)
{
    if (image.isNull())
        return image;
    // The inset goes on before the watermark, and is told whether one will follow.
    QImage stamped = badges.isEmpty() ? image : exporting::SourceBadge::apply(image, badges, watermark);
    if (watermark)
        stamped = exporting::Watermark::apply(stamped);
    return stamped;
}

QImage renderStamped(const Request& request)
{
    return stamp(renderPlain(request), request.badges, request.watermark);
}

AngleImages renderBatch(const Request& request, const std::vector<exporting::RenderAngle>& angles)
{
    AngleImages renders;
    for (const exporting::RenderAngle angle : angles) {
        Request one = request;
        one.angle = angle;
        // These describe one particular view and would override or shift each angle's own, so
        // every copy drops them; framedHeight stays, along with the size, background and look.
        one.viewDirection.reset();
        one.viewUp.reset();
        one.framedOffset.reset();
        QImage image = renderPlain(one);
        // A failed angle leaves no gap, so the result can be shorter than `angles`; match pictures
        // by the angle in each pair, not by position.
        if (!image.isNull())
            renders.emplace_back(angle, std::move(image));
    }
    return renders;
}

QImage combinedSheet(const AngleImages& renders, const QColor& background, const QList<QImage>& badges, bool watermark)
{
    QList<QImage> images;
    for (const auto& [angle, image] : renders)
        images << image;
    const QImage sheet = exporting::ExportManager::contactSheet(images, background, kSheetGap, kSheetColumns);
    return stamp(sheet, badges, watermark);
}

QByteArray encode(const QImage& image, bool jpeg)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer is opened before the writer gets it, since QImageWriter needs a writable device.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
    if (jpeg)
        writer.setQuality(kJpegQuality);
    // A JPEG has no alpha: flatten onto white rather than let the encoder drop it to black.
    QImage source = image;
    if (jpeg && image.hasAlphaChannel()) {
        // RGB32 has no alpha channel, so drawing over the white fill blends translucent pixels
        // into it: half-transparent black comes out mid-grey.
        source = QImage(image.size(), QImage::Format_RGB32);
        source.fill(Qt::white);
        QPainter painter(&source);
        painter.drawImage(0, 0, image);
    }
    // A failed write may leave partial data in `bytes`, so an empty array is returned instead.
    if (!writer.write(source))
        return {};
    return bytes;
}

} // namespace sculptory::ui::StillRendering
