#pragma once

#include "core/GenerationJob.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::ui {

struct EngineCatalogue;

// After a run that ran out of memory, the lighter engine that is ready here to start over with.
namespace RecoveryPlan {

struct Engine {
    QString id;
    QString name; // the short engine name
    qint64 neededGB = 0;
    bool isReady = false;

    friend bool operator==(const Engine&, const Engine&) = default;
};

// Whether a failure text tells of memory running out: the whole words "out of memory",
// "memory", "oom" or "killed", in any case. (A full disk has no "room" for "oom" here.)
bool isMemoryFailure(const QString& message);

// The ready candidate other than `than` that needs the least memory below `failedNeedGB`
// (the earliest of equals); none unless `message` tells of a memory failure.
std::optional<Engine> lighterEngine(const std::optional<QString>& than, qint64 failedNeedGB, const QList<Engine>& among,
                                    const std::optional<QString>& message);

// The suggestion for a failed job: candidates from the listed generators except Photo Scan,
// the failed engine's need (the largest number when its engine is unknown), and the job's
// error message, else `message`.
std::optional<Engine> suggestion(const EngineCatalogue& catalogue, const core::GenerationJob& job,
                                 const QString& message);

} // namespace RecoveryPlan
} // namespace sculptory::ui
