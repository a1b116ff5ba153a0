/*
 * Turns the job history into the list the library shows, and makes the short texts that go with
 * it. apply() first drops jobs by scope, kind, model and date, then either matches and ranks the
 * rest against the query or, with no query, orders them by name or leaves them in history order.
 * The search, isNarrowing(), summary() and matchRanges() share trimmed(), so a query of blanks
 * counts as no query in all of them. apply() works from its arguments and the filter's fields and
 * changes neither. modelsInHistory() gives jobs without a model the same key that apply() tests
 * for.
 */
#include "ui/library/LibraryFilter.h"

#include "ui/library/LibraryTexts.h"
#include "ui/library/NaturalCompare.h"

#include "storage/ModelManifest.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace sculptory::ui::library {

namespace {

// Tab is a control character, not a space separator, so it is tested by itself. Line breaks are
// not matched, while a no-break space is.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A job without the flag counts as not imported.
bool isImported(const GenerationJob& job) { return job.imported.value_or(false); }

QDateTime startOfDay(const QDate& date, const QDateTime& reference)
{
    // Midnight is taken in the reference's time zone, so that the day boundaries agree with the
    // date read from it.
    return QDateTime(date, QTime(0, 0), reference.timeZone());
}

// Case- and diacritic-folded copy with one character per character of `text`.
QString fold(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const QString d = c.decomposition();
        // Keeps the first character of the decomposition, so "é" becomes "e". One character out
        // for each one in is what lets matchRanges() use positions in the folded text on the
        // original.
        QChar base = d.isEmpty() ? c : d.front();
        out.append(base.toCaseFolded());
    }
    return out;
}

} // namespace

QString LibraryFilter::trimmed(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // Checking begin < end stops the scan on text that is all blanks, which comes out empty. For "
    // cat " begin stops at 2 and end at 5.
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QDateTime> LibraryFilter::windowStart(DateWindow window, const QDateTime& now)
{
    const QDate today = now.date();
    switch (window) {
    case DateWindow::any: return std::nullopt;
    case DateWindow::today: return startOfDay(today, now);
    // Today is one of the days, so seven days means going back six: on 10 March the window opens
    // on 4 March at 00:00. The month goes back 29 days for the same reason.
    case DateWindow::week: return startOfDay(today.addDays(-6), now);
    case DateWindow::month: return startOfDay(today.addDays(-29), now);
    case DateWindow::year: return startOfDay(QDate(today.year(), 1, 1), now);
    }
    return std::nullopt;
}

QStringList LibraryFilter::fileTypes(const GenerationJob& job)
{
    QStringList types;
    for (const auto& path : {job.glbPath, job.usdzPath, job.optimizedModelPath}) {
        if (!path)
            continue;
        // The file name is split off first so that a dot in a folder name is not taken for an
        // extension: "/jobs.v2/model" gives no type. Two paths with the same extension list it
        // twice.
        const QString fileName = path->section(u'/', -1);
        const qsizetype dot = fileName.lastIndexOf(u'.');
        if (dot < 0)
            continue;
        const QString ext = fileName.mid(dot + 1).toUpper();
        if (!ext.isEmpty())
            types << ext;
    }
    return types;
}

QList<GenerationJob> LibraryFilter::apply(const QList<GenerationJob>& jobs, const QDateTime& now,
                                          const ModelName& modelName) const
{
    // None of the jobs passed in count as drafts, so this scope yields an empty list before any
    // other test.
    if (scope == Scope::drafts)
        return {};
    const auto bound = windowStart(window, now);
    const auto keeps = [&](const GenerationJob& job) {
        if (scope == Scope::imported && !isImported(job))
            return false;
        const bool completedWithStats = job.status == core::JobStatus::completed && job.meshStats;
        switch (kind) {
        case Kind::all: break;
        case Kind::textured:
            // Opened models count too: their texture size is measured when they are opened.
            if (!completedWithStats || job.meshStats->textureSize <= 0)
                return false;
            break;
        // Needs a measured texture size of exactly 0, so a completed job without mesh stats fits
        // neither this kind nor the textured one.
        case Kind::shapeOnly:
            if (isImported(job) || !completedWithStats || job.meshStats->textureSize != 0)
                return false;
            break;
        case Kind::photoScans:
            if (isImported(job) || job.generatorID != kPhotoScanID)
                return false;
            break;
        case Kind::imported:
            if (!isImported(job))
                return false;
            break;
        }
        if (modelID) {
            // kUnknownModelID picks the jobs with no generatorID at all. For another model, a job
            // without one compares unequal and is dropped.
            if (*modelID == kUnknownModelID ? job.generatorID.has_value() : job.generatorID != *modelID)
                return false;
        }
        // The window has just a lower bound, and a job created exactly at that moment stays.
        return !(bound && job.createdAt < *bound);
    };
    // A view that keeps every job (all models, any date: the library as it opens) shares the
    // history's list instead of copying each record.
    qsizetype firstLeftOut = 0;
    while (firstLeftOut < jobs.size() && keeps(jobs.at(firstLeftOut)))
        ++firstLeftOut;
    QList<GenerationJob> kept;
    if (firstLeftOut == jobs.size()) {
        // Assigning a QList shares its data, so no job is copied here.
        kept = jobs;
    } else {
        // If the first job to drop is at index 3, jobs 0 to 2 are copied as they are and testing
        // resumes at 4, because 3 is already known to fail.
        kept.append(jobs.cbegin(), jobs.cbegin() + firstLeftOut);
        for (qsizetype i = firstLeftOut + 1; i < jobs.size(); ++i) {
            if (keeps(jobs.at(i)))
                kept << jobs.at(i);
        }
    }

    const QString q = trimmed(query);
    if (q.isEmpty()) {
        if (sort == Sort::name) {
            // Keys are folded once; the sort then compares without allocating.
            QList<std::pair<NaturalKey, qsizetype>> keys;
            keys.reserve(kept.size());
            for (qsizetype i = 0; i < kept.size(); ++i)
                keys.append({NaturalKey(kept.at(i).name), i});
            // Sorting key and position pairs avoids moving whole job records about, and stability
            // leaves jobs with equal names in history order.
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                return naturalCompare(a.first, b.first) < 0;
            });
            QList<GenerationJob> sorted;
            sorted.reserve(kept.size());
            for (const auto& key : keys)
                sorted << kept.at(key.second);
            return sorted;
        }
        return kept;
    }

    // From here the sort setting is not consulted: results are ordered by how well the name
    // matches.
    const QString lowerQ = q.toLower();
    QList<std::pair<int, qsizetype>> ranked; // class, position
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const auto& job = kept.at(i);
        bool match = job.name.contains(q, Qt::CaseInsensitive);
        // The tests run one after another until one matches, starting with the name. The callback
        // may be unset, and it may find no name for an engine; both count as no match here.
        if (!match && searchEngines && job.generatorID && modelName) {
            const auto name = modelName(*job.generatorID);
            match = name && name->contains(q, Qt::CaseInsensitive);
        }
        // The preset is not searched for imported jobs.
        if (!match && searchEngines && !isImported(job))
            match = presetTitle(job.preset).contains(q, Qt::CaseInsensitive);
        if (!match && searchFileTypes) {
            const auto types = fileTypes(job);
            match = std::any_of(types.begin(), types.end(),
                                [&](const QString& t) { return t.contains(q, Qt::CaseInsensitive); });
        }
        if (!match)
            continue;
        const QString lowerName = job.name.toLower();
        // For the query "cat", "Catbus" gets 0, "Black cat" gets 1, and a job found through its
        // model, preset or file type gets 2.
        const int cls = lowerName.startsWith(lowerQ) ? 0 : lowerName.contains(lowerQ) ? 1 : 2;
        ranked.append({cls, i});
    }
    // Pairs compare by class and then by position, so history order holds within a class.
    std::stable_sort(ranked.begin(), ranked.end());
    QList<GenerationJob> result;
    result.reserve(ranked.size());
    for (const auto& [cls, i] : ranked)
        result << kept.at(i);
    return result;
}

bool LibraryFilter::isNarrowing() const
{
    // Scope and kind are left out, so choosing a kind alone does not count as narrowing.
    return !trimmed(query).isEmpty() || window != DateWindow::any || modelID.has_value();
}

QString LibraryFilter::summary(qsizetype count, const std::optional<QString>& modelName) const
{
    // Zero takes the plural. With every part present the line reads: 3 generations matching "cat"
    // from a model's name · last 7 days.
    QString line = count == 1 ? QStringLiteral("1 generation")
                              : QString::number(count) + QStringLiteral(" generations");
    const QString q = trimmed(query);
    if (!q.isEmpty())
        line += QStringLiteral(" matching \"") + q + u'"';
    if (modelName)
        line += QStringLiteral(" from ") + *modelName;
    if (window != DateWindow::any)
        line += QStringLiteral(" · ") + title(window).toLower();
    return line;
}

QString LibraryFilter::triangleText(qint64 count)
{
    if (count < 1000)
        return QString::number(count) + QStringLiteral(" tris");
    // Integer division rounds down: 1999 gives "1k tris" and 1500000 gives "1500k tris".
    return QString::number(count / 1000) + QStringLiteral("k tris");
}

QString LibraryFilter::shortDate(const QDateTime& date, const QDateTime& now)
{
    // Both dates must be in one time zone before their calendar days are compared, or a job made
    // near midnight could land on the wrong day.
    const QDateTime local = date.toTimeZone(now.timeZone());
    const QDate day = local.date();
    const QDate today = now.date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const qint64 days = day.daysTo(today);
    const QLocale posix(QLocale::C);
    // After the returns above, weekday names serve dates 2 to 6 days old. At 7 days the weekday
    // would be the same as today's, so the month and day are used, as they are for dates in the
    // future.
    const QString pattern = (days >= 0 && days <= 6) ? QStringLiteral("ddd") : QStringLiteral("MMM d");
    return posix.toString(local, pattern);
}

QList<LibraryFilter::Range> LibraryFilter::matchRanges(const QString& query, const QString& text)
{
    const QString q = trimmed(query);
    if (q.isEmpty())
        return {};
    // Both sides are folded alike, so "cafe" finds "Café".
    const QString fq = fold(q);
    const QString ft = fold(text);
    QList<Range> ranges;
    qsizetype from = 0;
    while (from <= ft.size()) {
        const qsizetype at = ft.indexOf(fq, from);
        if (at < 0)
            break;
        ranges.append({at, fq.size()});
        // Continues after the match, so ranges never overlap: "aa" in "aaaa" gives 0 and 2. The
        // empty query was turned away above, so this step moves forward each time.
        from = at + fq.size();
    }
    return ranges;
}

QString LibraryFilter::title(Kind kind)
{
    switch (kind) {
    case Kind::all: return QStringLiteral("All");
    case Kind::textured: return QStringLiteral("Textured");
    case Kind::shapeOnly: return QStringLiteral("Shape only");
    case Kind::photoScans: return QStringLiteral("Photo Scans");
    case Kind::imported: return QStringLiteral("Imported");
    }
    return {};
}

QString LibraryFilter::title(DateWindow window)
{
    switch (window) {
    case DateWindow::any: return QStringLiteral("Any time");
    case DateWindow::today: return QStringLiteral("Today");
    case DateWindow::week: return QStringLiteral("Last 7 days");
    case DateWindow::month: return QStringLiteral("Last 30 days");
    case DateWindow::year: return QStringLiteral("This year");
    }
    return {};
}

QString LibraryFilter::title(Sort sort)
{
    return sort == Sort::name ? QStringLiteral("Name") : QStringLiteral("Recent");
}

// These spellings are kept apart from the titles, so a title can be reworded without changing what
// kindFromRaw() accepts.
QString LibraryFilter::raw(Kind kind)
{
    switch (kind) {
    case Kind::all: return QStringLiteral("all");
    case Kind::textured: return QStringLiteral("textured");
    case Kind::shapeOnly: return QStringLiteral("shapeOnly");
    case Kind::photoScans: return QStringLiteral("photoScans");
    case Kind::imported: return QStringLiteral("imported");
    }
    return {};
}

std::optional<LibraryFilter::Kind> LibraryFilter::kindFromRaw(const QString& raw)
{
    // Compares against raw() itself, so the two directions cannot disagree. A new kind must be
    // added to this list too, or its raw text is not recognised.
    for (Kind k : {Kind::all, Kind::textured, Kind::shapeOnly, Kind::photoScans, Kind::imported})
        if (LibraryFilter::raw(k) == raw)
            return k;
    return std::nullopt;
}

std::optional<QString> modelName(const QString& engineID)
{
    const auto row = storage::ModelManifest::generator(engineID);
    if (!row)
        return std::nullopt;
    const qsizetype paren = row->name.indexOf(u'(');
    if (paren < 0)
        return row->name;
    // Keeps what stands before the first parenthesis and trims the blank left in front of it, so
    // "Name (detail)" becomes "Name".
    return LibraryFilter::trimmed(row->name.left(paren));
}

QList<EngineEntry> modelsInHistory(const QList<GenerationJob>& history, const LibraryFilter::ModelName& name)
{
    QList<EngineEntry> entries;
    QSet<QString> seen;
    for (const auto& job : history) {
        const QString key = job.generatorID.value_or(kUnknownModelID);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto found = name ? name(key) : std::nullopt;
        // The fallback title covers jobs without a model and engines that the lookup can't name,
        // so entries with different keys may share it.
        entries.append({key, found.value_or(QStringLiteral("Earlier generations"))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const EngineEntry& a, const EngineEntry& b) {
        // Composing first makes equal-looking names compare equal, and comparing code points
        // ignores the locale, which puts capital letters before small ones: "Zeta" comes before
        // "alpha".
        const QList<uint> na = a.name.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> nb = b.name.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(na.begin(), na.end(), nb.begin(), nb.end());
    });
    return entries;
}

} // namespace sculptory::ui::library
