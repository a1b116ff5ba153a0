#pragma once

#include "export/ExportLook.h"
#include "export/RenderAngle.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector2D>
#include <QVector3D>

#include <optional>
#include <utility>
#include <vector>

// The renders behind the still page's previews and exports. Everything here blocks: run it on
// a worker thread, never on the GUI thread.
namespace sculptory::ui::StillRendering {

// One still as the page asks for it: what the renderer needs, plus the marks stamped on it.
struct Request {
    QString modelPath;
    QSize size;
    exporting::RenderAngle angle = exporting::RenderAngle::threeQuarter;
    exporting::RenderBackground background = exporting::RenderBackground::transparent;
    std::optional<QColor> customColor;
    std::optional<QVector3D> viewDirection;
    std::optional<QVector3D> viewUp;
    std::optional<float> framedHeight;
    std::optional<QVector2D> framedOffset;
    bool shadow = false;
    std::optional<exporting::ExportLook> look;
    // The source photos for the inset (none: no inset) and the watermark flag.
    QList<QImage> badges;
    bool watermark = false;
};

using AngleImages = std::vector<std::pair<exporting::RenderAngle, QImage>>;

// The plain render, without marks; null when the model cannot be loaded or drawn.
QImage renderPlain(const Request& request);
// The source-photo inset (when there are photos) and then the watermark (when asked).
QImage stamp(const QImage& image, const QList<QImage>& badges, bool watermark);
// A single still: the plain render, stamped.
QImage renderStamped(const Request& request);
// Every angle looking along its own direction, one after another, plain; angles that fail
// are left out, the rest keep their order.
AngleImages renderBatch(const Request& request, const std::vector<exporting::RenderAngle>& angles);
// The two-column sheet of the renders on `background`, stamped once; null without renders.
QImage combinedSheet(const AngleImages& renders, const QColor& background, const QList<QImage>& badges, bool watermark);
// PNG, or JPEG at quality 92; empty when the picture cannot be encoded.
QByteArray encode(const QImage& image, bool jpeg);

} // namespace sculptory::ui::StillRendering
