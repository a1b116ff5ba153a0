#pragma once

#include "support/TestPaths.h"
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sculptory::testing {

// Writes tar archives (gzip-compressed when the path ends in ".gz"), given as an object
// from each archive's path to its list of entries, in one run of the fixture script (see
// tests/fixtures/storage/make_archive.py for the entry form). Returns false on failure.
inline bool makeArchives(const nlohmann::json& archives)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {fixturePath(QStringLiteral("storage/make_archive.py"))});
    python.write(QByteArray::fromStdString(archives.dump()));
    python.closeWriteChannel();
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

inline bool makeArchive(const QString& path, const nlohmann::json& entries)
{
    return makeArchives({{path.toStdString(), entries}});
}

// The bytes the loopback server generates for a "generated_size" rule: byte i is i % 251.
inline QByteArray generatedBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

} // namespace sculptory::testing
