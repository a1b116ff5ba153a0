/*
 * Judges a folder by comparing path text, without looking at the folder itself. evaluate()
 * standardises the path, runs it through a series of refusals, and only then asks the optional
 * drive probe whether the volume is internal. The order of the tests matters, because a whole
 * drive would pass the later component count. locateOnDrive() supplies the split into mount root
 * and drive name, and expects both its path and its roots in standardised form.
 */
#include "core/WorkspacePathPolicy.h"

#include "core/PathSafety.h"
#include "core/WorkspaceConfig.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace sculptory::core {

namespace {

// The environment wins over the password database. When neither gives a name the result is empty.
QString userName()
{
    const QString fromEnvironment = qEnvironmentVariable("USER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (const passwd* entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

// Folders that hold far more than a workspace should ever touch: the system's own trees,
// the folders holding every user's files and every drive, and the temporary folder.
const QStringList& broadSystemFolders()
{
    static const QStringList folders{
        QStringLiteral("/"),    QStringLiteral("/home"),      QStringLiteral("/root"),
        QStringLiteral("/usr"), QStringLiteral("/etc"),       QStringLiteral("/var"),
        QStringLiteral("/tmp"), QStringLiteral("/media"),     QStringLiteral("/run"),
        QStringLiteral("/run/media"), QStringLiteral("/mnt"),
    };
    return folders;
}

WorkspacePathPolicy::Evaluation refuse(QString message, bool isExternalVolume = false)
{
    return {false, isExternalVolume, std::move(message)};
}

} // namespace

WorkspacePathPolicy::Environment WorkspacePathPolicy::Environment::system()
{
    return {QDir::homePath(), systemMountRoots(), {}};
}

QStringList WorkspacePathPolicy::systemMountRoots()
{
    QStringList roots;
    const QString user = userName();
    // The name can come from the environment and becomes part of two paths, so it must pass as a
    // single component. Otherwise "/mnt" is the only root.
    if (PathSafety::isSingleComponent(user))
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    roots << QStringLiteral("/mnt");
    return roots;
}

std::optional<WorkspacePathPolicy::DriveLocation>
WorkspacePathPolicy::locateOnDrive(const QString& standardizedPath, const QStringList& mountRoots)
{
    std::optional<DriveLocation> best;
    for (const QString& root : mountRoots) {
        // The added slash keeps "/mnt" from matching "/mnt2/ws".
        const QString prefix = root + QLatin1Char('/');
        if (!standardizedPath.startsWith(prefix) || standardizedPath.size() == prefix.size())
            continue;
        if (best && best->mountRoot.size() >= root.size())
            continue; // the deepest root wins when roots nest
        // With roots "/media" and "/media/ann", "/media/ann/ssd/ws" gives "/media/ann" with "ssd"
        // and "ws", in whichever order the roots are listed.
        best = DriveLocation{root, standardizedPath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)};
    }
    return best;
}

WorkspacePathPolicy::WorkspacePathPolicy() : WorkspacePathPolicy(Environment::system()) {}

WorkspacePathPolicy::WorkspacePathPolicy(Environment environment) : m_environment(std::move(environment))
{
    // Roots are compared as text below: a root left as "/mnt/" would give the prefix "/mnt//" and
    // match no standardised path.
    for (QString& root : m_environment.mountRoots)
        root = WorkspaceConfig::standardizedPath(root);
}

WorkspacePathPolicy::Evaluation WorkspacePathPolicy::evaluate(const QString& folder) const
{
    const QString path = WorkspaceConfig::standardizedPath(folder);
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    // Two dots anywhere are refused, a leftover ".." component as well as a name such as
    // "backup..old": the rule stays one plain text test that no later path handling can undo.
    if (path.contains(QLatin1String("..")))
        return refuse(QStringLiteral("The path must not contain \u201C..\u201D."));

    const QString home = WorkspaceConfig::standardizedPath(m_environment.homePath);
    // Only exact matches are refused here; a folder below one of these goes on to the tests that
    // follow.
    if (path == home || broadSystemFolders().contains(path) || m_environment.mountRoots.contains(path))
        return refuse(QStringLiteral("\u201C") + path
                      + QStringLiteral("\u201D is far too broad to use as a workspace."));

    // "/mnt/ssd" has two components and would pass the count below, so the whole-drive test has to
    // come first.
    const auto drive = locateOnDrive(path, m_environment.mountRoots);
    if (drive && drive->components.size() == 1) {
        return refuse(QStringLiteral("That is the root of the whole drive. Sculptory uses a dedicated folder on it "
                                     "instead (e.g. ")
                          + path + QStringLiteral("/Sculptory) so nothing else on the drive is ever touched."),
                      true);
    }

    // Refuses "/data", and an empty path too, which has no components.
    if (components.size() <= 1)
        return refuse(QStringLiteral("The workspace must be a dedicated folder, not a top-level location."));

    if (!drive)
        return {true, false, std::nullopt};

    bool external = false;
    // The probe may block, so it comes last: refused folders and those on no drive never wait for
    // it. "/mnt/ssd/work" asks about "/mnt/ssd", and only a definite "not internal" sets the flag.
    if (m_environment.volumeIsInternal) {
        const std::optional<bool> internal = m_environment.volumeIsInternal(drive->volumePath());
        external = internal.has_value() && !*internal;
    }
    return {true, external, std::nullopt};
}

} // namespace sculptory::core
