#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct evp_md_ctx_st;

namespace sculptory::storage {

// Streaming SHA-256 over OpenSSL's digest interface. Feed bytes in any number of pieces,
// then take the digest once; after that the object starts over with no bytes.
class Sha256 {
public:
    // Bytes read at a time when a file is hashed.
    static constexpr qint64 kFileChunkBytes = 4 * 1024 * 1024;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The digest as 64 lower-case hexadecimal digits.
    QString hexDigest();

    static QString hexOf(QByteArrayView bytes);
    // Reads the file in chunks of kFileChunkBytes; fails with a file error when it cannot be
    // opened or read, and with the cancellation error once `cancel` is set (tested per chunk).
    static core::Result<QString> hexOfFile(const QString& path, const CancelToken& cancel = {});
    // The digest of the files one after the other, as if they were one file.
    static core::Result<QString> hexOfFiles(const QStringList& paths, const CancelToken& cancel = {});

    // True for 64 lower-case hexadecimal digits, the only form digests are compared in.
    static bool isHexDigest(const QString& text);

private:
    evp_md_ctx_st* m_context;
};

} // namespace sculptory::storage
