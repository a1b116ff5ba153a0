#pragma once

#include "app/AppcastFeed.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace sculptory::app {

// Reads the update feed and decides whether a newer release may be offered. Only a release
// that is newer than the running version and whose Ed25519 signature checks out against the
// publisher's key is ever offered; a newer release with a missing or wrong signature is
// refused and said so. Lives on the GUI thread; the request runs through Qt's network stack.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        enum class Kind {
            idle,            // no check has run
            checking,        // a check runs
            upToDate,        // no newer release in the feed
            updateAvailable, // `release` is newer and signed
            refused,         // a newer release is in the feed, but no newer one is signed
            failed,          // the feed could not be fetched or read; `message` says which
        };
        Kind kind = Kind::idle;
        AppcastFeed::Release release; // updateAvailable only
        QString message;              // refused and failed

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    struct Options {
        QUrl feedUrl;
        QByteArray publicKey;   // 32 raw bytes; the built-in key when empty
        QString currentVersion; // the application's version when empty
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    };

    explicit UpdateChecker(Options options, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The decision for a feed's bytes (pure; what `check` applies to the downloaded feed).
    static Outcome evaluate(const QByteArray& feed, const QString& currentVersion, const QByteArray& publicKey);

    const Outcome& outcome() const { return m_outcome; }
    bool isChecking() const { return m_outcome.kind == Outcome::Kind::checking; }
    const QUrl& feedUrl() const { return m_options.feedUrl; }
    void setFeedUrl(const QUrl& url) { m_options.feedUrl = url; }

    // Fetches the feed and updates `outcome`; a call while a check runs is ignored.
    void check();

signals:
    void outcomeChanged();
    // A check ended (with any outcome but checking).
    void checkFinished();

private:
    void setOutcome(const Outcome& outcome);
    void finish(QNetworkReply* reply);

    Options m_options;
    QNetworkAccessManager* m_network = nullptr;
    Outcome m_outcome;
};

} // namespace sculptory::app
