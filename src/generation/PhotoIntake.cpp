/*
 * Loads photos from disk and limits their size before they are held in memory. readPhoto filters
 * by extension, decodes and shrinks; readPhotos applies it to a list, on several threads when that
 * pays. jobFolderViews follows the numbered view files of a job instead and stops at the first
 * gap.
 */
#include "generation/PhotoIntake.h"

#include "core/ImageIOUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

namespace sculptory::generation::PhotoIntake {

const QStringList& supportedExtensions()
{
    // Built once, with initialisation that C++ makes thread-safe, so the parallel readers can
    // share the reference.
    static const QStringList extensions{"png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "webp", "bmp"};
    return extensions;
}

bool isImageFile(const QString& path)
{
    return supportedExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::optional<QImage> readPhoto(const QString& path)
{
    if (!isImageFile(path))
        return std::nullopt;
    std::optional<QImage> image = core::ImageIOUtils::loadImage(path);
    if (!image)
        return std::nullopt;
    return core::ImageIOUtils::downscale(*image, kMaximumSide);
}

QList<std::optional<QImage>> readPhotos(const QStringList& paths)
{
    // One photo gains nothing from the thread pool. On both paths a failed photo keeps its empty
    // slot, so result i belongs to path i.
    if (paths.size() < 2) {
        QList<std::optional<QImage>> photos;
        for (const QString& path : paths)
            photos.append(readPhoto(path));
        return photos;
    }
    return QtConcurrent::blockingMapped<QList<std::optional<QImage>>>(paths, [](const QString& path) {
        return readPhoto(path);
    });
}

QList<std::pair<QString, QImage>> jobFolderViews(const QString& jobFolder)
{
    QList<std::pair<QString, QImage>> views;
    const QDir folder(jobFolder);
    // With view_01 and view_03 present, only the first is returned.
    for (int n = 1;; ++n) {
        const QString path = folder.filePath(QString::asprintf("view_%02d.png", n));
        if (!QFileInfo::exists(path))
            break;
        std::optional<QImage> image = core::ImageIOUtils::loadImage(path);
        if (!image)
            break;
        views.append({path, core::ImageIOUtils::downscale(*image, kMaximumSide)});
    }
    return views;
}

} // namespace sculptory::generation::PhotoIntake
