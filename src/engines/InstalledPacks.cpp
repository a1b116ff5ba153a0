/*
 * Finds the Python programs of installed engine packs on disk, either the newest one of a single
 * pack or, by walking the version folders of each named pack, the executable ones in the legacy
 * and workspace locations.
 */
#include "engines/InstalledPacks.h"

#include "engines/EngineInstaller.h"
#include "engines/EnginePackRecords.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::engines {

std::optional<QString> installedPackPython(const QString& packName)
{
    return EngineInstaller::newestPackPython(EngineInstaller::enginesDirectory(packName));
}

QStringList installedPackInterpreters()
{
    const std::optional<QString> enginesRoot = EngineInstaller::workspaceEnginesRoot();
    QStringList packFolders;
    for (core::EngineKind kind : core::kAllEngineKinds) {
        const std::optional<QString> packName = packNameFor(kind);
        if (!packName)
            continue;
        packFolders << EngineInstaller::legacyEnginesDirectory(*packName);
        // With no workspace root, only the legacy folders are searched.
        if (enginesRoot)
            packFolders << QDir(*enginesRoot).filePath(*packName);
    }

    QStringList interpreters;
    for (const QString& packFolder : std::as_const(packFolders)) {
        // A pack folder that does not exist lists no entries and so adds nothing.
        const QDir folder(packFolder);
        // Hidden bookkeeping folders (".staging", ...) are not listed.
        for (const QString& version : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString python = QDir(folder.filePath(version)).filePath(EngineInstaller::kPythonRelativePath);
            // A version folder without an executable Python, such as a partly removed one, is left
            // out.
            if (QFileInfo(python).isExecutable())
                interpreters << python;
        }
    }
    return interpreters;
}

} // namespace sculptory::engines
