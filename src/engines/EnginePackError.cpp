/*
 * Builds the ready-made errors of engine-pack work, each pairing a code that callers can branch on
 * with the title, explanation and fix a user reads. The factories keep no state and check nothing
 * themselves: the caller decides what went wrong and picks the matching one. Install failures
 * share a title through a local helper, while the update, in-use, stopped and already-running
 * cases set their own. Some errors also carry a follow-up to settings or logs.
 */
#include "engines/EnginePackError.h"

#include "core/Formatting.h"

namespace sculptory::engines {

namespace {

using FollowUp = core::AppError::FollowUp;

// Fixes the title, so install failures differ only in explanation, fix and follow-ups. Leaving out
// the last argument gives an error with no follow-up.
core::AppError installError(const QString& explanation, const QString& fix, QList<FollowUp> followUps = {})
{
    return core::AppError(QStringLiteral("Couldn\u2019t install the engine"), explanation, fix, std::move(followUps));
}

} // namespace

EnginePackError EnginePackError::notEnoughSpace(const QString& volume, qint64 neededBytes, qint64 freeBytes)
{
    // The three-argument form of arg fills all markers in one pass, so a volume name that itself
    // holds "%2" is shown unchanged; chained calls would put a size into it.
    return EnginePackError(
        Code::notEnoughSpace,
        installError(QStringLiteral("Not enough space on %1. The engine needs about %2 free and there is %3.")
                         .arg(volume, core::formatByteCount(neededBytes), core::formatByteCount(freeBytes)),
                     QStringLiteral("Free up space on that drive, then install the engine again."),
                     {FollowUp::openSettings}));
}

// For a release that has nothing to compare the download with; a download that differs from a
// known checksum is checksumMismatch instead.
EnginePackError EnginePackError::missingChecksum()
{
    return EnginePackError(
        Code::missingChecksum,
        installError(QStringLiteral("This engine release has no checksum to verify the download against, so it "
                                    "can\u2019t be installed safely."),
                     QStringLiteral("Update Sculptory, or set the engine release checksums in its configuration.")));
}

EnginePackError EnginePackError::checksumMismatch()
{
    return EnginePackError(Code::checksumMismatch,
                           installError(QStringLiteral("The downloaded engine failed its integrity check."),
                                        QStringLiteral("Install the engine again. If this keeps happening, the "
                                                       "download may be damaged on the way.")));
}

// Takes no cause, so each failed extraction reads the same and points the user to disk space.
EnginePackError EnginePackError::extractFailed()
{
    return EnginePackError(
        Code::extractFailed,
        installError(QStringLiteral("The engine archive couldn't be extracted. This is usually a full disk."),
                     QStringLiteral("Free up space on the engine drive, then install the engine again."),
                     {FollowUp::openSettings}));
}

// The text tells the user that nothing was changed, so this fits only a refusal made before the
// installed pack is touched. The same holds for badArchive.
EnginePackError EnginePackError::unsafeArchive()
{
    return EnginePackError(
        Code::unsafeArchive,
        installError(QStringLiteral("The engine archive holds files that would land outside the engine's folder, so "
                                    "it was not installed."),
                     QStringLiteral("Nothing was changed. Report the problem if it happens again.")));
}

EnginePackError EnginePackError::badArchive()
{
    return EnginePackError(Code::badArchive,
                           installError(QStringLiteral("The engine archive didn't contain a valid Python."),
                                        QStringLiteral("Install the engine again later. Nothing was changed.")));
}

// Promises that the current engine is unchanged, so it suits an update that left the installed
// pack in place. A first install has no such engine and uses installCheckFailed.
EnginePackError EnginePackError::selfTestFailed(const QString& detail)
{
    QString text = QStringLiteral("The updated engine did not pass its check, so it was not installed. Your current "
                                  "engine is unchanged.");
    // An empty detail adds no brackets. With "exit 1" the text ends in "engine is unchanged. (exit
    // 1)".
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + u')';
    return EnginePackError(Code::selfTestFailed,
                           core::AppError(QStringLiteral("Couldn\u2019t update the engine"), text,
                                          QStringLiteral("Try the update again later."), {FollowUp::openLogs}));
}

// Asks the user to repeat the removal later, whereas busy describes work that resumes without
// them.
EnginePackError EnginePackError::inUse()
{
    return EnginePackError(
        Code::inUse,
        core::AppError(QStringLiteral("Engine in use"),
                       QStringLiteral("Sculptory is generating with this engine right now."),
                       QStringLiteral("Remove it once the generation has finished.")));
}

// Reports a wait rather than a failure. Its text says the update continues on its own, so it fits
// only an update that stays pending.
EnginePackError EnginePackError::busy()
{
    return EnginePackError(
        Code::busy,
        core::AppError(QStringLiteral("Engine update waiting"),
                       QStringLiteral("Sculptory is generating right now. The engine update will apply once it "
                                      "finishes."),
                       QStringLiteral("Nothing to do: the update continues on its own.")));
}

EnginePackError EnginePackError::installCheckFailed(const QString& detail)
{
    QString text = QStringLiteral("The engine did not pass its check, so it was not installed.");
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + u')';
    // Shares its code with the failed update check, so code() cannot tell the two apart; only the
    // title and texts differ.
    return EnginePackError(Code::selfTestFailed,
                           installError(text, QStringLiteral("Install the engine again. If this keeps happening, "
                                                             "report the problem with the logs."),
                                        {FollowUp::openLogs}));
}

// The reason becomes the whole explanation, so it must be a complete sentence fit for the user.
EnginePackError EnginePackError::notOffered(const QString& reason)
{
    return EnginePackError(Code::notOffered,
                           installError(reason, QStringLiteral("Update Sculptory once a release publishes this engine.")));
}

EnginePackError EnginePackError::buildFailed(const QString& message)
{
    // The message is joined on rather than passed through arg, so percent signs in it stay as they
    // are.
    return EnginePackError(Code::buildFailed,
                           installError(QStringLiteral("Building the engine on this computer failed: ") + message,
                                        QStringLiteral("Check the connection and free space, then install the engine "
                                                       "again; what was already downloaded is kept."),
                                        {FollowUp::openLogs}));
}

EnginePackError EnginePackError::notInstalled()
{
    return EnginePackError(Code::notInstalled,
                           core::AppError(QStringLiteral("Couldn\u2019t update the engine"),
                                          QStringLiteral("There is no installed engine to update yet."),
                                          QStringLiteral("Install the engine first.")));
}

// The only code for which isCancellation() is true, which lets a caller tell a user's stop from a
// failure.
EnginePackError EnginePackError::cancelled()
{
    return EnginePackError(Code::cancelled,
                           core::AppError(QStringLiteral("Engine download stopped"),
                                          QStringLiteral("The engine download was stopped."),
                                          QStringLiteral("Install the engine again when you are ready.")));
}

EnginePackError EnginePackError::inProgress()
{
    return EnginePackError(Code::inProgress,
                           core::AppError(QStringLiteral("Engine busy"),
                                          QStringLiteral("This engine is already being installed or updated."),
                                          QStringLiteral("Wait for it to finish, or stop it first.")));
}

// The one factory that lets the caller choose the code, and the only one here that can yield
// downloadFailed or fileSystem. Nothing checks that code and error match.
EnginePackError EnginePackError::fromAppError(Code code, core::AppError error)
{
    return EnginePackError(code, std::move(error));
}

} // namespace sculptory::engines
