/*
 * Reads the version and build number from the application object at each call and turns empty
 * texts into an empty optional.
 */
#include "app/system/RunningBuild.h"

#include <QCoreApplication>
#include <QVariant>

namespace sculptory::app {

std::optional<QString> runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? std::nullopt : std::optional(version);
}

std::optional<QString> runningBuild()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return std::nullopt;
    // An unset property gives an invalid variant. The type must be exactly a string: a build
    // number stored as an integer reads as none.
    const QVariant build = application->property("buildNumber");
    return build.typeId() == QMetaType::QString && !build.toString().isEmpty() ? std::optional(build.toString())
                                                                                 : std::nullopt;
}

QString runningBuildOrZero()
{
    return runningBuild().value_or(QStringLiteral("0"));
}

} // namespace sculptory::app
