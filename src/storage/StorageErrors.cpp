/*
 * Composes the AppErrors for workspace storage failures, each from a short title, an explanation
 * and a suggestion for what to do next. The functions only assemble text and keep no state.
 */
#include "storage/StorageErrors.h"

namespace sculptory::storage::StorageErrors {

using core::AppError;

AppError folderRefused(const QString& explanation)
{
    return AppError(QStringLiteral("That folder can\u2019t be used as a workspace"), explanation,
                    QStringLiteral("Pick a dedicated folder like /media/you/YourSSD/Sculptory. Never a whole drive or "
                                   "your home folder."));
}

AppError fileOperationFailed(const QString& action, const QString& path, const QString& detail)
{
    // With action "delete" the title reads "Couldn’t delete the item", so the action must be a
    // bare verb that fits after "Couldn’t". The detail needs no closing full stop, because one is
    // added after it.
    return AppError(QStringLiteral("Couldn\u2019t ") + action + QStringLiteral(" the item"),
                    QStringLiteral("Couldn\u2019t ") + action + QStringLiteral(" \u201C") + path
                        + QStringLiteral("\u201D: ") + detail + QLatin1Char('.'),
                    QStringLiteral("Make sure the drive is connected and writable, then try again."));
}

AppError configNotSaved(const QString& path, const QString& detail)
{
    return AppError(QStringLiteral("Couldn\u2019t save the workspace choice"),
                    QStringLiteral("Sculptory couldn\u2019t write \u201C") + path + QStringLiteral("\u201D: ") + detail
                        + QLatin1Char('.'),
                    QStringLiteral("Make sure your home folder is writable and has free space, then try again."));
}

} // namespace sculptory::storage::StorageErrors
