#pragma once

#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

// What the project window shows, derived by pure functions from a snapshot of the
// application model. Nothing here holds state.
namespace sculptory::ui {

enum class ProjectStage { source = 0, generate = 1, model = 2 };
inline constexpr std::array kAllProjectStages{ProjectStage::source, ProjectStage::generate, ProjectStage::model};
QString title(ProjectStage stage); // "Source", "Generate", "Model"

enum class LibraryScope { all, drafts, imported };
inline constexpr std::array kAllLibraryScopes{LibraryScope::all, LibraryScope::drafts, LibraryScope::imported};
QString toRaw(LibraryScope scope); // "all", "drafts", "imported"
std::optional<LibraryScope> libraryScopeFromRaw(QStringView raw);

// Which sidebar entry is selected.
struct SidebarSelection {
    enum class Kind { library, composer, job, draft, queued };
    Kind kind = Kind::composer;
    LibraryScope scope = LibraryScope::all; // library
    QString id;                             // job and draft ids
    QUuid requestID;                        // queued

    static SidebarSelection library(LibraryScope scope) { return {Kind::library, scope, {}, {}}; }
    static SidebarSelection composer() { return {Kind::composer, LibraryScope::all, {}, {}}; }
    static SidebarSelection job(QString id) { return {Kind::job, LibraryScope::all, std::move(id), {}}; }
    static SidebarSelection draft(QString id) { return {Kind::draft, LibraryScope::all, std::move(id), {}}; }
    static SidebarSelection queued(QUuid id) { return {Kind::queued, LibraryScope::all, {}, id}; }

    // A text naming the selection, unique per selection ("job:ID", "library:all").
    QString key() const;

    friend bool operator==(const SidebarSelection&, const SidebarSelection&) = default;
};

struct ProjectShellInput {
    enum class Screen { library, editor };
    enum class Phase { idle, generating, finished, failed, cancelled };
    struct JobRef {
        QString id;
        core::JobStatus status = core::JobStatus::running;
        bool isImported = false;
        friend bool operator==(const JobRef&, const JobRef&) = default;
    };

    Screen screen = Screen::editor;
    LibraryScope scope = LibraryScope::all;
    Phase phase = Phase::idle;
    std::optional<JobRef> viewedJob;
    std::optional<JobRef> currentJob;
    bool composerActive = false;
    bool hasImage = false;
};

struct ProjectDisplay {
    enum class Kind { library, running, finished, stopped, composer, empty };
    Kind kind = Kind::empty;
    LibraryScope scope = LibraryScope::all; // library
    std::optional<QString> jobID;           // running, finished (always set), stopped
    bool isImported = false;                // finished
    bool failed = false;                    // stopped

    static ProjectDisplay library(LibraryScope scope) { return {Kind::library, scope, {}, false, false}; }
    static ProjectDisplay running(std::optional<QString> jobID) { return {Kind::running, {}, std::move(jobID), false, false}; }
    static ProjectDisplay finished(QString jobID, bool isImported) { return {Kind::finished, {}, std::move(jobID), isImported, false}; }
    static ProjectDisplay stopped(std::optional<QString> jobID, bool failed) { return {Kind::stopped, {}, std::move(jobID), false, failed}; }
    static ProjectDisplay composer() { return {Kind::composer, {}, {}, false, false}; }
    static ProjectDisplay empty() { return {Kind::empty, {}, {}, false, false}; }

    friend bool operator==(const ProjectDisplay&, const ProjectDisplay&) = default;
};

struct StageItem {
    ProjectStage stage = ProjectStage::source;
    bool isSelected = false;
    bool isEnabled = false;
    bool isDone = false;
    bool hasError = false;
    friend bool operator==(const StageItem&, const StageItem&) = default;
};

// What a finished job's row says under its name ("12k tris · Today"): its triangle count and
// its date, the date in words relative to the day it is read. A row keeps these facts and the
// words are made when the row is drawn, so a long list pays only for the rows on screen.
struct JobSummary {
    std::optional<std::int64_t> triangles;
    QDateTime createdAt;

    friend bool operator==(const JobSummary&, const JobSummary&) = default;
};

struct SidebarSource {
    struct Draft {
        QString id;
        QString name;
        int photoCount = 1;
    };
    struct Queued {
        QUuid id;
        QString name;
    };

    // The history's own list, shared rather than copied: every job is a row, and the sidebar
    // reads them all on each refresh.
    QList<core::GenerationJob> jobs;
    // The format each imported job came in, by job id, where its folder tells.
    QHash<QString, QString> importedFormats;
    QList<Draft> drafts;
    QList<Queued> queue;
    std::optional<QString> runningJobID;
    int runningPercent = 0;
    QString runningStage;
    bool isPaused = false;
    std::optional<QString> composerName;
    QString composerSubtitle;
    std::optional<QString> openDraftID;
};

struct SidebarProject {
    enum class Kind { running, queued, composer, draft, completed, failed, cancelled, imported };
    SidebarSelection id;
    QString name;
    QString subtitle; // empty when the row has a summary instead
    Kind kind = Kind::completed;
    int percent = 0;  // running
    int position = 0; // queued
    std::optional<JobSummary> summary = std::nullopt; // a finished job: its subtitle, in words by subtitle()

    friend bool operator==(const SidebarProject&, const SidebarProject&) = default;
};

namespace ProjectShell {
ProjectDisplay display(const ProjectShellInput& input);
std::optional<SidebarSelection> selection(const ProjectDisplay& display);
// Three items in stage order, or none when no stage control is shown.
std::optional<QList<StageItem>> stages(const ProjectDisplay& display, ProjectStage viewing);
} // namespace ProjectShell

namespace SidebarProjects {
QList<SidebarProject> rows(const SidebarSource& source, const QString& query);
SidebarProject row(const core::GenerationJob& job, const std::optional<QString>& importedFormat = std::nullopt);
// The line under the row's name as it reads at `now`: a finished job's summary in words
// ("12k tris · Today", "950 tris · Yesterday", "Mon", "Mar 4"), any other row's subtitle.
QString subtitle(const SidebarProject& row, const QDateTime& now);
std::map<LibraryScope, int> counts(const QList<core::GenerationJob>& jobs, int draftCount);
} // namespace SidebarProjects

} // namespace sculptory::ui
