#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// HEIC and HEIF files through libheif: Qt has no reader of its own for them.
namespace sculptory::core::detail {

// Whether `head` (the first bytes of a file, at least 12) starts a HEIF file that libheif
// can decode.
bool isHeif(QByteArrayView head);

// The primary image of a HEIF file at 8 bits per channel, carrying the file's colour
// profile; a null image when the file cannot be decoded. Rotation and mirroring stored in
// the file are left out, as they are for the orientation of JPEG files.
QImage readHeif(const QString& path);

} // namespace sculptory::core::detail
