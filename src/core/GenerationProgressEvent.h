#pragma once

#include "core/GenerationEnums.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace sculptory::core {

// One line of the engine progress protocol: a JSON object whose "type" says what happened.
// The same lines make up each job's events.jsonl.
struct GenerationProgressEvent {
    struct JobStarted {
        QString jobID;
        friend bool operator==(const JobStarted&, const JobStarted&) = default;
    };
    struct StageStarted {
        GenerationStage stage;
        QString message;
        friend bool operator==(const StageStarted&, const StageStarted&) = default;
    };
    struct Progress {
        GenerationStage stage;
        std::int64_t percent = 0;      // of the whole run, meant as 0 to 100 (not clamped)
        std::int64_t stagePercent = 0; // of the current stage
        QString message;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct Artifact {
        ArtifactKind kind;
        QString path;
        friend bool operator==(const Artifact&, const Artifact&) = default;
    };
    struct Log {
        QString message;
        friend bool operator==(const Log&, const Log&) = default;
    };
    struct JobFinished {
        double durationSeconds = 0;
        friend bool operator==(const JobFinished&, const JobFinished&) = default;
    };
    struct Error {
        QString message;
        bool recoverable = false;
        friend bool operator==(const Error&, const Error&) = default;
    };
    struct JobCancelled {
        friend bool operator==(const JobCancelled&, const JobCancelled&) = default;
    };

    using Payload = std::variant<JobStarted, StageStarted, Progress, Artifact, Log, JobFinished, Error, JobCancelled>;
    Payload payload;

    template <typename T>
    GenerationProgressEvent(T value) : payload(std::move(value)) {}

    template <typename T>
    const T* as() const { return std::get_if<T>(&payload); }

    // The event as one compact line: keys sorted, "/" written as "\/", non-ASCII as UTF-8,
    // the duration rounded to one decimal. "{}" when the event cannot be written.
    QString jsonLine() const;

    // The event a line stands for, or none when the line is not an event. Lenient: missing
    // or ill-typed values take their defaults. Never throws.
    static std::optional<GenerationProgressEvent> fromJsonLine(QStringView line);
    static std::optional<GenerationProgressEvent> fromJsonLine(const std::string& utf8Line);

    friend bool operator==(const GenerationProgressEvent&, const GenerationProgressEvent&) = default;
};

} // namespace sculptory::core
