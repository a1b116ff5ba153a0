/*
 * Moves the contents of a folder nested inside its namesake one level up, without overwriting what
 * is already there. mergeStandardFolders looks for the doubled folder under three standard
 * locations and hands each pair to mergeInto, which checks the source, makes the target and starts
 * the recursive merge. All levels of the recursion add to one MergeOutcome. An entry that can't be
 * moved keeps its folder from being empty, so the rmdir that follows fails and the entry survives.
 */
#include "core/DoubledFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

namespace sculptory::core::DoubledFolders {

namespace {

std::optional<QByteArray> digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

// Sizes are compared first, so files of different length are never hashed. A file that can't be
// read has no digest and counts as different, which keeps merge from deleting it as a duplicate.
bool sameBytes(const QString& a, const QString& b)
{
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const auto left = digestOf(a);
    const auto right = digestOf(b);
    return left && right && *left == *right;
}

// "name (2).suffix", "name (3).suffix", … in `folder`: the first that does not exist.
QString freeNameBeside(const QDir& folder, const QString& fileName)
{
    const QFileInfo info(fileName);
    // "scan.tar.gz" gives "scan.tar (2).gz" and "README" gives "README (2)". The complete base
    // name of ".profile" is empty, so the whole name is used: ".profile (2)".
    const QString base = info.completeBaseName().isEmpty() ? fileName : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty() ? QString()
                                                                                        : QLatin1Char('.') + info.suffix();
    for (int number = 2; number < 1000; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(suffix);
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
    // Numbers 2 to 999 are all taken: merge reads the empty name as a failure and leaves the entry
    // where it is.
    return {};
}

void merge(const QString& from, const QString& into, const QString& root, MergeOutcome& outcome)
{
    const QDir source(from);
    const QDir target(into);
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString destination = target.filePath(name);
        const QFileInfo existing(destination);
        // The doubled folder's own name inside its parent: merging it into itself is no move.
        if (QDir::cleanPath(destination) == QDir::cleanPath(root)) {
            // With /d/App/App merged into /d/App, an inner entry "App" would land on /d/App/App,
            // the very folder being emptied.
            outcome.leftBehind << entry.filePath();
            continue;
        }
        // exists() follows links, so a dangling link needs the second test to count as a taken
        // name.
        if (!existing.exists() && !existing.isSymLink()) {
            if (QDir().rename(entry.filePath(), destination))
                ++outcome.moved;
            else
                outcome.leftBehind << entry.filePath();
            continue;
        }
        // Links are excluded on both sides, so the recursion never descends through one into
        // another tree.
        if (entry.isDir() && !entry.isSymLink() && existing.isDir() && !existing.isSymLink()) {
            merge(entry.filePath(), destination, root, outcome);
            source.rmdir(name); // only when emptied
            continue;
        }
        if (entry.isFile() && existing.isFile() && sameBytes(entry.filePath(), destination)) {
            if (QFile::remove(entry.filePath()))
                ++outcome.moved;
            else
                outcome.leftBehind << entry.filePath();
            continue;
        }
        // Reached by files that differ and by mismatched kinds, such as a folder meeting a file.
        const QString beside = freeNameBeside(target, name);
        if (!beside.isEmpty() && QDir().rename(entry.filePath(), target.filePath(beside))) {
            ++outcome.moved;
            outcome.renamed << target.filePath(beside);
        } else {
            outcome.leftBehind << entry.filePath();
        }
    }
}

} // namespace

MergeOutcome mergeInto(const QString& from, const QString& into)
{
    MergeOutcome outcome;
    const QFileInfo source(from);
    if (!source.isDir() || source.isSymLink())
        return outcome;
    if (!QDir().mkpath(into)) {
        outcome.leftBehind << from;
        return outcome;
    }
    merge(from, into, from, outcome);
    outcome.sourceRemoved = QDir().rmdir(from);
    return outcome;
}

void mergeStandardFolders(const QString& applicationName)
{
    for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
                                QStandardPaths::GenericConfigLocation}) {
        const QString base = QStandardPaths::writableLocation(location);
        if (base.isEmpty())
            continue;
        const QString single = QDir(base).filePath(applicationName);
        const QString doubled = QDir(single).filePath(applicationName);
        if (!QFileInfo(doubled).isDir())
            continue;
        // What is left behind is tried again at the next call, as the doubled folder then still
        // exists.
        const MergeOutcome outcome = mergeInto(doubled, single);
        for (const QString& path : outcome.renamed)
            std::fprintf(stderr, "sculptory: kept an earlier version's file beside its namesake as %s\n", qPrintable(path));
        for (const QString& path : outcome.leftBehind)
            std::fprintf(stderr, "sculptory: could not move %s one folder up; it stays where it was\n", qPrintable(path));
    }
}

} // namespace sculptory::core::DoubledFolders
