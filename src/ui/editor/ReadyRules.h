#pragma once

#include "app/ModelAvailability.h"
#include "core/BackendHealth.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// The setup page's pure rules: whether Generate may start and which single line explains
// why not (or warns), the Photo Scan advice, the crop rectangle's squaring and its pixel
// bounds, and the page's counted texts.
namespace sculptory::ui::editor::ReadyRules {

// One row the high-detail texture needs, as the download manager sees it now.
struct HighDetailRow {
    bool ready = false;                 // installed, a developer setup, or (Photo Scan) usable here
    std::optional<QString> failure;     // the failed install's message
    bool downloading = false;
};

struct Inputs {
    bool photoScanSelected = false;
    bool tripoSGSelected = false;
    int photoCount = 0; // extra views, plus one for a main photo
    enum class Drive { notConfigured, disconnected, blocked, low, ok };
    Drive drive = Drive::ok;
    std::int64_t freeBytes = 0;     // low, blocked and ok
    QString volumeName;             // disconnected: the drive's name; empty for the internal disk
    core::BackendHealth health{core::BackendHealth::State::ready, {}};
    bool preferHighDetailTexture = false;
    QList<HighDetailRow> highDetailRows;
};

constexpr int kScanMinimum = 8;
constexpr int kScanComfortable = 30;

std::optional<QString> scanShortfall(const Inputs& in);
std::optional<QString> scanAdvice(const Inputs& in);
bool highDetailPending(const Inputs& in);
bool canGenerate(const Inputs& in);
// The one warning line under the Generate button. The line always names a reason that
// disables the button when there is one, before a low-drive warning that does not.
std::optional<QString> generateBlocker(const Inputs& in);

// The high-detail texture row's caption; none while a failure is shown instead.
// `progress` is the combined download progress (0 to 1), `secondsLeft` the largest time
// left among the rows that have one.
std::optional<QString> highDetailCaption(bool preferHighDetail, const QList<HighDetailRow>& rows,
                                         std::optional<double> progress, std::optional<double> secondsLeft);

// --- Engine choice -----------------------------------------------------------------------------
// What picking an engine in the generate card does, by where that engine stands.
enum class EngineChoice {
    select,             // it becomes the selected engine
    installEngine,      // its weights are in: the engine pack installs, and it is selected when ready
    showEnginesPane,    // Settings › Engines, where it can be downloaded (the selection stays)
    showLicencesPane,   // Settings › Licences: its licence keeps it from this territory
    nothing,            // being set up or downloaded already, or it cannot run here
};
EngineChoice engineChoice(app::ModelAvailability::Kind availability);

// --- Crop ------------------------------------------------------------------------------------
// The rectangle a new crop starts from: a 4 % inset on every side.
QRectF initialCropRect();
// The largest square (in pixels of an image of `imageSize`) of the rectangle's smaller side,
// about its centre, moved back inside the image.
QRectF squaredCrop(const QRectF& unitRect, const QSize& imageSize);
// The unit rectangle in whole pixels of an image of `imageSize`, widened outwards to the
// smallest whole-pixel rectangle holding it and kept inside the image; none when the
// rectangle covers more than 99 % in both directions (nothing to cut) or nothing of the image.
std::optional<QRect> cropPixelRect(const QRectF& unitRect, const QSize& imageSize);

// --- Texts -------------------------------------------------------------------------------------
// "2 more dropped files waiting. Each loads here after you start this one".
QString pendingImportsText(int waiting);
// The views card's note under the thumbnails.
QString viewsNote(int addedViews, bool photoScan);
// The help of the views card's "Add" button for an engine taking `maximumExtraViews`.
QString viewsAddHelp(int maximumExtraViews);
// The memory question's message.
QString memoryMessage(const QString& generatorName, int need, int available, int total);
// The offer to cut out the other photos.
QString cutRemainingMessage(int others);
// The video frame picker's texts.
QString frameTimeLabel(double seconds);
QString frameSelectionSummary(int selected, int limit);
QString useFramesTitle(int selected);

} // namespace sculptory::ui::editor::ReadyRules
