#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// How a drop becomes files for the generator: local file URLs as they are; image or movie
// data that comes without a file is written to the user's private drops folder first.
// Links to other machines (http, smb, ...) are not taken: only local files and plain data.
namespace sculptory::ui::editor::DropIntake {

// Whether a drag carries anything the editor takes (a local file, an image or a movie).
bool accepts(const QMimeData& data);

// The dropped files in the order of the drag; data without a file is written to
// `dropsFolder()` and its new file takes its place. Items that give nothing are left out.
QStringList collectDroppedFiles(const QMimeData& data, const QString& dropsFolder);

// The folder dropped data is written to: "SculptoryDrops" in the user's own cache folder,
// made readable by the user alone.
QString defaultDropsFolder();

// Writes `bytes` that came with the MIME type `mimeType` to a new file "drop-XXXXXXXX.<ext>"
// in `folder` (made when missing, private to the user). The file is created exclusively and
// never through a link; drops older than a week are removed from the folder first. None
// when the file cannot be written.
std::optional<QString> writeDroppedTemp(const QByteArray& bytes, const QString& mimeType, const QString& folder);

// The extension such data is stored under: a movie's own extension when it is one the
// generator reads, else "mov"; anything else its image extension when supported, else "png".
QString extensionFor(const QString& mimeType);

} // namespace sculptory::ui::editor::DropIntake
