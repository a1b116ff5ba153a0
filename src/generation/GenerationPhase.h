#pragma once

#include <QString>

namespace sculptory::generation {

// What the coordinator shows: nothing, a run in progress, or the outcome of the job shown.
// Two failed phases are equal when their messages are.
struct GenerationPhase {
    enum class Kind { idle, generating, finished, cancelled, failed };

    Kind kind = Kind::idle;
    QString message; // failed only: the text shown to the user

    static GenerationPhase idle() { return {}; }
    static GenerationPhase generating() { return {Kind::generating, {}}; }
    static GenerationPhase finished() { return {Kind::finished, {}}; }
    static GenerationPhase cancelled() { return {Kind::cancelled, {}}; }
    static GenerationPhase failed(QString message) { return {Kind::failed, std::move(message)}; }

    bool isGenerating() const { return kind == Kind::generating; }

    friend bool operator==(const GenerationPhase&, const GenerationPhase&) = default;
};

} // namespace sculptory::generation
