/*
 * Fetches the update feed, picks the newest release that passes the checks and publishes the
 * result as an outcome. A check moves the outcome to checking, starts the request and returns; the
 * reply's finished signal later brings the final outcome. The decision itself needs no network or
 * object state.
 */
#include "app/UpdateChecker.h"

#include "app/ReleaseSignature.h"
#include "engines/PackVersionOrder.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace sculptory::app {

namespace {

// Tests the form only: 64 lowercase hex digits. Uppercase digits do not pass.
bool plausibleDigest(const QString& sha256)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(sha256).hasMatch();
}

} // namespace

UpdateChecker::UpdateChecker(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    if (m_options.publicKey.isEmpty())
        m_options.publicKey = ReleaseSignature::builtInPublicKey();
    if (m_options.currentVersion.isEmpty())
        m_options.currentVersion = QCoreApplication::applicationVersion();
}

UpdateChecker::~UpdateChecker() = default;

UpdateChecker::Outcome UpdateChecker::evaluate(const QByteArray& feed, const QString& currentVersion,
                                               const QByteArray& publicKey)
{
    const std::optional<QList<AppcastFeed::Release>> releases = AppcastFeed::parse(feed);
    if (!releases)
        return {Outcome::Kind::failed, {}, QStringLiteral("The update feed could not be read.")};

    bool newerSeen = false;
    std::optional<AppcastFeed::Release> best;
    for (const AppcastFeed::Release& release : *releases) {
        // An equal version is skipped too, so the running release is not offered again.
        if (!engines::packVersionLess(currentVersion, release.version))
            continue;
        // Set before the checks below, so that a newer release that fails them ends as refused and
        // not as up to date.
        newerSeen = true;
        if (!plausibleDigest(release.sha256)
            || !ReleaseSignature::verify(publicKey, release.signedText(), release.signature))
            continue;
        // Running 1.1 with 1.2 and 1.4 signed and 1.5 unsigned, 1.4 is chosen: the unsigned entry
        // does not block an older signed one.
        if (!best || engines::packVersionLess(best->version, release.version))
            best = release;
    }
    if (best)
        return {Outcome::Kind::updateAvailable, *best, {}};
    if (newerSeen) {
        return {Outcome::Kind::refused, {},
                QStringLiteral("A newer version is listed, but its signature does not match Sculptory's publisher, "
                               "so it is not offered.")};
    }
    // A feed that parses to an empty list also ends here.
    return {Outcome::Kind::upToDate, {}, {}};
}

void UpdateChecker::check()
{
    if (isChecking())
        return;
    if (!m_options.feedUrl.isValid() || m_options.feedUrl.isEmpty()) {
        setOutcome({Outcome::Kind::failed, {}, QStringLiteral("No update feed is set up.")});
        emit checkFinished();
        return;
    }
    // Set before the request starts, since this state is what makes a second call return early.
    setOutcome({Outcome::Kind::checking, {}, {}});
    QNetworkRequest request(m_options.feedUrl);
    request.setTransferTimeout(int(m_options.timeout.count()));
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // The signal also comes after an error or a timeout, so the checking state ends then too. With
    // this object as context, the lambda is not called once it is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void UpdateChecker::finish(QNetworkReply* reply)
{
    // Deleted later because the reply is still emitting the signal that led here.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        setOutcome({Outcome::Kind::failed, {}, QStringLiteral("Sculptory could not reach the update server.")});
    } else {
        setOutcome(evaluate(reply->readAll(), m_options.currentVersion, m_options.publicKey));
    }
    emit checkFinished();
}

void UpdateChecker::setOutcome(const Outcome& outcome)
{
    // An equal outcome is not announced again; checkFinished is still emitted, so use that signal
    // to learn that a check ended.
    if (m_outcome == outcome)
        return;
    m_outcome = outcome;
    emit outcomeChanged();
}

} // namespace sculptory::app

#include "moc_UpdateChecker.cpp"
