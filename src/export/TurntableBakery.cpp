#include "export/TurntableBakery.h"

#include "export/ModelSnapshotRenderer.h"

#include "core/AtomicFile.h"
#include "core/ExistingFolder.h"

#include <QBuffer>
#include <QDir>

namespace sculptory::exporting {

namespace {

// Frame sets written by earlier versions of the library card.
constexpr const char* kOldFramePrefixes[] = {"preview_turn_", "preview_orbit_", "preview_orbit2_", "preview_orbit3_"};

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

TurntableBakery& TurntableBakery::shared()
{
    static TurntableBakery bakery;
    return bakery;
}

QString TurntableBakery::frameFileName(int index)
{
    return QStringLiteral("preview_orbit4_%1.png").arg(index, 2, 10, QLatin1Char('0'));
}

bool TurntableBakery::bake(const QString& modelPath, const QString& folder, int frames)
{
    std::lock_guard lock(m_mutex);
    // The job folder comes from its record: one that is not there (or an empty path, which
    // QDir reads as the working folder) gets no frames and loses no files.
    const std::optional<QString> existing = core::ExistingFolder::canonical(folder);
    if (!existing)
        return false;
    const QList<QImage> pictures = ModelSnapshotRenderer::renderTurntable(modelPath, frames, kFrameSize);
    if (pictures.size() < 2)
        return false;
    const QDir dir(*existing);
    for (int i = 0; i < pictures.size(); ++i) {
        // The job may have been deleted while its frames were drawn (or while one is encoded):
        // a frame is only ever written into the folder that is still there, never into one
        // made anew outside the library.
        const QByteArray bytes = pngBytes(pictures[i]);
        if (!bytes.isEmpty() && !core::AtomicFile::writeIntoExistingFolder(dir.filePath(frameFileName(i)), bytes)
            && !dir.exists())
            return false;
    }
    const auto entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        for (const char* prefix : kOldFramePrefixes) {
            if (name.startsWith(QLatin1StringView(prefix))) {
                const QString path = dir.filePath(name);
                QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir(path).removeRecursively()
                                                                         : QFile::remove(path);
                break;
            }
        }
    }
    return true;
}

} // namespace sculptory::exporting
