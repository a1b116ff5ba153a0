/*
 * Walks the feed with one forward-only XML reader: parse goes down from rss through channel to
 * item, and readItem turns an item into a release or nothing. Both share the reader's position, so
 * each branch must consume its element to the end before the loop asks for the next. An unusable
 * item costs only itself, while an XML error discards the whole list.
 */
#include "app/AppcastFeed.h"

#include <QXmlStreamReader>

namespace sculptory::app::AppcastFeed {

namespace {

std::optional<Release> readItem(QXmlStreamReader& xml)
{
    Release release;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"title") {
            // readElementText() raises a reader error on a child element, so markup inside a title
            // makes parse reject the entire feed.
            release.title = xml.readElementText().trimmed();
        } else if (name == u"version") {
            release.version = xml.readElementText().trimmed();
        } else if (name == u"shortVersionString") {
            release.displayVersion = xml.readElementText().trimmed();
        } else if (name == u"releaseNotesLink") {
            release.releaseNotesUrl = QUrl(xml.readElementText().trimmed());
        } else if (name == u"enclosure") {
            // The two version attributes only fill gaps: an element read earlier is kept, and one
            // read later overwrites them.
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QStringView key = attribute.name();
                const QString value = attribute.value().toString().trimmed();
                if (key == u"url")
                    release.archiveUrl = QUrl(value);
                else if (key == u"length")
                    release.length = value.toLongLong();
                else if (key == u"sha256")
                    release.sha256 = value.toLower();
                else if (key == u"edSignature") {
                    // Strict decoding: one stray character gives an empty signature, not partly
                    // decoded bytes.
                    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(),
                                                                        QByteArray::AbortOnBase64DecodingErrors);
                    release.signature = decoded ? *decoded : QByteArray();
                } else if (key == u"version" && release.version.isEmpty())
                    release.version = value;
                else if (key == u"shortVersionString" && release.displayVersion.isEmpty())
                    release.displayVersion = value;
            }
            // Without this the loop would take the enclosure's end tag for the item's and stop
            // early.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (release.version.isEmpty() || !release.archiveUrl.isValid() || release.archiveUrl.isEmpty())
        return std::nullopt;
    if (release.displayVersion.isEmpty())
        release.displayVersion = release.version;
    return release;
}

} // namespace

QByteArray Release::signedText() const
{
    // All four values go in with a single arg() call. In chained calls, an address holding "%2F"
    // would have its "%2" replaced by the digest.
    return QStringLiteral("sculptory-release\n%1\n%2\n%3\n%4\n")
        .arg(version, archiveUrl.toString(QUrl::FullyEncoded), sha256, QString::number(length))
        .toUtf8();
}

std::optional<QList<Release>> parse(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != u"rss")
        return std::nullopt;
    QList<Release> releases;
    bool sawChannel = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"channel") {
            xml.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"item") {
                if (std::optional<Release> release = readItem(xml))
                    releases.append(*release);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // The loops also stop on an error, so it is checked here. A channel without items gives an
    // empty list, not nullopt.
    if (xml.hasError() || !sawChannel)
        return std::nullopt;
    return releases;
}

} // namespace sculptory::app::AppcastFeed
