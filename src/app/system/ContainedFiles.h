#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reading files for support archives without leaving the folder they were asked from: a
// symbolic link in a logs or job folder may point anywhere (another user's files, the SSH
// keys), and an archive meant for support must not carry what it points to.
namespace sculptory::app::ContainedFiles {

struct File {
    QString relativePath; // "/" between folders, relative to the folder that was collected
    QByteArray bytes;
};

// The bytes of `path` when it is a regular file that lies inside `root` once every link
// is followed; none otherwise (missing, a folder, a device, a link leading out of `root`).
std::optional<QByteArray> readInside(const QString& root, const QString& path);

// Every regular file below `folder` (which lies inside `root` or is `root`), in name order.
// Real sub-folders are entered; a linked folder never is, so a link cannot make a loop or
// lead out. A linked file counts only when its target lies inside `root`. With
// `skipHiddenAtTop`, entries of `folder` itself whose names start with "." are left out.
// A folder that cannot be listed gives nothing.
QList<File> collect(const QString& root, const QString& folder, bool skipHiddenAtTop);

} // namespace sculptory::app::ContainedFiles
