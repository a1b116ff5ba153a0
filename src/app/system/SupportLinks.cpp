/*
 * Turns settings from the user's defaults into the web addresses and the mail address for support.
 * The page functions share feedbackPage(), which takes a checked origin from origin() and sets a
 * path naming the section. A stored value that fails its check is replaced by the built-in one in
 * the result, while the stored text stays as it is.
 */
#include "app/system/SupportLinks.h"

#include "core/UserDefaults.h"

namespace sculptory::app::SupportLinks {

namespace {

// An HTTPS origin from the defaults, or the fallback when the stored text is not one (a
// setting must not be able to send users to a plain-text or local page).
QUrl origin(const core::UserDefaults& defaults, const QString& key, const QString& fallback)
{
    // Strict parsing rejects malformed text instead of repairing it. A missing key gives an empty
    // URL, which has no host and so ends in the fallback.
    const QUrl stored(defaults.stringValue(key).value_or(QString()).trimmed(), QUrl::StrictMode);
    const bool usable = stored.isValid() && stored.scheme() == QLatin1String("https") && !stored.host().isEmpty();
    QUrl url = usable ? stored : QUrl(fallback);
    // Cuts the URL back to what precedes the path: a setting ending in "/beta?x=1#top" loses all
    // of that, so the callers start from a bare origin.
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl feedbackPage(const core::UserDefaults& defaults, const char* section)
{
    QUrl url = origin(defaults, kFeedbackSiteKey, kDefaultFeedbackSite);
    url.setPath(QStringLiteral("/%1/sculptory").arg(QLatin1String(section)));
    return url;
}

} // namespace

QUrl help(const core::UserDefaults& defaults) { return feedbackPage(defaults, "p"); }
QUrl contact(const core::UserDefaults& defaults) { return feedbackPage(defaults, "contact"); }
QUrl feedback(const core::UserDefaults& defaults) { return feedbackPage(defaults, "feedback"); }
QUrl wishlist(const core::UserDefaults& defaults) { return feedbackPage(defaults, "wishlist"); }
QUrl crashPage(const core::UserDefaults& defaults) { return feedbackPage(defaults, "crash"); }
QUrl reportBug(const core::UserDefaults& defaults) { return feedbackPage(defaults, "report"); }

QUrl website(const core::UserDefaults& defaults)
{
    return origin(defaults, kWebsiteKey, kDefaultWebsite);
}

QUrl feedbackAPI(const core::UserDefaults& defaults)
{
    QUrl url = origin(defaults, kFeedbackAPIKey, kDefaultFeedbackAPI);
    url.setPath(QStringLiteral("/"));
    return url;
}

QString supportEmail(const core::UserDefaults& defaults)
{
    const QString stored = defaults.stringValue(kSupportEmailKey).value_or(QString()).trimmed();
    // There must be exactly one "@" with text on both sides. "?" and "&" are refused because they
    // delimit header fields in a mailto link.
    const bool usable = stored.count(QLatin1Char('@')) == 1 && !stored.startsWith(QLatin1Char('@'))
                        && !stored.endsWith(QLatin1Char('@')) && !stored.contains(QLatin1Char(' '))
                        && !stored.contains(QLatin1Char('?')) && !stored.contains(QLatin1Char('&'));
    return usable ? stored : kDefaultSupportEmail;
}

} // namespace sculptory::app::SupportLinks
