#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: an RSS 2.0 "appcast" whose items each describe one published release.
//
//   <item>
//     <title>Sculptory 1.2</title>
//     <sparkle:version>1.2.0</sparkle:version>
//     <sparkle:shortVersionString>1.2</sparkle:shortVersionString>
//     <sparkle:releaseNotesLink>https://…/1.2.html</sparkle:releaseNotesLink>
//     <enclosure url="https://…/Sculptory-1.2.0.tar.gz" length="123456"
//                sculptory:sha256="…64 hex…" sparkle:edSignature="…base64…"/>
//   </item>
//
// The signature is Ed25519 over `signedText()`: it binds the version, the archive's address,
// its digest and its length, so none of them can be changed without the publisher's key.
namespace sculptory::app::AppcastFeed {

struct Release {
    QString version;        // compared with the running version
    QString displayVersion; // shown to the user; the version when the feed gives none
    QString title;
    QUrl archiveUrl;
    qint64 length = 0;
    QString sha256;         // of the archive, lower-case hexadecimal
    QByteArray signature;   // raw 64 bytes; empty when the item has none or it is not base64
    QUrl releaseNotesUrl;

    // What the publisher signs.
    QByteArray signedText() const;

    friend bool operator==(const Release&, const Release&) = default;
};

// The releases of a feed, in feed order; none when the bytes are not an RSS feed with a
// channel. Items without a version or an archive address are skipped.
std::optional<QList<Release>> parse(const QByteArray& xml);

} // namespace sculptory::app::AppcastFeed
