/*
 * Names the partial copies that exports write, recognises those names again, and deletes what
 * interrupted exports left. The sweep runs in three stages: the export folders, the temporary
 * folder, then the workspace's job folders, the last only when a workspace is given. Each stage
 * matches names narrowly and counts only removals that succeeded. The name builder and the name
 * test must change together, or the sweep would miss copies.
 */
#include "export/ExportLeftovers.h"

#include "core/ExistingFolder.h"
#include "core/WorkspaceBounds.h"
#include "mesh/ModelVersions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace sculptory::exporting::ExportLeftovers {

// The random part gives two exports to one target separate copies, and staying in the target's
// folder keeps the final rename within one file system. For "robot.glb" the result looks like
// ".robot.glb.1a2b3c4d.part".
QString partialPathFor(const QString& target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
}

bool isPartialFileName(const QString& fileName)
{
    // Stricter than the ".*.part" filter used for listing: ".notes.part" passes that filter but
    // lacks the eight hexadecimal digits, so it is kept.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"));
    return pattern.match(fileName).hasMatch();
}

Swept sweep(const QStringList& exportFolders, const QString& temporaryFolder,
            const std::optional<core::WorkspaceConfig>& workspace, const QDateTime& now)
{
    Swept swept;
    QStringList seen;
    for (const QString& folder : exportFolders) {
        // Folders are compared in canonical form, so one folder given under two paths is swept
        // once. A folder without a canonical form is skipped.
        const std::optional<QString> canonical = core::ExistingFolder::canonical(folder);
        if (!canonical || seen.contains(*canonical))
            continue;
        seen << *canonical;
        const QDir dir(*canonical);
        // Hidden is needed because the names start with a dot; without it the listing would leave
        // them out.
        for (const QString& name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System))
            if (isPartialFileName(name) && QFile::remove(dir.filePath(name)))
                ++swept.partialFiles;
    }

    if (const std::optional<QString> temporaryRoot = core::ExistingFolder::canonical(temporaryFolder)) {
        const QDir temporary(*temporaryRoot);
        const QDateTime staleBefore = now.addSecs(-std::chrono::seconds(kStalePreviewAge).count());
        const QFileInfoList previews = temporary.entryInfoList({QString::fromLatin1(kPrintPreviewPrefix) + QLatin1Char('*')},
                                                               QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& preview : previews) {
            // With a limit of ten minutes and a sweep at 12:00, a preview last changed at 11:50
            // goes and one from 11:51 stays. Links are left alone whatever their age.
            if (preview.isSymLink() || preview.lastModified().toUTC() > staleBefore)
                continue;
            const bool removed = preview.isDir() ? QDir(preview.filePath()).removeRecursively() : QFile::remove(preview.filePath());
            swept.printPreviews += removed ? 1 : 0;
        }
    }

    if (!workspace)
        return swept;
    constexpr const char* kCleanUp = "removing what exports left";
    // Each removal is checked again: a versions folder may be a link that leads elsewhere.
    const auto inside = [&workspace](const QString& path) {
        // Callers test this last before deleting, so a refusal is logged only for an entry that
        // would otherwise have been removed.
        if (core::WorkspaceBounds::holds(*workspace, path))
            return true;
        qWarning("Sculptory: %s: refusing to delete %s, which lies outside the Sculptory workspace", kCleanUp,
                 qPrintable(path));
        return false;
    };
    // When no folder comes back, the whole job stage is skipped and the counts so far are
    // returned.
    const std::optional<QString> jobsFolder = core::WorkspaceBounds::folderToClean(*workspace, workspace->jobsPath, kCleanUp);
    if (jobsFolder) {
        const QDir jobs(*jobsFolder);
        for (const QString& job : jobs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo(jobs.filePath(job)).isSymLink())
                continue; // a linked job folder is not looked into
            const QDir versions(mesh::ModelVersions::versionsFolder(jobs.filePath(job)));
            const QFileInfoList work = versions.entryInfoList({QString::fromLatin1(kSimplifyWorkPrefix) + QLatin1Char('*')},
                                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            // Links are excluded first, so the recursive removal starts only from a real folder.
            for (const QFileInfo& folder : work)
                if (!folder.isSymLink() && inside(folder.filePath()) && QDir(folder.filePath()).removeRecursively())
                    ++swept.workFolders;
            // An optimised copy's OBJ files are written as partial copies in its version folder.
            for (const QFileInfo& version : versions.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                // A linked version folder is not entered, as its files may belong to something
                // else.
                if (version.isSymLink())
                    continue;
                const QDir folder(version.filePath());
                for (const QString& name : folder.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System))
                    if (isPartialFileName(name) && inside(folder.filePath(name)) && QFile::remove(folder.filePath(name)))
                        ++swept.partialFiles;
            }
        }
    }
    return swept;
}

} // namespace sculptory::exporting::ExportLeftovers
