/*
 * Works out what the project window and its sidebar show from plain snapshots passed in by the
 * caller. One path takes a ProjectShellInput through display() to a ProjectDisplay, from which
 * selection() picks the sidebar entry and stages() the stage control, so both agree on what is on
 * screen. The other path takes a SidebarSource through rows() to an ordered, filtered list. A
 * finished job's row leaves there without its wording, because that depends on the current day;
 * subtitle() supplies it afterwards.
 */
#include "ui/shell/ProjectShellState.h"

#include <QLocale>

namespace sculptory::ui {

using core::JobStatus;

QString title(ProjectStage stage)
{
    switch (stage) {
    case ProjectStage::source: return QStringLiteral("Source");
    case ProjectStage::generate: return QStringLiteral("Generate");
    case ProjectStage::model: return QStringLiteral("Model");
    }
    return {};
}

QString toRaw(LibraryScope scope)
{
    switch (scope) {
    case LibraryScope::all: return QStringLiteral("all");
    case LibraryScope::drafts: return QStringLiteral("drafts");
    case LibraryScope::imported: return QStringLiteral("imported");
    }
    return {};
}

std::optional<LibraryScope> libraryScopeFromRaw(QStringView raw)
{
    // Searching through toRaw() keeps the two directions in step: a scope added to
    // kAllLibraryScopes and toRaw() is found here without a second table. The match is exact and
    // case-sensitive, so "Drafts" gives nullopt.
    for (const LibraryScope scope : kAllLibraryScopes)
        if (raw == toRaw(scope))
            return scope;
    return std::nullopt;
}

QString SidebarSelection::key() const
{
    // The prefix keeps equal ids of different kinds apart: a job and a draft that both have the id
    // "7" become "job:7" and "draft:7".
    switch (kind) {
    case Kind::library: return QStringLiteral("library:") + toRaw(scope);
    case Kind::composer: return QStringLiteral("composer");
    case Kind::job: return QStringLiteral("job:") + id;
    case Kind::draft: return QStringLiteral("draft:") + id;
    case Kind::queued: return QStringLiteral("queued:") + requestID.toString(QUuid::WithoutBraces);
    }
    return {};
}

namespace ProjectShell {

// The checks run in order of precedence: the library screen hides everything else, then a job
// opened for viewing wins over the current run, and only then does the phase decide. Moving a
// check changes what shows while a run goes on in the background.
ProjectDisplay display(const ProjectShellInput& input)
{
    using Phase = ProjectShellInput::Phase;
    if (input.screen == ProjectShellInput::Screen::library)
        return ProjectDisplay::library(input.scope);
    if (input.viewedJob) {
        const auto& job = *input.viewedJob;
        if (job.status == JobStatus::completed)
            return ProjectDisplay::finished(job.id, job.isImported);
        // Any viewed job that is not completed shows as stopped, even one whose record still says
        // running; only the failed status sets the error flag.
        return ProjectDisplay::stopped(job.id, job.status == JobStatus::failed);
    }
    const std::optional<QString> currentID =
        input.currentJob ? std::optional<QString>(input.currentJob->id) : std::nullopt;
    switch (input.phase) {
    case Phase::idle: return input.hasImage ? ProjectDisplay::composer() : ProjectDisplay::empty();
    // An active composer covers a running or finished job, but not a failed or cancelled one:
    // those phases below go to the stopped display without looking at composerActive.
    case Phase::generating: return input.composerActive ? ProjectDisplay::composer() : ProjectDisplay::running(currentID);
    case Phase::finished:
        if (input.composerActive)
            return ProjectDisplay::composer();
        if (input.currentJob)
            return ProjectDisplay::finished(input.currentJob->id, input.currentJob->isImported);
        return ProjectDisplay::empty();
    case Phase::failed: return ProjectDisplay::stopped(currentID, true);
    case Phase::cancelled: return ProjectDisplay::stopped(currentID, false);
    }
    return ProjectDisplay::empty();
}

std::optional<SidebarSelection> selection(const ProjectDisplay& display)
{
    switch (display.kind) {
    case ProjectDisplay::Kind::library: return SidebarSelection::library(display.scope);
    case ProjectDisplay::Kind::running:
    case ProjectDisplay::Kind::finished:
    case ProjectDisplay::Kind::stopped:
        // Running and stopped displays may lack a job id, and then no entry is selected.
        if (display.jobID)
            return SidebarSelection::job(*display.jobID);
        return std::nullopt;
    case ProjectDisplay::Kind::composer:
    // The empty display selects the composer as well, although rows() lists a composer row only
    // when the source has a composer name.
    case ProjectDisplay::Kind::empty: return SidebarSelection::composer();
    }
    return std::nullopt;
}

// Each item's flags are given in the order selected, enabled, done, error. The viewing argument
// matters only for a finished display; in the other kinds the display itself fixes the selected
// stage. Stages not assigned in a case keep all their flags off.
std::optional<QList<StageItem>> stages(const ProjectDisplay& display, ProjectStage viewing)
{
    StageItem source{ProjectStage::source};
    StageItem generate{ProjectStage::generate};
    StageItem model{ProjectStage::model};
    switch (display.kind) {
    case ProjectDisplay::Kind::library: return std::nullopt;
    case ProjectDisplay::Kind::finished:
        if (display.isImported)
            return std::nullopt;
        source = {ProjectStage::source, viewing == ProjectStage::source, true, true, false};
        generate = {ProjectStage::generate, viewing == ProjectStage::generate, true, true, false};
        model = {ProjectStage::model, viewing == ProjectStage::model, true, false, false};
        break;
    case ProjectDisplay::Kind::stopped:
        // Without a job id the source stage stays disabled, though it still counts as done.
        source = {ProjectStage::source, false, display.jobID.has_value(), true, false};
        generate = {ProjectStage::generate, true, true, false, display.failed};
        break;
    case ProjectDisplay::Kind::running:
        // During a run the source is marked done but cannot be opened, which leaves generate as
        // the only enabled stage.
        source = {ProjectStage::source, false, false, true, false};
        generate = {ProjectStage::generate, true, true, false, false};
        break;
    case ProjectDisplay::Kind::composer:
    case ProjectDisplay::Kind::empty: source = {ProjectStage::source, true, true, false, false}; break;
    }
    return QList<StageItem>{source, generate, model};
}

} // namespace ProjectShell

namespace SidebarProjects {

namespace {

QString photoCountText(int count)
{
    return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

// Strips spaces and tabs only, and gives an empty text for a query made of nothing else, which
// rows() treats as no filter.
QString trimmedQuery(const QString& query)
{
    qsizetype begin = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(query.at(begin)))
        ++begin;
    while (end > begin && blank(query.at(end - 1)))
        --end;
    return query.mid(begin, end - begin);
}

QString triangleText(std::int64_t count)
{
    if (count < 1000)
        return QStringLiteral("%1 tris").arg(count);
    // Integer division rounds down: 12,999 becomes "12k tris" and 1,500,000 becomes "1500k tris".
    return QStringLiteral("%1k tris").arg(count / 1000);
}

// "Today", "Yesterday", a weekday within the week ("Mon"), else the day ("Mar 4").
QString shortDate(const QDateTime& date, const QDateTime& now)
{
    // Both moments are converted to local time before the days are compared, so "Today" follows
    // the user's midnight and not that of UTC.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    const QLocale posix = QLocale::c();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Today and yesterday are already handled, so this covers two to six days back. With today on
    // the 10th, the 4th to the 8th give a weekday and the 3rd gives the month and day. Seven days
    // back would repeat today's weekday name. Future dates also fall through to the month and day.
    if (day > today.addDays(-7) && day < today)
        return posix.toString(day, QStringLiteral("ddd"));
    return posix.toString(day, QStringLiteral("MMM d"));
}

} // namespace

SidebarProject row(const core::GenerationJob& job, const std::optional<QString>& importedFormat)
{
    SidebarProject project{SidebarSelection::job(job.id), job.name, {}, SidebarProject::Kind::completed};
    // Imported is tested before the status, so an imported job never gets a summary, and a missing
    // flag counts as not imported.
    if (job.imported.value_or(false)) {
        project.kind = SidebarProject::Kind::imported;
        project.subtitle = importedFormat ? QStringLiteral("Imported · ") + *importedFormat : QStringLiteral("Imported");
        return project;
    }
    switch (job.status) {
    case JobStatus::completed:
        project.summary = JobSummary{job.meshStats ? std::optional(job.meshStats->triangles) : std::nullopt, job.createdAt};
        break;
    case JobStatus::failed:
        project.kind = SidebarProject::Kind::failed;
        project.subtitle = QStringLiteral("Failed");
        break;
    case JobStatus::cancelled:
        project.kind = SidebarProject::Kind::cancelled;
        project.subtitle = QStringLiteral("Stopped");
        break;
    // rows() handles the job that is really running by itself, so a record that reaches this point
    // from there with a running status belongs to a run that is no longer active.
    case JobStatus::running:
        project.kind = SidebarProject::Kind::failed;
        project.subtitle = QStringLiteral("Interrupted");
        break;
    }
    return project;
}

// The order is composer, running job, queue, drafts, then the remaining jobs in the order of the
// source. The search comes last, over the finished list.
QList<SidebarProject> rows(const SidebarSource& source, const QString& query)
{
    QList<SidebarProject> result;
    result.reserve(1 + source.queue.size() + source.drafts.size() + source.jobs.size());
    if (source.composerName)
        result.append({SidebarSelection::composer(), *source.composerName, source.composerSubtitle,
                       SidebarProject::Kind::composer});
    // A running id that matches no job in the list adds no row.
    if (source.runningJobID) {
        for (const auto& job : source.jobs) {
            if (job.id != *source.runningJobID)
                continue;
            const QString stage = source.isPaused ? QStringLiteral("Paused") : source.runningStage;
            const QString percent = QStringLiteral("%1%").arg(source.runningPercent);
            SidebarProject running{SidebarSelection::job(job.id), job.name,
                                   stage.isEmpty() ? percent : stage + QStringLiteral(" · ") + percent,
                                   SidebarProject::Kind::running};
            running.percent = source.runningPercent;
            result.append(running);
            break;
        }
    }
    for (qsizetype i = 0; i < source.queue.size(); ++i) {
        SidebarProject queued{SidebarSelection::queued(source.queue[i].id), source.queue[i].name,
                              i == 0 ? QStringLiteral("Queued · next") : QStringLiteral("Queued"),
                              SidebarProject::Kind::queued};
        queued.position = int(i) + 1;
        result.append(queued);
    }
    for (const auto& draft : source.drafts) {
        if (source.openDraftID && draft.id == *source.openDraftID)
            continue;
        result.append({SidebarSelection::draft(draft.id), draft.name,
                       QStringLiteral("Draft · ") + photoCountText(draft.photoCount), SidebarProject::Kind::draft});
    }
    for (const auto& job : source.jobs) {
        // The running job already has its row above; without this skip it would appear twice, the
        // second time as a history entry.
        if (source.runningJobID && job.id == *source.runningJobID)
            continue;
        const auto format = job.imported.value_or(false) ? source.importedFormats.constFind(job.id)
                                                          : source.importedFormats.constEnd();
        result.append(row(job, format != source.importedFormats.constEnd() ? std::optional(*format) : std::nullopt));
    }

    // Filtering after the rows are built keeps queue positions true: with A and B queued, a search
    // for "b" shows B with position 2 and "Queued", not "Queued · next". Only names are searched,
    // not subtitles.
    const QString needle = trimmedQuery(query);
    if (needle.isEmpty())
        return result;
    QList<SidebarProject> matching;
    for (const auto& project : result)
        if (project.name.contains(needle, Qt::CaseInsensitive))
            matching.append(project);
    return matching;
}

QString subtitle(const SidebarProject& row, const QDateTime& now)
{
    if (!row.summary)
        return row.subtitle;
    const QString date = shortDate(row.summary->createdAt, now);
    return row.summary->triangles ? triangleText(*row.summary->triangles) + QStringLiteral(" · ") + date : date;
}

// The "all" count covers every job whatever its status, but no drafts: five jobs, two of them
// imported, and three drafts give 5, 3 and 2 for all, drafts and imported.
std::map<LibraryScope, int> counts(const QList<core::GenerationJob>& jobs, int draftCount)
{
    int imported = 0;
    for (const auto& job : jobs)
        imported += job.imported.value_or(false) ? 1 : 0;
    return {{LibraryScope::all, int(jobs.size())}, {LibraryScope::drafts, draftCount}, {LibraryScope::imported, imported}};
}

} // namespace SidebarProjects

} // namespace sculptory::ui
