#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The readers open files by path, as the application hands them: each input is written to a
// file in one folder of the fuzzer's own, which lives as long as the process.
namespace sculptory::fuzz {

inline const QTemporaryDir& workFolder()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sculptory-fuzz-XXXXXX"));
    return folder;
}

// The input as the file `name` in the work folder; its path.
inline QString inputFile(const std::uint8_t* data, std::size_t size, const QString& name)
{
    const QString path = workFolder().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace sculptory::fuzz
