#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How photo files become the generator's images: which files count as photos, and how one
// is read (its first image, in the orientation it is stored in, at most 2048 pixels on its
// longer side). Any thread.
namespace sculptory::generation::PhotoIntake {

constexpr double kMaximumSide = 2048;

// "png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "webp", "bmp".
const QStringList& supportedExtensions();
// Whether the file name's extension, lower-cased, is one of them.
bool isImageFile(const QString& path);

// The photo, reduced to at most 2048 pixels on its longer side; none when the extension is
// not a photo's or the file does not decode.
std::optional<QImage> readPhoto(const QString& path);
// The same for many files at once, decoded in parallel; in the given order.
QList<std::optional<QImage>> readPhotos(const QStringList& paths);

// The job folder's extra views "view_01.png", "view_02.png", ... in number order, up to the
// first one that is missing or does not decode.
QList<std::pair<QString, QImage>> jobFolderViews(const QString& jobFolder);

} // namespace sculptory::generation::PhotoIntake
