/*
 * Builds the AppError values for failed exports, each joining a headline, an explanation and one
 * shared suggestion. An explanation handed in by the caller is passed on unchanged; the two
 * archive errors that take none use a fixed text.
 */
#include "app/system/SupportErrors.h"

namespace sculptory::app::SupportErrors {

namespace {
// All five errors take their suggestion from here, so a new wording reaches them together.
QString pickAnotherPlace() { return QStringLiteral("Pick another location with free space and try again."); }
} // namespace

core::AppError projectExportFailed(const QString& explanation)
{
    return {QStringLiteral("Couldn't export the project"), explanation, pickAnotherPlace()};
}

core::AppError logArchiveNotWritten()
{
    return {QStringLiteral("Couldn't write the log file"), QStringLiteral("The archive could not be created."),
            pickAnotherPlace()};
}

core::AppError logExportFailed(const QString& explanation)
{
    return {QStringLiteral("Couldn't export the logs"), explanation, pickAnotherPlace()};
}

core::AppError reportNotWritten()
{
    return {QStringLiteral("Couldn't write the report"), QStringLiteral("The archive could not be created."),
            pickAnotherPlace()};
}

core::AppError reportFailed(const QString& explanation)
{
    return {QStringLiteral("Couldn't save the diagnostics report"), explanation, pickAnotherPlace()};
}

} // namespace sculptory::app::SupportErrors
