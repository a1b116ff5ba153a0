#pragma once

#include "core/AppError.h"

#include <QString>

namespace sculptory::engines {

// Why an engine-pack install, update or check did not go through. The description is the
// sentence the engine manager shows; `appError()` carries it for the one error alert.
class EnginePackError {
public:
    enum class Code {
        notEnoughSpace,
        missingChecksum,
        checksumMismatch,
        extractFailed,
        unsafeArchive,
        badArchive,
        selfTestFailed,
        busy,
        inUse,
        notInstalled,
        cancelled,
        inProgress,
        downloadFailed,
        fileSystem,
        notOffered,
        buildFailed,
    };

    // Install errors.
    // Sizes in bytes, shown with a unit that fits them ("about 12 MB", never "0.0 GB").
    static EnginePackError notEnoughSpace(const QString& volume, qint64 neededBytes, qint64 freeBytes);
    static EnginePackError missingChecksum();
    static EnginePackError checksumMismatch();
    static EnginePackError extractFailed();
    static EnginePackError unsafeArchive();
    static EnginePackError badArchive();
    // A fresh pack that failed its check; nothing was installed.
    static EnginePackError installCheckFailed(const QString& detail);
    // No published pack and nothing to build one from; `reason` says which is missing.
    static EnginePackError notOffered(const QString& reason);
    // The pack builder stopped with `message`.
    static EnginePackError buildFailed(const QString& message);
    // Update errors.
    static EnginePackError selfTestFailed(const QString& detail);
    static EnginePackError busy();
    // Removing a pack that a running engine uses.
    static EnginePackError inUse();
    static EnginePackError notInstalled();
    // The user stopped the download or the update.
    static EnginePackError cancelled();
    // Another install or update of the same pack is running.
    static EnginePackError inProgress();
    // Errors of the download or of the file system, passed through with their own texts.
    static EnginePackError fromAppError(Code code, core::AppError error);

    Code code() const { return m_code; }
    bool isCancellation() const { return m_code == Code::cancelled; }
    // The user-facing sentence (the error's explanation).
    QString description() const { return m_error.explanation(); }
    const core::AppError& appError() const { return m_error; }

private:
    EnginePackError(Code code, core::AppError error) : m_code(code), m_error(std::move(error)) {}

    Code m_code;
    core::AppError m_error;
};

} // namespace sculptory::engines
