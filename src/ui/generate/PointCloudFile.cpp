/*
 * Loads a file of packed points, whole when it is within the limit and otherwise by copying evenly
 * spaced points out of a memory mapping. Both ways fill one buffer, which is put into the
 * machine's byte order before it is returned.
 */
#include "ui/generate/PointCloudFile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace sculptory::ui::PointCloudFile {

std::optional<QByteArray> read(const QString& path, qint64 maximumPoints)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 count = file.size() / 12;
    if (count < 1)
        return std::nullopt;
    QByteArray points;
    if (count <= maximumPoints) {
        points = file.read(count * 12);
        // A file that shrank after its size was taken gives no result instead of a partial cloud.
        if (points.size() < count * 12)
            return std::nullopt;
    } else {
        // Every k-th point, read in one pass through a mapping of the file.
        const uchar* mapped = file.map(0, count * 12);
        if (!mapped)
            return std::nullopt;
        points.resize(maximumPoints * 12);
        for (qint64 i = 0; i < maximumPoints; ++i)
            std::memcpy(points.data() + i * 12, mapped + (i * count / maximumPoints) * 12, 12);
        file.unmap(const_cast<uchar*>(mapped));
    }
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        auto* words = reinterpret_cast<quint32*>(points.data());
        for (qsizetype i = 0; i < points.size() / 4; ++i)
            words[i] = qFromLittleEndian(words[i]);
    }
    return points;
}

} // namespace sculptory::ui::PointCloudFile
