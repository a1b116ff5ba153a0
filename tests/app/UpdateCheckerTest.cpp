/*
 * Checks the update path from feed text to relaunch. Helpers build releases, sign them with key
 * pairs made on the spot and write them as feed XML, which the tests give either straight to the
 * parser and the decision function or to a loopback server that a real service reads. The
 * signature has to be made after a release's other fields are set, since it covers text derived
 * from them. The service tests share one fixture with its server, its stored defaults and the
 * publisher's key, and the later ones check how an install is held back while the application is
 * busy and how the automatic setting is kept.
 */
#include "app/AppcastFeed.h"
#include "app/ReleaseSignature.h"
#include "app/UpdateChecker.h"
#include "app/UpdaterService.h"

#include "core/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace sculptory;
using app::AppcastFeed::Release;
using app::UpdateChecker;
using Kind = UpdateChecker::Outcome::Kind;

namespace {

// An Ed25519 key pair made for the test.
class KeyPair {
public:
    KeyPair()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        // m_key must be null at this point: OpenSSL then allocates the key itself and stores it
        // there, and the destructor releases it.
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~KeyPair() { EVP_PKEY_free(m_key); }

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // Goes in as the room in the buffer and comes back as the number of bytes written. A raw
        // Ed25519 public key has 32 bytes.
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }

    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here for
        // this key type.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        // Ed25519 signs the whole message in one call, not in pieces, and the signature has 64
        // bytes.
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()), message.size());
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// A release with plausible fields but no signature; a test that needs one signs signedText()
// afterwards. Version "1.3.0" gives an archive named "Sculptory-1.3.0.tar.gz".
Release release(const QString& version)
{
    Release r;
    r.version = version;
    r.displayVersion = version;
    r.title = "Sculptory " + version;
    r.archiveUrl = QUrl("https://downloads.example.org/Sculptory-" + version + ".tar.gz");
    r.length = 123456;
    // 64 characters is the length of a SHA-256 digest written in hex.
    r.sha256 = QString(64, u'a');
    return r;
}

// The values go into the XML unescaped, so they must not contain markup characters or quotes. An
// unsigned release gets an empty edSignature attribute.
QByteArray item(const Release& r)
{
    return QStringLiteral("<item><title>%1</title><sparkle:version>%2</sparkle:version>"
                          "<sparkle:shortVersionString>%3</sparkle:shortVersionString>"
                          "<enclosure url=\"%4\" length=\"%5\" sculptory:sha256=\"%6\" sparkle:edSignature=\"%7\"/></item>")
        .arg(r.title, r.version, r.displayVersion, r.archiveUrl.toString(), QString::number(r.length), r.sha256,
             QString::fromLatin1(r.signature.toBase64()))
        .toUtf8();
}

// The root element declares the prefixes that the items use; without them a namespace-aware parser
// would reject the document. An empty list gives a valid feed with an empty channel.
QByteArray feed(const QList<QByteArray>& items)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                     "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
                     "xmlns:sculptory=\"https://sculptory.app/xml-namespaces/update\"><channel><title>Sculptory</title>";
    for (const QByteArray& i : items)
        xml += i;
    return xml + "</channel></rss>";
}

} // namespace

TEST(AppcastFeed, ReadsItemsAndSkipsIncompleteOnes)
{
    KeyPair key;
    Release signedRelease = release("1.2.0");
    signedRelease.displayVersion = "1.2";
    signedRelease.signature = key.sign(signedRelease.signedText());
    // The second item has a title but neither version nor enclosure. It must be left out without
    // spoiling the signed one beside it, hence the size of one below.
    const QByteArray xml = feed({item(signedRelease), "<item><title>No version</title></item>"});

    const auto releases = app::AppcastFeed::parse(xml);
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 1);
    EXPECT_EQ(releases->first(), signedRelease);
}

TEST(AppcastFeed, TruncatedAndForeignDocumentsAreNotFeeds)
{
    const QByteArray good = feed({item(release("1.1.0"))});
    // The cuts run from nothing at all to a document that lacks just its last three characters. In
    // that last case the item and the channel are complete, but the closing rss tag is not, and
    // the feed must still be rejected.
    for (int cut : {0, 10, 60, int(good.size() / 2), int(good.size()) - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(app::AppcastFeed::parse(good.left(cut)));
    }
    EXPECT_FALSE(app::AppcastFeed::parse("<html><body>Not found</body></html>"));
    EXPECT_FALSE(app::AppcastFeed::parse("\x00\x01garbage"));
}

// What a check decides for each kind of feed: only a newer release signed with the
// publisher's key is offered; everything else says why nothing is offered.
TEST(UpdateChecker, OffersOnlyNewerSignedReleases)
{
    KeyPair publisher;
    KeyPair stranger;

    Release newer = release("1.3.0");
    newer.signature = publisher.sign(newer.signedText());
    // The copy takes over the valid signature. Changing the address afterwards makes the signature
    // belong to a different text, while the key is still the publisher's.
    Release tampered = newer;
    tampered.archiveUrl = QUrl("https://elsewhere.example.net/Sculptory-1.3.0.tar.gz");
    Release foreign = release("1.3.0");
    foreign.signature = stranger.sign(foreign.signedText());
    Release older = release("0.9.0");
    older.signature = publisher.sign(older.signedText());
    Release unsigned_ = release("1.4.0");
    // Shows that versions are compared by number: as text, "1.10.0" would sort before "1.3.0".
    Release newest = release("1.10.0");
    newest.signature = publisher.sign(newest.signedText());

    // Each row pairs a feed with the expected outcome; version matters just for the rows that
    // offer an update. A release newer than 1.0.0 without a valid signature is refused, whereas an
    // older one or none at all means up to date.
    struct Case {
        const char* name;
        QByteArray feed;
        Kind expected;
        QString version;
    } cases[] = {
        {"newer and signed", feed({item(newer)}), Kind::updateAvailable, "1.3.0"},
        {"signature of another address", feed({item(tampered)}), Kind::refused, {}},
        {"signed with another key", feed({item(foreign)}), Kind::refused, {}},
        {"no signature", feed({item(unsigned_)}), Kind::refused, {}},
        {"only an older release", feed({item(older)}), Kind::upToDate, {}},
        {"empty channel", feed({}), Kind::upToDate, {}},
        {"newest signed wins over unsigned", feed({item(unsigned_), item(newer), item(newest)}), Kind::updateAvailable,
         "1.10.0"},
        {"malformed feed", "<rss><channel><item>", Kind::failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // evaluate() gets the feed, the running version and the key as arguments, so these cases
        // need no server or service.
        const UpdateChecker::Outcome outcome = UpdateChecker::evaluate(c.feed, "1.0.0", publisher.publicKey());
        EXPECT_EQ(outcome.kind, c.expected);
        if (c.expected == Kind::updateAvailable) {
            EXPECT_EQ(outcome.release.version, c.version);
        }
        if (c.expected == Kind::refused || c.expected == Kind::failed) {
            EXPECT_FALSE(outcome.message.isEmpty());
        }
    }
}

TEST(UpdateChecker, BuiltInKeyIsAnEd25519PublicKey)
{
    // 32 bytes is the size of a raw Ed25519 public key.
    EXPECT_EQ(app::ReleaseSignature::builtInPublicKey().size(), 32);
    EXPECT_FALSE(app::ReleaseSignature::verify(app::ReleaseSignature::builtInPublicKey(), "x", QByteArray(64, 0)));
}

// The member order matters: the server and the defaults use the paths of the temporary folders, so
// the folders are declared first. The constructor body runs after the members are ready and can
// ask the server for its address.
class UpdaterServiceTest : public ::testing::Test {
protected:
    UpdaterServiceTest() { defaults.setValue(app::UpdaterService::kFeedURLKey, server.url("/appcast.xml").toString()); }

    // The service gets a pointer to the fixture's defaults, so it must not outlive the fixture.
    // The tests hold it in a local variable, which is destroyed first.
    std::unique_ptr<app::UpdaterService> makeService(bool startChecking)
    {
        app::UpdaterService::Options options;
        options.defaults = &defaults;
        options.publicKey = publisher.publicKey();
        options.currentVersion = "1.0.0";
        options.startChecking = startChecking;
        return std::make_unique<app::UpdaterService>(options);
    }

    sculptory::testing::TempDir temp;
    sculptory::testing::TempDir served;
    sculptory::testing::LoopbackHttpServer server{served.path()};
    core::UserDefaults defaults{temp.filePath("defaults.json")};
    KeyPair publisher;
};

TEST_F(UpdaterServiceTest, ChecksTheFeedOnTheLoopbackServer)
{
    Release newer = release("1.5.0");
    newer.displayVersion = "1.5";
    newer.signature = publisher.sign(newer.signedText());
    // Written before the service exists, because with startChecking the check begins without a
    // further call and has to find the feed.
    served.writeFile("appcast.xml", feed({item(newer)}));

    const auto service = makeService(/*startChecking=*/true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->availableVersion().has_value(); }, 10000));
    // The person sees the display version "1.5", not the full version "1.5.0" that the feed
    // carries beside it.
    EXPECT_EQ(*service->availableVersion(), "1.5");
    EXPECT_EQ(service->statusText(), "Sculptory 1.5 is available.");
    EXPECT_TRUE(service->lastCheckedAt().has_value());
    EXPECT_TRUE(service->canCheckForUpdates());
    EXPECT_TRUE(defaults.stringValue(app::UpdaterService::kLastCheckTimeKey).has_value());
}

TEST_F(UpdaterServiceTest, ServerErrorsAndTamperedFeedsAreReportedNotOffered)
{
    Release tampered = release("2.0.0");
    // The signature is made by the right key but over the text of 2.0.1, so it does not fit the
    // release 2.0.0 in the feed.
    tampered.signature = publisher.sign(release("2.0.1").signedText());
    served.writeFile("appcast.xml", feed({item(tampered)}));
    const auto service = makeService(false);

    service->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->checker().outcome().kind == Kind::refused; }, 10000));
    EXPECT_FALSE(service->availableVersion());

    server.setRule("/appcast.xml", {{"status", 500}});
    service->checkForUpdates();
    // The first check ended as refused, so the wait for failed cannot be met by that older
    // outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->checker().outcome().kind == Kind::failed; }, 10000));
    EXPECT_EQ(service->statusText(), "Sculptory could not reach the update server.");
}

TEST_F(UpdaterServiceTest, WithoutSchedulingNothingReachesTheNetwork)
{
    const auto service = makeService(false);
    // The event loop runs during these 200 ms, so a check that had been scheduled for right after
    // the start would show up in the server's requests.
    QTest::qWait(200);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(service->checker().outcome().kind, Kind::idle);
}

TEST_F(UpdaterServiceTest, RelaunchWaitsUntilNothingIsBusy)
{
    const auto service = makeService(false);
    bool busy = true;
    int relaunches = 0;
    // The callback reads the local variable by reference, so the service sees a change when it
    // next asks. Nothing tells it of the change, which is why the test calls
    // installPendingUpdateIfReady() again.
    service->setIsBusy([&] { return busy; });
    QSignalSpy pendingChanged(service.get(), &app::UpdaterService::pendingInstallVersionChanged);

    // False means that the install was put off: the version is kept as pending and the callback
    // has not run.
    EXPECT_FALSE(service->offerInstall("1.5", [&] { ++relaunches; }));
    EXPECT_EQ(service->pendingInstallVersion(), std::optional<QString>("1.5"));
    service->installPendingUpdateIfReady();
    EXPECT_EQ(relaunches, 0) << "still busy";

    busy = false;
    service->installPendingUpdateIfReady();
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(service->pendingInstallVersion());
    service->installPendingUpdateIfReady();
    EXPECT_EQ(relaunches, 1) << "nothing waits any more";
    // One signal when 1.5 became pending and one when it was installed. The attempts that changed
    // nothing sent none.
    EXPECT_EQ(pendingChanged.size(), 2);

    EXPECT_TRUE(service->offerInstall("1.6", [&] { ++relaunches; })) << "idle: at once";
    EXPECT_EQ(relaunches, 2);
}

TEST_F(UpdaterServiceTest, AutomaticChecksSettingIsStored)
{
    const auto service = makeService(false);
    EXPECT_TRUE(service->automaticallyChecksForUpdates());
    QSignalSpy changed(service.get(), &app::UpdaterService::automaticallyChecksForUpdatesChanged);
    service->setAutomaticallyChecksForUpdates(false);
    service->setAutomaticallyChecksForUpdates(false);
    // The second call sets the value that is already there and must not signal again.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.boolValue(app::UpdaterService::kAutomaticChecksKey), std::optional<bool>(false));
    // A second service on the same defaults reads the stored choice, so the setting does not live
    // just in the first object.
    EXPECT_FALSE(makeService(false)->automaticallyChecksForUpdates());
}
