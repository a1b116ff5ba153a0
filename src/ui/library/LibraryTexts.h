#pragma once

// The Library's texts and small rules that the screen, its cards, tiles, menus and empty
// states share: pure functions of their arguments, table-tested.

#include "core/AppError.h"
#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"
#include "ui/library/LibraryFilter.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sculptory::ui::library {

// What the card of the running job shows while it runs.
struct LiveProgress {
    int percent = 0;
    QString stage;
    friend bool operator==(const LiveProgress&, const LiveProgress&) = default;
};

// The coordinator's state a card reads to decide whether its job is the live run.
struct RunSnapshot {
    bool generating = false;
    std::optional<QString> currentJobID;
    int percent = 0;
    std::optional<core::GenerationStage> stage;
    bool paused = false;
};

QString presetTitle(core::GenerationPreset preset);
// "Generating mesh", "Exporting model", …; "Starting" before the first stage, "Paused" while paused.
QString stageTitle(std::optional<core::GenerationStage> stage, bool paused);
// The live progress of `job` when it is the run in progress; none otherwise.
std::optional<LiveProgress> liveProgress(const GenerationJob& job, const RunSnapshot& run);
// The card's one-line subtitle.
QString cardSubtitle(const GenerationJob& job, const std::optional<LiveProgress>& live, const QDateTime& now,
                     const LibraryFilter::ModelName& modelName = library::modelName);
// The card's name for assistive technology.
QString cardAccessibleName(const GenerationJob& job, const QString& subtitle, bool available);
// "Double-click to open in the 3D viewer" or "… this job’s screen".
QString cardHelp(const GenerationJob& job);
// The label of a card's More button: "More actions for " and the job's name.
QString moreActionsLabel(const GenerationJob& job);
// The help on a finished card's rotate arrows: "Move across the preview to rotate".
QString rotateHelp();

// The status pill at the bottom of a card that is not live; none for a completed job.
struct PillSpec {
    QString text;
    QString symbol;
    enum class Tint { inkSecondary, danger, warning } tint;
    QString help;
};
std::optional<PillSpec> statusPill(const GenerationJob& job);

// "Queued · next" for the first waiting request, "Queued · 2" and so on.
QString queuedPillText(int position);

// The filter menu's label: "Last 7 days · TripoSR"; none without date window and model.
std::optional<QString> activeFilterLabel(LibraryFilter::DateWindow window, const std::optional<QString>& activeModelName);
// What a search looked at, and which switches would widen it.
QString searchScopeMessage(bool searchEngines, bool searchFileTypes);

// The empty-results panel: texts and what its buttons do.
struct EmptyStateContent {
    enum class Action { newProject, clearSearch, clearFilters, openModelFile, showAll };
    struct Button {
        QString title;
        Action action;
        friend bool operator==(const Button&, const Button&) = default;
    };
    QString symbol;
    QString title;
    QString message;
    std::optional<Button> primary;
    std::optional<Button> secondary;
};
EmptyStateContent emptyResults(const LibraryFilter& filter, const std::optional<QString>& activeFilterLabel,
                            bool searchEngines, bool searchFileTypes);
// The drafts scope's panel when no draft is shown; none when drafts are listed.
std::optional<EmptyStateContent> emptyDrafts(const QString& search, qsizetype matchingDrafts, qsizetype drafts);

// The delete confirmation for one or several jobs.
struct DeleteConfirmation {
    QString title;
    QString message;
    QString confirm;
};
DeleteConfirmation deleteConfirmation(const QList<GenerationJob>& jobs);

// Drafts.
struct PresetLabel {
    QString title;
    QString symbol;
};
PresetLabel draftPresetLabel(const QString& presetRaw);
// "· 3 views" for a draft with two extra views; empty without extra views.
QString draftViewsText(qsizetype extraViews);
QString matchingDraftsCaption(qsizetype count);

// The offline banner.
QString offlineTitle(const std::optional<QString>& volumeName);
QString offlineMessage(qsizetype jobCount);

// The print resolution of model exports started from the Library: 160, 224 or 288.
int printResolution(const QString& printQualityRaw);

// The error shown for a failure that is not already a user-facing error.
core::AppError exportFailedError(const QString& description);

} // namespace sculptory::ui::library
