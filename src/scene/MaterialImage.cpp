#include "scene/MaterialImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace sculptory::scene {

namespace {

QByteArray sniffFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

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

std::shared_ptr<const MaterialImage> MaterialImage::fromEncoded(QByteArray bytes, QString name)
{
    std::shared_ptr<MaterialImage> image(new MaterialImage);
    image->m_name = std::move(name);
    image->m_format = sniffFormat(bytes);
    image->m_encoded = std::move(bytes);
    return image;
}

std::shared_ptr<const MaterialImage> MaterialImage::fromImage(QImage pixels, QString name)
{
    std::shared_ptr<MaterialImage> image(new MaterialImage);
    image->m_name = std::move(name);
    image->m_encoded = encodePng(pixels);
    image->m_format = image->m_encoded.isEmpty() ? QByteArray() : QByteArray("png");
    image->m_image = std::move(pixels);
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
        m_image = reader.read();
    });
    return m_image;
}

QByteArray MaterialImage::encodedData() const
{
    return m_encoded;
}

QByteArray MaterialImage::format() const
{
    return m_format;
}

QByteArray MaterialImage::pngData() const
{
    if (m_format == "png")
        return m_encoded;
    return encodePng(image());
}

} // namespace sculptory::scene
