#pragma once

#include "engines/EngineLaunch.h"
#include "engines/EngineOutput.h"
#include "engines/GenerationEventStream.h"
#include "core/ProcessTable.h"

#include <QObject>
#include <QProcess>

#include <optional>

namespace sculptory::engines {
class EngineProcessController;
}

namespace sculptory::engines::detail {

using core::ProcessIdentity;
using core::readProcessInfo;

// One engine process from launch to exit: it turns the engine's standard output into
// progress events and log lines, keeps standard error for the log and for the sentence
// that explains a failure, and ends the stream when the process has exited. When the
// consumer stops listening, it stops the engine's whole process tree.
//
// Lives in the GUI thread and deletes itself once its process has exited (or once it knows
// it will never start one).
class EngineRun : public QObject {
    Q_OBJECT

public:
    EngineRun(EngineLaunch launch, QStringList inputImages, GenerationEventStream::Continuation continuation,
              EngineProcessController& controller);
    ~EngineRun() override;

    // Launches the engine now, or as soon as the engine trees still shutting down have
    // exited, so that two runs never hold the GPU at the same time.
    void start();

private:
    void launch();
    void readStandardOutput();
    void readStandardError();
    void emitStandardOutputLines(const QStringList& lines);
    void emitStandardErrorLines(const QStringList& lines);
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void consumerGone();

    EngineLaunch m_launch;
    QStringList m_inputImages;
    GenerationEventStream::Continuation m_continuation;
    EngineProcessController& m_controller;

    QProcess m_process;
    std::optional<ProcessIdentity> m_engine;
    QByteArray m_runMarker; // the environment entry every process of this run inherits
    LineAccumulator m_standardOutput;
    LineAccumulator m_standardError;
    ErrorCapture m_errors;
    bool m_stopRequested = false;
    // A final event (finished, error or cancelled) came from the engine.
    bool m_sawFinalEvent = false;
};

} // namespace sculptory::engines::detail
