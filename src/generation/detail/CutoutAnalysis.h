#pragma once

#include "storage/CancelToken.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

// The built-in cutout's image analysis (GrabCut and connected components over OpenCV) lives
// in the cutout plug-in (src/generation/plugin/), loaded the first time a photo is cut out,
// so that no start loads OpenCV and the numeric libraries behind it. Qt and standard types
// only cross between the two.
namespace sculptory::generation::detail {

// What the search for a photo's subject came to.
struct SubjectSearch {
    enum class Outcome { found, noSubject, cancelled, failed };
    Outcome outcome = Outcome::failed;
    QImage mask;     // when found: grey, the photo's size, the subject white with a soft edge
    QString failure; // when failed: the analysis' reason, e.g. "not enough memory"
};

// GrabCut seeded from the photo's border on a reduced copy, the foreground's larger connected
// parts kept, the mask scaled back up and its pinholes closed by a disc of `pinholeRadius`
// pixels. Clearly transparent pixels of the photo are background. The token is checked
// between iterations.
using FindSubjectEntry = void (*)(const QImage& photo, double pinholeRadius, const storage::CancelToken& cancel,
                                  SubjectSearch* result);
inline constexpr char kFindSubjectSymbol[] = "sculptoryFindSubject";

// The object under `point` for click-to-select (see generation/CutoutObjectMask.h).
using FindObjectEntry = void (*)(const QImage& photo, const QImage& mask, QPointF point, std::optional<QImage>* result);
inline constexpr char kFindObjectSymbol[] = "sculptoryFindObject";

} // namespace sculptory::generation::detail
