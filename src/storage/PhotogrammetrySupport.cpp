/*
 * Probes for the colmap tool by locating it and running its help command; a failed start, a
 * timeout, a crash or a non-zero exit code counts as unavailable.
 */
#include "storage/PhotogrammetrySupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace sculptory::storage::PhotogrammetrySupport {

bool isAvailable()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("colmap"));
    if (program.isEmpty())
        return false;
    QProcess colmap;
    colmap.setProcessChannelMode(QProcess::MergedChannels);
    colmap.start(program, {QStringLiteral("help")});
    if (!colmap.waitForFinished(15000)) {
        // The short wait after the kill lets the child be reaped before the QProcess is destroyed.
        colmap.kill();
        colmap.waitForFinished(1000);
        return false;
    }
    return colmap.exitStatus() == QProcess::NormalExit && colmap.exitCode() == 0;
}

} // namespace sculptory::storage::PhotogrammetrySupport
