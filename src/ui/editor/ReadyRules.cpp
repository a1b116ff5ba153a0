/*
 * Decides whether generation may start and which sentence explains it, working from plain inputs
 * and keeping no state. scanShortfall and highDetailPending feed both canGenerate and
 * generateBlocker, so the button and the line explaining it rest on the same tests. The remaining
 * functions turn unit crop rectangles into pixels, map a model's availability to what choosing it
 * does, and word notes and labels.
 */
#include "ui/editor/ReadyRules.h"

#include "core/Formatting.h"
#include "storage/StorageMonitor.h"

#include <algorithm>
#include <cmath>

namespace sculptory::ui::editor::ReadyRules {

namespace {

using Drive = Inputs::Drive;

// A pixel edge computed from a fraction can land a hair off a whole number (0.96 × 1000 is
// 960.0000000000001); such edges count as the whole number.
constexpr double kEdgeSlack = 1e-6;

// One failed row outranks any number still downloading, because it needs the user to act. The last
// text covers rows that are neither failed nor downloading. The first failure found is quoted as
// it stands and the next sentence follows directly, so the failure text has to bring its own full
// stop.
std::optional<QString> highDetailText(const Inputs& in)
{
    for (const HighDetailRow& row : in.highDetailRows)
        if (row.failure)
            return QStringLiteral("The high-detail texture download failed: ") + *row.failure
                + QStringLiteral(" Use Try again below, or turn off High-detail texture to generate now with the fast texture.");
    for (const HighDetailRow& row : in.highDetailRows)
        if (row.downloading)
            return QStringLiteral("The high-detail texture model is still downloading. It will be ready shortly, or turn "
                                  "off High-detail texture to generate now with the fast texture.");
    return QStringLiteral("High-detail texture is on but its model isn't installed. It will download, or turn "
                          "High-detail texture off to generate now.");
}

// What keeps the selected engine from running, whatever the drive says.
std::optional<QString> engineBlocker(const Inputs& in)
{
    // An unavailable engine is named before a missing texture model, since finishing that download
    // would not make the engine run.
    if (in.health.state == core::BackendHealth::State::unavailable)
        return in.health.message;
    if (highDetailPending(in))
        return highDetailText(in);
    return std::nullopt;
}

} // namespace

std::optional<QString> scanShortfall(const Inputs& in)
{
    if (!in.photoScanSelected || in.photoCount >= kScanMinimum)
        return std::nullopt;
    return QStringLiteral("Photo Scan needs at least %1 photos of the same object from different angles. This has "
                          "%2. Drop a folder of photos, or a video to pull frames from.")
        .arg(kScanMinimum)
        .arg(in.photoCount);
}

std::optional<QString> scanAdvice(const Inputs& in)
{
    // Speaks only between the two limits: below the minimum scanShortfall has its say, and from
    // the comfortable count on there is nothing to add. The two texts never appear together.
    if (!in.photoScanSelected || scanShortfall(in) || in.photoCount >= kScanComfortable)
        return std::nullopt;
    return QStringLiteral("%1 photos will produce something rough. Walking all the way around with %2+ gives it far "
                          "more to measure.")
        .arg(in.photoCount)
        .arg(kScanComfortable);
}

// An empty row list counts as nothing pending, as any_of is false for it.
bool highDetailPending(const Inputs& in)
{
    if (!in.tripoSGSelected || !in.preferHighDetailTexture)
        return false;
    return std::any_of(in.highDetailRows.cbegin(), in.highDetailRows.cend(),
                       [](const HighDetailRow& row) { return !row.ready; });
}

// Has to stay in step with generateBlocker, with one exception: a low drive still allows
// generating although generateBlocker returns a warning for it. A text from there does not by
// itself mean that the button is disabled.
bool canGenerate(const Inputs& in)
{
    // A Photo Scan short of photos can only fail: the line under the button says what it needs.
    return (in.drive == Drive::low || in.drive == Drive::ok)
        && in.health.state != core::BackendHealth::State::unavailable && !highDetailPending(in) && !scanShortfall(in);
}

std::optional<QString> generateBlocker(const Inputs& in)
{
    // Checked before the drive, so a scan short of photos is reported even when the drive is
    // blocked too.
    if (auto shortfall = scanShortfall(in))
        return shortfall;
    switch (in.drive) {
    case Drive::low:
        // A low drive only warns; a reason that disables the button is named first.
        if (auto blocker = engineBlocker(in))
            return blocker;
        return QStringLiteral("Workspace drive is low: ") + core::formatByteCount(in.freeBytes)
            + QStringLiteral(" free.");
    case Drive::ok: return engineBlocker(in);
    case Drive::notConfigured: return QStringLiteral("Select a workspace in Settings \u2192 Storage first.");
    case Drive::disconnected:
        return QStringLiteral("Connect \u201C") + (in.volumeName.isEmpty() ? QStringLiteral("Internal disk") : in.volumeName)
            + QStringLiteral("\u201D to generate.");
    case Drive::blocked:
        return QStringLiteral("Workspace drive is below ")
            + core::formatByteCount(storage::StorageMonitor::kBlockedBelowBytes)
            + QStringLiteral(" free. Generation is blocked.");
    }
    return std::nullopt;
}

std::optional<QString> highDetailCaption(bool preferHighDetail, const QList<HighDetailRow>& rows,
                                         std::optional<double> progress, std::optional<double> secondsLeft)
{
    if (!preferHighDetail)
        return QStringLiteral("Fast SD 2.1 texture. Turn on for a sharper SDXL texture (larger download, slower).");
    // An empty result leaves the caption out when a download failed; this is tested first, so one
    // failed row hides the progress of the others.
    if (std::any_of(rows.cbegin(), rows.cend(), [](const HighDetailRow& row) { return row.failure.has_value(); }))
        return std::nullopt;
    // Also true for an empty list, which matches highDetailPending: no rows means nothing to wait
    // for.
    if (std::all_of(rows.cbegin(), rows.cend(), [](const HighDetailRow& row) { return row.ready; }))
        return QStringLiteral("On. Sharper, closer to your photo. Slower, and uses more memory.");
    if (std::any_of(rows.cbegin(), rows.cend(), [](const HighDetailRow& row) { return row.downloading; })) {
        QString text = QStringLiteral("Downloading the high-detail model");
        // Rounded down, so 0.996 shows 99% and 100% appears only once the fraction reaches 1.
        if (progress)
            text += QStringLiteral(" (%1%)").arg(int(std::floor(*progress * 100)));
        if (secondsLeft)
            text += QStringLiteral(", ") + core::formatDuration(*secondsLeft) + QStringLiteral(" left");
        return text + QStringLiteral("… Generation waits until it's ready.");
    }
    return QStringLiteral("Getting the high-detail model (~8 GB) ready. Generation waits until it's done.");
}

// Leaves 4% free on every side, since 0.04 + 0.92 = 0.96.
QRectF initialCropRect() { return QRectF(0.04, 0.04, 0.92, 0.92); }

QRectF squaredCrop(const QRectF& unitRect, const QSize& imageSize)
{
    if (imageSize.isEmpty())
        return unitRect;
    const double width = imageSize.width();
    const double height = imageSize.height();
    // The square is measured in pixels, because equal unit fractions are not square on an oblong
    // image. For 4000 × 3000 and the initial crop the sides are 3680 and 2760; the shorter gives w
    // = 2760 / 4000 = 0.69 and h = 0.92, placed at x = 0.155, y = 0.04.
    const double side = std::min(unitRect.width() * width, unitRect.height() * height);
    const double w = side / width;
    const double h = side / height;
    const QPointF centre = unitRect.center();
    // A square reaching over an edge is moved back, not shrunk: centre 0.1 with w = 0.5 gives
    // -0.15, which becomes 0. The inner max keeps the upper bound from falling below 0, which
    // std::clamp does not allow.
    const double x = std::clamp(centre.x() - w / 2, 0.0, std::max(0.0, 1.0 - w));
    const double y = std::clamp(centre.y() - h / 2, 0.0, std::max(0.0, 1.0 - h));
    return QRectF(x, y, w, h);
}

std::optional<QRect> cropPixelRect(const QRectF& unitRect, const QSize& imageSize)
{
    // A nearly full rectangle counts as no crop. Callers get the same empty result further down
    // when nothing of the rectangle lies on the image.
    if (unitRect.width() > 0.99 && unitRect.height() > 0.99)
        return std::nullopt;
    const double width = imageSize.width();
    const double height = imageSize.height();
    // Edges round outwards so that partly covered pixels are kept: 100.4 to 200.3 becomes 100 to
    // 201. QRect's corner points are inclusive, hence the - 1 below, making column 200 the last
    // and the width 101.
    const int left = int(std::floor(unitRect.left() * width + kEdgeSlack));
    const int top = int(std::floor(unitRect.top() * height + kEdgeSlack));
    const int right = int(std::ceil(unitRect.right() * width - kEdgeSlack));
    const int bottom = int(std::ceil(unitRect.bottom() * height - kEdgeSlack));
    // A rectangle reaching past the edges keeps only what lies on the image.
    const QRect pixels = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), imageSize));
    if (pixels.isEmpty())
        return std::nullopt;
    return pixels;
}

EngineChoice engineChoice(app::ModelAvailability::Kind availability)
{
    using Kind = app::ModelAvailability::Kind;
    // There is no default case, so compilers can warn when a new kind is not handled. States that
    // are already in progress or that a click cannot change end in nothing.
    switch (availability) {
    case Kind::ready: return EngineChoice::select;
    case Kind::needsEngine: return EngineChoice::installEngine;
    case Kind::notDownloaded:
    case Kind::failed:
    // The Engines pane says what it lacks or why its check failed, and offers Try again.
    case Kind::notOffered:
    case Kind::engineCheckFailed: return EngineChoice::showEnginesPane;
    case Kind::restrictedHere: return EngineChoice::showLicencesPane;
    case Kind::notOnLinux:
    case Kind::settingUpEngine:
    case Kind::downloading:
    case Kind::insufficientMemory:
    case Kind::unsupported:
    case Kind::comingSoon: return EngineChoice::nothing;
    }
    return EngineChoice::nothing;
}

QString pendingImportsText(int waiting)
{
    return QString::number(waiting) + QStringLiteral(" more dropped file") + (waiting == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" waiting. Each loads here after you start this one");
}

QString viewsNote(int addedViews, bool photoScan)
{
    // The count leaves out the main photo, so 8 added views read as "9 photos loaded".
    if (addedViews >= 8)
        return QString::number(addedViews + 1)
            + (photoScan ? QStringLiteral(" photos loaded. Scroll to see them all. Photo Scan uses them as they are.")
                         : QStringLiteral(" photos loaded. Scroll to see them all. Click one to preview it."));
    return photoScan ? QStringLiteral("Add every side of the object, and click any to preview it. Photo Scan measures "
                                      "your photos as they are, so there is no background to remove.")
                     : QStringLiteral("Click a photo to preview it. Right-click to remove its background or set an "
                                      "added view as the main photo.");
}

QString viewsAddHelp(int maximumExtraViews)
{
    if (maximumExtraViews <= 0)
        return QStringLiteral("This model builds from a single photo, so extra views are not used. Pick TRELLIS.2 or "
                              "Photo Scan to combine several angles.");
    if (maximumExtraViews <= 3)
        return QStringLiteral("Add up to 3 more photos of the SAME object from other sides. The engine looks at all "
                              "views at once, so the back stops being a guess.");
    return QStringLiteral("Add more photos of the SAME object from every side. Photo Scan measures what it is shown, "
                          "so coverage is the whole game.");
}

QString memoryMessage(const QString& generatorName, int need, int available, int total)
{
    return generatorName + QStringLiteral(" usually wants about ") + QString::number(need)
        + QStringLiteral(" GB, but only ") + QString::number(available)
        + QStringLiteral(" GB is free right now (this computer has ") + QString::number(total)
        + QStringLiteral(" GB). It may run slowly or use swap, which can slow other apps. Generate anyway?");
}

QString cutRemainingMessage(int others)
{
    return QStringLiteral("Smart Cutout removes the background from one photo at a time. ") + QString::number(others)
        + QStringLiteral(" other photos still have theirs. For a Photo Scan, matching them all matters: the scan "
                         "rebuilds whatever it was shown, so a background left in on some frames can end up in the "
                         "model.");
}

QString frameTimeLabel(double seconds)
{
    // Fractions are cut off, not rounded, and minutes do not roll over into hours: 75.9 gives
    // "1:15" and 3661 gives "61:01".
    const long long whole = static_cast<long long>(std::trunc(seconds));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString frameSelectionSummary(int selected, int limit)
{
    if (selected == 0)
        return QStringLiteral("Pick at least one frame");
    return QStringLiteral("%1 of %2 selected").arg(selected).arg(limit);
}

QString useFramesTitle(int selected)
{
    return selected == 1 ? QStringLiteral("Use 1 frame") : QStringLiteral("Use %1 frames").arg(selected);
}

} // namespace sculptory::ui::editor::ReadyRules
