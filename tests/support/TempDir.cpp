/*
 * Makes a uniquely named folder for a test, writes files below it and deletes the tree at the end.
 * QTemporaryDir only creates the folder: its own removal is turned off, so that the destructor can
 * retry and report. Failures while setting up throw, while a failed removal is recorded as a test
 * failure.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace sculptory::testing {

namespace {

constexpr int kRemoveAttempts = 5;

// Gives the owner back the right to empty every folder of the tree, which a test may have
// taken away to make writing fail.
void makeFoldersWritable(const QString& root)
{
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The root comes first: without read and execute rights on it, the iterator could not list
    // what is inside.
    QFile::setPermissions(root, QFile::permissions(root) | owner);
    QDirIterator folders(root, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        // Setting permissions follows a link, which would change a folder outside the tree.
        if (!QFileInfo(folder).isSymLink())
            QFile::setPermissions(folder, QFile::permissions(folder) | owner);
    }
}

} // namespace

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/sculptory-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("could not create a temporary folder");
    m_dir.setAutoRemove(false);
    m_path = QFileInfo(m_dir.path()).canonicalFilePath();
}

TempDir::~TempDir()
{
    const QString path = m_dir.path();
    if (path.isEmpty())
        return; // as an empty path, QDir would name the working folder
    for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt) {
        // A failed removal still counts as done if the folder is gone, as when another process
        // deleted the rest.
        if (QDir(path).removeRecursively() || !QFileInfo::exists(path))
            return;
        makeFoldersWritable(path);
        // The pause grows from 50 to 250 ms, 750 ms in all over five failed attempts.
        QThread::msleep(50 * attempt);
    }
    QStringList left;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext() && left.size() < 5)
        left << QDir(path).relativeFilePath(entries.next());
    ADD_FAILURE() << "the temporary folder " << path.toStdString()
                  << " could not be removed; it still holds: " << left.join(QStringLiteral(", ")).toStdString();
}

QString TempDir::filePath(const QString& relative) const
{
    // Cleaning works on the text alone: "a/../b" becomes "b" in the folder, and an empty
    // `relative` gives the folder itself.
    return QDir::cleanPath(m_path + QLatin1Char('/') + relative);
}

QString TempDir::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = filePath(relative);
    // The result is not checked here, as a missing folder makes the open below fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write a test file");
    return path;
}

QString TempDir::makeDir(const QString& relative) const
{
    const QString path = filePath(relative);
    if (!QDir().mkpath(path))
        throw std::runtime_error("could not create a test folder");
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace sculptory::testing
