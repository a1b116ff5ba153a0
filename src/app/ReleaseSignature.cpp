/*
 * Checks Ed25519 signatures with OpenSSL and supplies the built-in key for it. Each step that
 * fails ends in false, so a caller cannot tell a malformed key from a wrong signature.
 */
#include "app/ReleaseSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace sculptory::app::ReleaseSignature {

namespace {

// The release-signing key's public half. Its private half stays with whoever publishes
// releases and signs each entry of the update feed.
constexpr const char* kPublicKeyBase64 = "s93p2Hcl8IiIGNY2AvzI/Owhucj88bBew1EvZ37P+0M=";

// Lets unique_ptr release the OpenSSL object on every return path of verify().
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QByteArray builtInPublicKey()
{
    return QByteArray::fromBase64(kPublicKeyBase64);
}

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // Raw Ed25519 keys are 32 bytes and signatures 64; text such as base64 must be decoded first.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), publicKey.size()));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL may also return a negative value on an error, which would
    // count as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                            message.size())
           == 1;
}

} // namespace sculptory::app::ReleaseSignature
