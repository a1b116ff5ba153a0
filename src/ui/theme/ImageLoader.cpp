#include "ui/theme/ImageLoader.h"

#include <QFile>
#include <QImageReader>
#include <QPointer>

#include <utility>

namespace sculptory::ui {

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent)
{
    // Two decoders keep the visible cards coming while scrolling without starving the machine.
    m_pool.setMaxThreadCount(2);
    m_cache.setMaxCost(96 * 1024 * 1024); // bytes of decoded pictures kept
}

ImageLoader::~ImageLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

std::optional<QImage> ImageLoader::image(const QString& key, std::function<QImage()> decode)
{
    if (const QImage* cached = m_cache.object(key))
        return *cached;
    if (m_pending.contains(key))
        return std::nullopt;
    m_pending.insert(key);
    // Pictures are asked for while cards are drawn: the decoders are set going once the
    // paint is over, so that a frame never shares the processor with them.
    m_waiting.append({key, std::move(decode)});
    if (m_waiting.size() == 1)
        QMetaObject::invokeMethod(this, &ImageLoader::startWaiting, Qt::QueuedConnection);
    return std::nullopt;
}

void ImageLoader::startWaiting()
{
    const quint64 generation = m_generation;
    for (auto& [key, decode] : std::exchange(m_waiting, {})) {
        QPointer<ImageLoader> self(this);
        m_pool.start([self, key = key, generation, decode = std::move(decode)] {
            QImage result = decode();
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, key, generation, result = std::move(result)] {
                    if (!self || generation != self->m_generation)
                        return;
                    self->m_pending.remove(key);
                    self->m_cache.insert(key, new QImage(result), qMax<qsizetype>(1, result.sizeInBytes()));
                    emit self->loaded(key);
                },
                Qt::QueuedConnection);
        });
    }
}

void ImageLoader::clear()
{
    ++m_generation;
    m_waiting.clear();
    m_pool.clear();
    m_pending.clear();
    m_cache.clear();
}

void ImageLoader::waitForDone()
{
    startWaiting();
    m_pool.waitForDone();
}

QImage ImageLoader::readScaled(const QString& path, int maxSide)
{
    // Opened here rather than by the reader: a reader that cannot open the name it is given
    // tries it again with each image format's suffix, loading every format's plug-in for
    // that (some twenty libraries) for each card whose picture is not there.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return scaled(image, maxSide);
}

QImage ImageLoader::scaled(const QImage& image, int maxSide)
{
    if (image.isNull() || (image.width() <= maxSide && image.height() <= maxSide))
        return image;
    return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace sculptory::ui

#include "moc_ImageLoader.cpp"
