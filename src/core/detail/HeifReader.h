#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// HEIC and HEIF files through libheif: Qt has no reader of its own for them. libheif and the
// codecs it pulls in live in the HEIF plug-in (src/core/plugin/), loaded by the first HEIF
// file a photo turns out to be.
namespace sculptory::core::detail {

// Whether `head` (the first bytes of a file, at least 12) starts a HEIF file that libheif
// can decode. Files that are no ISO media file at all are told apart without the plug-in.
bool isHeif(QByteArrayView head);

// The primary image of a HEIF file at 8 bits per channel, carrying the file's colour
// profile; a null image when the file cannot be decoded or the plug-in cannot be loaded
// (the loader's reason is logged). Rotation and mirroring stored in the file are left out,
// as they are for the orientation of JPEG files.
QImage readHeif(const QString& path);

// The plug-in's entries, found by these names.
using IsHeifEntry = bool (*)(const char* head, int size);
using ReadHeifEntry = void (*)(const char* path, QImage* image);
inline constexpr char kIsHeifSymbol[] = "sculptoryIsHeif";
inline constexpr char kReadHeifSymbol[] = "sculptoryReadHeif";

} // namespace sculptory::core::detail
