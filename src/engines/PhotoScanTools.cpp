#include "engines/PhotoScanTools.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace sculptory::engines {

PhotoScanTools PhotoScanTools::fromSearchPath()
{
    PhotoScanTools tools;
    tools.colmapProgram = QStandardPaths::findExecutable(QStringLiteral("colmap"));
    // Debian's Open3D is installed for the system's Python; an interpreter earlier on the
    // search path (a virtual environment, pyenv) usually lacks it.
    const QFileInfo system(QStringLiteral("/usr/bin/python3"));
    tools.pythonProgram = system.isExecutable() ? system.filePath()
                                                : QStandardPaths::findExecutable(QStringLiteral("python3"));
    return tools;
}

} // namespace sculptory::engines
