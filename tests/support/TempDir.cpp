#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace sculptory::testing {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/sculptory-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("could not create a temporary folder");
    m_path = QFileInfo(m_dir.path()).canonicalFilePath();
}

QString TempDir::filePath(const QString& relative) const
{
    return QDir::cleanPath(m_path + QLatin1Char('/') + relative);
}

QString TempDir::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = filePath(relative);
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
