/*
 * Wraps encoded bytes and labels them by their leading signature, leaving pixels alone; image()
 * later passes that label to the decoder.
 */
#include "scene/MaterialImage.h"

namespace sculptory::scene {

namespace {

QByteArray sniffFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    // With an empty format, image() leaves detection to QImageReader.
    return {};
}

} // namespace

std::shared_ptr<const MaterialImage> MaterialImage::fromEncoded(QByteArray bytes, QString name)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<MaterialImage> image(new MaterialImage);
    image->m_name = std::move(name);
    // Must run before the move below gives `bytes` away.
    image->m_format = sniffFormat(bytes);
    image->m_encoded = std::move(bytes);
    return image;
}

QByteArray MaterialImage::encodedData() const
{
    return m_encoded;
}

QByteArray MaterialImage::format() const
{
    return m_format;
}

} // namespace sculptory::scene
