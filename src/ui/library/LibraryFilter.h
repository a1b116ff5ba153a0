#pragma once

// The Library's filter value: which history records the Library shows and in which order, and
// the small text functions its header, cards and empty states share. Pure: no state, no files.

#include "core/GenerationJob.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace sculptory::ui::library {

using core::GenerationJob;

// The engine id with which the model filter selects jobs that recorded no engine.
inline const QString kUnknownModelID = QStringLiteral("__unknown__");
// The Photo Scan engine's id.
inline const QString kPhotoScanID = QStringLiteral("apple-object-capture");

struct LibraryFilter {
    enum class Kind { all, textured, shapeOnly, photoScans, imported };
    enum class DateWindow { any, today, week, month, year };
    enum class Sort { recent, name };
    enum class Scope { all, drafts, imported };

    using ModelName = std::function<std::optional<QString>(const QString& id)>;
    using Range = std::pair<qsizetype, qsizetype>; // start, length

    QString query;
    DateWindow window = DateWindow::any;
    std::optional<QString> modelID;
    Scope scope = Scope::all;
    Kind kind = Kind::all;
    bool searchEngines = true;
    bool searchFileTypes = false;
    Sort sort = Sort::recent;

    friend bool operator==(const LibraryFilter&, const LibraryFilter&) = default;

    // The filtered and ordered jobs; `now` carries the time zone the day bounds use.
    QList<GenerationJob> apply(const QList<GenerationJob>& jobs, const QDateTime& now,
                               const ModelName& modelName) const;
    bool isNarrowing() const;
    QString summary(qsizetype count, const std::optional<QString>& modelName) const;

    static std::optional<QDateTime> windowStart(DateWindow window, const QDateTime& now);
    static QString trimmed(const QString& text); // spaces, tabs and space separators only
    static QString triangleText(qint64 count);
    static QStringList fileTypes(const GenerationJob& job);
    static QString shortDate(const QDateTime& date, const QDateTime& now);
    static QList<Range> matchRanges(const QString& query, const QString& text);

    static QString title(Kind kind);
    static QString title(DateWindow window);
    static QString title(Sort sort);
    static QString raw(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& raw);
};

// The short engine name the Library shows: the catalogue name cut before its first "(".
std::optional<QString> modelName(const QString& engineID);

struct EngineEntry {
    QString id;
    QString name;
    friend bool operator==(const EngineEntry&, const EngineEntry&) = default;
};

// One entry for each engine id in the history (jobs without one under kUnknownModelID), in
// order of first occurrence, then sorted stably by name in code-point order of the NFC forms.
QList<EngineEntry> modelsInHistory(const QList<GenerationJob>& history,
                                   const LibraryFilter::ModelName& name = modelName);

} // namespace sculptory::ui::library
