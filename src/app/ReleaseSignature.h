#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of published releases. The application carries the publisher's public
// key; a release is offered only when its signature over the release's signed text checks
// out against that key.
namespace sculptory::app::ReleaseSignature {

// The publisher's public key built into the application: 32 raw bytes, base64.
QByteArray builtInPublicKey();

// True when `signature` (64 raw bytes) is a valid Ed25519 signature of `message` under
// `publicKey` (32 raw bytes). Any malformed input is simply not valid.
bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

} // namespace sculptory::app::ReleaseSignature
