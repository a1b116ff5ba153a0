// A project archive imported as the application imports one: checked entry by entry,
// unpacked into a jobs folder, its record read. Whatever it unpacked is removed again.

#include "FuzzFiles.h"

#include "export/ProjectArchive.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sculptory;
    const QString archive = fuzz::inputFile(data, size, QStringLiteral("project.sculptory"));
    QDir jobs(fuzz::workFolder().filePath(QStringLiteral("jobs")));
    jobs.mkpath(QStringLiteral("."));
    (void)exporting::ProjectArchive::importProject(archive, jobs.path(), QDateTime::currentDateTimeUtc());
    jobs.removeRecursively();
    return 0;
}
