#pragma once

#include "engines/GenerationEventStream.h"
#include "engines/PhotoScanRules.h"
#include "engines/PhotoScanTools.h"

#include "core/GenerationRequest.h"
#include "core/ProcessTable.h"
#include "storage/CancelToken.h"

#include <QStringList>

#include <chrono>
#include <functional>

namespace sculptory::engines::detail {

// One Photo Scan run from the photo checks to the finished model, on the thread that calls
// `run` (it blocks for as long as COLMAP works). Reports through the continuation and ends
// it; polls the token between steps and while a step runs.
class PhotoScanRun {
public:
    PhotoScanRun(core::GenerationRequest request, PhotoScanTools tools, GenerationEventStream::Continuation continuation,
                 storage::CancelToken cancel);

    void run();

private:
    // How one child process ended.
    struct StepExit {
        bool signalled = false;
        int code = 0;
        QStringList lastLines; // the last lines of its output, for the log and the diagnosis
        bool unreadablePhotos = false;
        bool fullDisk = false;
    };

    void attempt();
    void emitEvent(core::GenerationProgressEvent event) const;
    void log(const QString& message) const;

    void fillFullFrames();
    bool fillMaskedFrames();
    void solve();
    StepExit runStep(PhotoScanRules::Step step, const QString& program, const QStringList& arguments,
                     const std::function<void(const QString&)>& onLine = {});
    static void stopTree(const core::ProcessIdentity& root);
    [[noreturn]] void failStep(const StepExit& exit);
    void reportFraction(PhotoScanRules::Step step, double stepFraction);
    QString chosenReconstruction() const;
    std::int64_t storageEstimate() const;

    core::GenerationRequest m_request;
    PhotoScanTools m_tools;
    GenerationEventStream::Continuation m_continuation;
    storage::CancelToken m_cancel;

    QStringList m_photos;
    PhotoScanRules::WorkPaths m_paths;
    QString m_workFolder;
    std::chrono::steady_clock::time_point m_start;
    std::int64_t m_lastPercent = -1;
};

} // namespace sculptory::engines::detail
