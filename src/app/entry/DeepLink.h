#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace sculptory::app {

// The actions a link can ask for: "sculptory:" links (any application or page can open them
// through the desktop's scheme handler) and links to the product's web site.
enum class DeepLink { library, generate };

// The product web site's hosts, lower case.
const QSet<QString>& deepLinkWebHosts();

// The action of the link `written` (as the desktop hands it over, in text), or none when it
// is no link of the application. A custom link's scheme matches in any case and takes its
// action from the host, else from the first path component; a web link needs "http" or
// "https" exactly as written, a known host, and takes the first path component. "library"
// shows the library; "new" and "generate" start a new generation.
std::optional<DeepLink> parseDeepLink(const QString& written);
// The same for a URL already parsed. Parsing lower-cases the scheme, so a web link's scheme
// is taken as written in lower case: links that arrive as text go through the overload above
// first (`urlsFromArguments` keeps only those).
std::optional<DeepLink> parseDeepLink(const QUrl& url);

} // namespace sculptory::app
