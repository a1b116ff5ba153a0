// The members of MaterialImage that decode or encode pixels: the only part of the image
// that needs the GUI library. Compiled on its own (see CMakeLists.txt), so that only
// programs that use pixels link it in.

#include "scene/MaterialImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace sculptory::scene {

namespace {

QByteArray encodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

std::shared_ptr<const MaterialImage> MaterialImage::fromImage(QImage pixels, QString name)
{
    std::shared_ptr<MaterialImage> image(new MaterialImage);
    image->m_name = std::move(name);
    image->m_encoded = encodePng(pixels);
    image->m_format = image->m_encoded.isEmpty() ? QByteArray() : QByteArray("png");
    image->m_image = std::make_shared<const QImage>(std::move(pixels));
    std::call_once(image->m_decodeOnce, [] {});
    return image;
}

QImage MaterialImage::image() const
{
    std::call_once(m_decodeOnce, [this] {
        QBuffer buffer;
        buffer.setData(m_encoded);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, m_format.isEmpty() ? QByteArray() : m_format);
        reader.setAutoTransform(false);
        m_image = std::make_shared<const QImage>(reader.read());
    });
    return *m_image;
}

QByteArray MaterialImage::pngData() const
{
    if (m_format == "png")
        return m_encoded;
    return encodePng(image());
}

} // namespace sculptory::scene
