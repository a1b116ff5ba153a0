#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>

namespace sculptory::scene {

// A texture image of a material. It keeps the file's encoded bytes (PNG or JPEG) when it
// came from a file, so writers can store them unchanged, and decodes them on first use.
// Immutable once made and safe to share between materials, slots and threads; hold it by
// `std::shared_ptr<const MaterialImage>`.
//
// Only the members that touch pixels (fromImage, image, pngData; MaterialImagePixels.cpp)
// use the GUI library's image code: reading a model and passing its textures on as bytes
// does not, so a program that only reads models never loads that library.
class MaterialImage {
public:
    // From encoded bytes; `name` is a file name to use when the image is written out
    // ("baseColor.png"). The bytes are not decoded here.
    static std::shared_ptr<const MaterialImage> fromEncoded(QByteArray bytes, QString name);
    // From decoded pixels (for images made in code); encoded as PNG when asked for bytes.
    static std::shared_ptr<const MaterialImage> fromImage(QImage image, QString name);

    const QString& name() const { return m_name; }

    // The decoded image, or a null QImage when the bytes are not a readable image. Decoded
    // once, on the first call from any thread. Rows run top to bottom: row 0 is the image's
    // top row, which texture coordinate v = 0 addresses.
    QImage image() const;

    // The encoded bytes and their format ("png" or "jpeg"), as the file had them; for an
    // image made from pixels, its PNG encoding. Empty when there is nothing to write.
    QByteArray encodedData() const;
    QByteArray format() const;

    // PNG bytes of the image: the encoded bytes when they already are PNG, otherwise a PNG
    // encoding of the decoded pixels. Empty when the image cannot be decoded.
    QByteArray pngData() const;

private:
    MaterialImage() = default;

    QString m_name;
    QByteArray m_encoded;
    QByteArray m_format;
    mutable std::once_flag m_decodeOnce;
    // Held by a shared pointer so that making and dropping an image that is never decoded
    // involves no QImage code (the deleter comes with the pixels).
    mutable std::shared_ptr<const QImage> m_image;
};

using MaterialImagePtr = std::shared_ptr<const MaterialImage>;

} // namespace sculptory::scene
