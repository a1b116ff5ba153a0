#pragma once

// The pure rules of the Activity window: its height, the texts of its rows, the progress of an
// engine being set up, the slices of the finished list and the queue's drag-and-drop offsets.

#include "core/GenerationEnums.h"
#include "mesh/Retopologizer.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::ui::activity {

// What the preferred height of the Activity content depends on.
struct HeightInputs {
    bool popover = false;
    bool queueNote = false;
    bool generating = false;
    bool renderingVideo = false;
    int downloading = 0; // catalogue rows downloading, those of installing engines included
    int queued = 0;
    int finished = 0;    // the whole recently finished list, not only the rows shown
};

inline constexpr int kContentWidth = 400;
inline constexpr int kMinContentHeight = 120;
inline constexpr int kMaxContentHeight = 540;

// The preferred content height in pixels, between 120 and 540; taller content scrolls.
int contentHeight(const HeightInputs& in);

// The progress of one engine being set up: its weights and its engine pack, each a fraction
// from 0 to 1 while it runs.
struct InstallProgress {
    std::optional<double> weights;
    std::optional<double> engine;

    // The mean of the parts present; 0 with neither.
    double fraction() const;
    // The pack is checked and unpacked once its download is nearly done and the weights are in.
    bool verifying() const;
};

// What an install row shows: an indeterminate bar while verifying, else the fraction (raised
// to at least 0.02) and the detail text.
struct InstallRowContent {
    bool indeterminate = false;
    double bar = 0;
    QString text;
};
InstallRowContent installRowContent(const InstallProgress& progress, const std::optional<QString>& remaining);

// The detail line of a weight download: "42%, 3 min 5 s left" while an estimate is known,
// else the download's own detail text.
QString downloadDetail(double percent, const QString& detail, const std::optional<QString>& remaining);

// The whole percent of a fraction, cut toward zero.
int wholePercent(double fraction);

QString presetTitle(core::GenerationPreset preset);
// The running row's short stage name; "Starting" before the first stage.
QString stageShortName(std::optional<core::GenerationStage> stage);

// The running row's status line: "Structure 48% · Balanced · ≈ 4 min left", or while paused
// "Paused (48%) · Balanced".
QString runningDetail(bool paused, int percent, std::optional<core::GenerationStage> stage,
                      core::GenerationPreset preset, const std::optional<QString>& timeRemaining);

// The finished row's summary line.
QString finishedSubtitle(const core::GenerationJob& job);

// Minutes shown for a queued request's typical run time, rounded half away from zero.
std::optional<int> typicalMinutes(std::optional<double> seconds);

// The Up next header: why the queue waits, if it does.
QString upNextTitle(bool queueHeld, bool batteryHold, bool engineMoveHold);

// The retopology row's stage text.
QString retopoStageText(mesh::Retopologizer::Stage stage);

// The recently finished jobs split for the two sections: up to 6 that need attention (not
// completed) and up to 12 completed, each in the list's order.
struct FinishedSlices {
    QList<core::GenerationJob> attention;
    QList<core::GenerationJob> finished;
};
FinishedSlices sliceFinished(const QList<core::GenerationJob>& sessionFinished);

// A queued row dropped on another: the source index and the offset to move it to; none when
// the payload is no queued request's id, the target is unknown, or it was dropped on itself.
struct QueueMove {
    int from = 0;
    int toOffset = 0;
    friend bool operator==(const QueueMove&, const QueueMove&) = default;
};
std::optional<QueueMove> queueMove(const QList<QUuid>& queue, const QString& payload, const QUuid& target);

// The fill of the running row's progress bar: the share of the track, never under 6 pixels.
double progressFillWidth(double trackWidth, int percent);

} // namespace sculptory::ui::activity
