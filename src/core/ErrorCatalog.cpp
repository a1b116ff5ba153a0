/*
 * Builds the errors shown to the user, each from a title, a sentence on what happened, advice on
 * what to do and, in all but one, a list of follow-up actions. The functions keep no state and
 * check nothing: the caller has already found the problem and supplies the name, path, size or
 * reason. These are joined into the text as they are, so the punctuation around each one decides
 * what form the caller must pass it in.
 */
#include "core/ErrorCatalog.h"

#include "core/Formatting.h"

namespace sculptory::core::ErrorCatalog {

using FollowUp = AppError::FollowUp;

// The curly quotes are added here, so the volume name comes without any.
AppError ssdDisconnected(const QString& volumeName)
{
    return AppError(QStringLiteral("External SSD not connected"),
                    QStringLiteral("The workspace lives on \u201C") + volumeName
                        + QStringLiteral("\u201D, which is not mounted right now."),
                    QStringLiteral("Reconnect the drive, then try again. History items stay listed and become "
                                   "available when the drive returns."),
                    {FollowUp::openSettings});
}

AppError workspaceNotWritable(const QString& path)
{
    return AppError(QStringLiteral("Workspace is not writable"),
                    QStringLiteral("Sculptory can\u2019t write inside ") + path + QLatin1Char('.'),
                    QStringLiteral("Check the drive\u2019s permissions and available space, or choose another "
                                   "workspace folder."),
                    {FollowUp::openSettings, FollowUp::revealWorkspace});
}

// The 10 GB in the text is a fixed string, not worked out from a limit, so it must be changed by
// hand together with the check that leads here. Only the free space is formatted from the
// argument.
AppError lowWorkspaceSpace(std::int64_t freeBytes, bool /*blocking*/)
{
    // Every caller blocks on this error today, so the text is the blocking one.
    return AppError(QStringLiteral("Not enough space on the workspace drive"),
                    QStringLiteral("Only ") + formatByteCount(freeBytes)
                        + QStringLiteral(" free. Generation is blocked below 10 GB."),
                    QStringLiteral("Free up space on the drive or clean temporary files in Settings \u2192 Storage."),
                    {FollowUp::openSettings, FollowUp::revealWorkspace});
}

// The only error here without follow-ups: the remedy is to pick another file.
AppError imageUnreadable(const QString& name)
{
    return AppError(QStringLiteral("Couldn\u2019t read the image"),
                    QStringLiteral("\u201C") + name + QStringLiteral("\u201D isn\u2019t a supported image, or the file is damaged."),
                    QStringLiteral("Use PNG, JPEG, HEIC, or TIFF. Transparent PNG works best."));
}

// The reason must be a whole sentence with its full stop, as another sentence follows it directly:
// "Could not write settings: No space left on device." fits, and is the form AtomicFile's error
// text has.
AppError preferencesNotSaved(const QString& reason)
{
    return AppError(QStringLiteral("Settings not saved"),
                    QStringLiteral("Sculptory couldn\u2019t save your settings: ") + reason
                        + QStringLiteral(" The change lasts only until Sculptory quits."),
                    QStringLiteral("Free up space on the disk that holds your home folder, then change the setting "
                                   "again."),
                    {FollowUp::openLogs});
}

// As with preferencesNotSaved, the reason must end in its own full stop.
AppError libraryNotSaved(const QString& reason)
{
    return AppError(QStringLiteral("Library not saved"),
                    QStringLiteral("Sculptory couldn\u2019t save the library: ") + reason
                        + QStringLiteral(" Its latest changes last only until Sculptory quits."),
                    QStringLiteral("Free up space on the disk that holds your home folder; the library is saved again "
                                   "at its next change."),
                    {FollowUp::openLogs});
}

// The explanation is the entire message, with nothing added around it, so it must read as complete
// text.
AppError exportFailed(const QString& explanation)
{
    return AppError(QStringLiteral("Export failed"), explanation,
                    QStringLiteral("Make sure the destination folder is writable, then export again."),
                    {FollowUp::revealOutputs, FollowUp::openLogs});
}

} // namespace sculptory::core::ErrorCatalog
