#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace sculptory::testing {

// A temporary folder that is removed with everything in it when the object goes away, also
// when the test fails. Should something keep it (a folder made read-only, a helper process
// still writing into it), it is tried again a few times; what is left then fails the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return m_path; }
    // `relative` joined onto the folder; nothing is created.
    QString filePath(const QString& relative) const;
    // Writes a file (creating its folders) and returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    // Creates a folder (and its parents) and returns its absolute path.
    QString makeDir(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_path; // canonical, so tests compare against resolved paths
};

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace sculptory::testing
