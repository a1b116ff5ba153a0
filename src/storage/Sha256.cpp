/*
 * Computes SHA-256 digests by feeding bytes through an OpenSSL context that lives as long as its
 * object. The static helpers each make their own hasher, so they share no state; files are
 * streamed through addData() in chunks and end in hexDigest(), just as bytes in memory do.
 */
#include "storage/Sha256.h"

#include "storage/DownloadErrors.h"

#include <QFile>

#include <openssl/evp.h>

#include <cassert>

namespace sculptory::storage {

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    assert(m_context);
    EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::addData(QByteArrayView bytes)
{
    // An empty view may carry a null pointer, and adds nothing to the digest anyway.
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_context, bytes.data(), size_t(bytes.size()));
}

QString Sha256::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    // Finalising ends the running digest, so the context is set up again here for the next
    // addData().
    EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString Sha256::hexOf(QByteArrayView bytes)
{
    Sha256 hash;
    hash.addData(bytes);
    return hash.hexDigest();
}

core::Result<QString> Sha256::hexOfFile(const QString& path, const CancelToken& cancel)
{
    return hexOfFiles({path}, cancel);
}

core::Result<QString> Sha256::hexOfFiles(const QStringList& paths, const CancelToken& cancel)
{
    Sha256 hash;
    QByteArray chunk(kFileChunkBytes, Qt::Uninitialized);
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return DownloadErrors::fileError(QStringLiteral("open"), path, file.errorString());
        for (;;) {
            if (cancel.isCancelled())
                return DownloadErrors::cancelled();
            const qint64 count = file.read(chunk.data(), chunk.size());
            if (count < 0)
                return DownloadErrors::fileError(QStringLiteral("read"), path, file.errorString());
            // Zero is the end of this file; the same hash carries on into the next path. An empty
            // list gives the digest of no bytes.
            if (count == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), count));
        }
    }
    return hash.hexDigest();
}

bool Sha256::isHexDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        // Upper-case A to F is refused, so equal digests have equal text.
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

} // namespace sculptory::storage
