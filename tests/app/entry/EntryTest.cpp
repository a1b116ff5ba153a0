/*
 * Checks how the application starts, takes in links and files, shares one instance and quits. Link
 * parsing, sorting of opened items and menu building are tested as plain functions on tables of
 * input. The delegate, the instance channel and the signal handling are tested as objects with
 * state: the delegate holds what is opened until a hook is installed and asks its callbacks before
 * it lets the application quit. The last two need a running event loop, so those tests wait on
 * signal spies.
 */
#include "app/entry/AppDelegate.h"
#include "app/entry/DeepLink.h"
#include "app/entry/MenuCommands.h"
#include "app/entry/OpenedUrls.h"
#include "app/entry/SingleInstanceChannel.h"
#include "app/entry/TerminationSignals.h"
#include "core/KeyboardShortcutStore.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <csignal>

using namespace sculptory::app;
using sculptory::core::ShortcutCommand;

TEST(DeepLink, ParsesCustomAndWebLinks)
{
    const struct {
        const char* url;
        std::optional<DeepLink> expected;
    } cases[] = {
        {"sculptory://library", DeepLink::library},
        {"SCULPTORY://Library", DeepLink::library},
        {"sculptory://generate", DeepLink::generate},
        {"sculptory://new/anything?x=1#f", DeepLink::generate},
        {"sculptory:///library/extra", DeepLink::library},
        {"sculptory:library", DeepLink::library},
        {"sculptory://", std::nullopt},
        {"sculptory://settings", std::nullopt},
        {"https://sculptory.app/library", DeepLink::library},
        {"http://WWW.Sculptory.app/library/anything", DeepLink::library},
        {"https://sculptory.app/generate", DeepLink::generate},
        {"https://sculptory.app/new", DeepLink::generate},
        {"https://sculptory.app/", std::nullopt},
        {"https://sculptory.app/pricing", std::nullopt},
        {"https://example.com/library", std::nullopt},
        // A web link's scheme counts as written: capitals make it no web link, and no
        // custom one either.
        {"HTTPS://sculptory.app/library", std::nullopt},
        {"Http://sculptory.app/library", std::nullopt},
        {"mailto:someone@sculptory.app", std::nullopt},
        {"library", std::nullopt},
        {":library", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The string overload sees the link as typed, which the rows with a capitalised web scheme
        // depend on.
        EXPECT_EQ(parseDeepLink(QString::fromLatin1(c.url)), c.expected);
    }
    // Once parsed, the scheme is lower case and can no longer be told as written.
    EXPECT_EQ(parseDeepLink(QUrl("HTTPS://sculptory.app/library")), DeepLink::library);
    EXPECT_EQ(parseDeepLink(QUrl("sculptory://new")), DeepLink::generate);
}

TEST(OpenedUrls, SortsByLowerCaseExtensionKeepingOrder)
{
    // Mixed letter cases show that extensions are compared in lower case, and two entries for each
    // of several groups show that the order within a group is kept. The text file ends up as
    // unsupported instead of vanishing.
    const QList<QUrl> urls{
        QUrl::fromLocalFile("/a/one.JPG"),     QUrl::fromLocalFile("/a/two.sculptory"),
        QUrl("sculptory://library"),           QUrl::fromLocalFile("/a/three.STL"),
        QUrl::fromLocalFile("/a/four.mp4"),    QUrl::fromLocalFile("/a/notes.txt"),
        QUrl::fromLocalFile("/a/five.Glb"),    QUrl("https://sculptory.app/new"),
    };
    const OpenedUrls sorted = OpenedUrls::sort(urls);
    EXPECT_EQ(sorted.projects, QList<QUrl>{QUrl::fromLocalFile("/a/two.sculptory")});
    // The extra parentheses keep the macro from splitting the list at its comma. The one-element
    // lists need none.
    EXPECT_EQ(sorted.models, (QList<QUrl>{QUrl::fromLocalFile("/a/three.STL"), QUrl::fromLocalFile("/a/five.Glb")}));
    EXPECT_EQ(sorted.photosAndVideos, (QList<QUrl>{QUrl::fromLocalFile("/a/one.JPG"), QUrl::fromLocalFile("/a/four.mp4")}));
    EXPECT_EQ(sorted.links, (QList<QUrl>{QUrl("sculptory://library"), QUrl("https://sculptory.app/new")}));
    EXPECT_EQ(sorted.unsupported, QList<QUrl>{QUrl::fromLocalFile("/a/notes.txt")});
    EXPECT_TRUE(OpenedUrls::sort({}).links.isEmpty());
    // The QUrl list here has a single entry, so a size of one means that it was sorted as a model.
    EXPECT_EQ(OpenedUrls::sort({QUrl::fromLocalFile("/a/box.3mf")}).models.size(), 1) << "3MF opens as a model";

    // File dialogs list both letter cases, since Linux file names keep their case.
    EXPECT_EQ(OpenedUrls::nameFilter("Projects", {"sculptory"}), "Projects (*.sculptory *.SCULPTORY)");

    // Of nine arguments five remain. "photo.jpg" is relative and is joined to the working folder
    // as "/home/me/photo.jpg", and the file URL is kept. The flag and the empty argument are
    // dropped, as are the two links that the application does not take.
    const QList<QUrl> fromArguments =
        urlsFromArguments({"photo.jpg", "/abs/model.glb", "sculptory://generate", "--flag", "", "HTTPS://sculptory.app/library",
                           "https://sculptory.app/library", "file:///abs/bust.stl", "mailto:someone@sculptory.app"},
                          "/home/me");
    // Links are judged as written: the capitalised web link and the mail address are no links
    // of the application.
    EXPECT_EQ(fromArguments, (QList<QUrl>{QUrl::fromLocalFile("/home/me/photo.jpg"), QUrl::fromLocalFile("/abs/model.glb"),
                                          QUrl("sculptory://generate"), QUrl("https://sculptory.app/library"),
                                          QUrl::fromLocalFile("/abs/bust.stl")}));
}

TEST(MenuCommands, ItemsKeysAndOnboarding)
{
    // The invite still holds a placeholder, so the Help menu must go without its Discord entry.
    const auto items = menuItems({QStringLiteral("https://discord.gg/REPLACE_ME"), QStringLiteral("sculptory.app")});
    QStringList titles;
    for (const auto& item : items)
        titles << item.menu + ":" + item.title;
    EXPECT_TRUE(titles.contains("File:New Generation…"));
    EXPECT_FALSE(titles.contains("Help:Join the Discord"));
    EXPECT_EQ(titles.last(), "Help:Visit sculptory.app");
    for (const auto& item : items) {
        const bool fileOrView = item.menu == "File" || item.menu == "View";
        // Checked in both directions: File and View entries need onboarding, and entries of other
        // menus must not.
        EXPECT_EQ(item.needsOnboarding, fileOrView) << item.title.toStdString();
    }
    EXPECT_TRUE(isUsableInvite("https://discord.gg/abc"));
    EXPECT_FALSE(isUsableInvite("https://discord.gg/REPLACE_INVITE"));
    EXPECT_FALSE(isUsableInvite(""));
    const auto withInvite = menuItems({QStringLiteral("https://discord.gg/abc"), QStringLiteral("sculptory.app")});
    // A usable invite adds exactly one entry and leaves the number of others unchanged.
    EXPECT_EQ(withInvite.size(), items.size() + 1);
    EXPECT_EQ(consoleItemTitle(true), "Hide Console");

    sculptory::testing::TempDir temp;
    sculptory::core::UserDefaults defaults(temp.filePath("defaults.json"));
    sculptory::core::KeyboardShortcutStore store(defaults);
    EXPECT_EQ(keySequence(ShortcutCommand::newGeneration, store), QKeySequence("Ctrl+N"));
    EXPECT_EQ(activityWindowKey(store), QKeySequence("Ctrl+Shift+A"));
    // Assigning no key clears the shortcut, and a result that tests false means the change was
    // accepted. The key sequence must then be empty, not fall back to Ctrl+N.
    ASSERT_FALSE(store.assign(std::nullopt, ShortcutCommand::newGeneration));
    EXPECT_TRUE(keySequence(ShortcutCommand::newGeneration, store).isEmpty());
}

// Goes through the delegate's life in order: buffering, delivery, then quitting under different
// answers. The callbacks read local variables by reference, so each step changes a variable and
// calls shouldTerminate() again, and the counters carry over from step to step.
TEST(AppDelegate, BuffersUntilTheWindowThenAsksBeforeStoppingARun)
{
    AppDelegate delegate;
    delegate.open({QUrl("sculptory://library")});
    delegate.open({QUrl::fromLocalFile("/a/b.png"), QUrl::fromLocalFile("/a/c.glb")});
    EXPECT_EQ(delegate.buffered().size(), 3);

    QList<QList<QUrl>> delivered;
    // Installing the hook delivers what was buffered in a single call, the oldest first, and
    // empties the buffer. Later calls to open() go straight to the hook.
    delegate.installOpenHook([&](const QList<QUrl>& urls) { delivered.append(urls); });
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].first(), QUrl("sculptory://library"));
    EXPECT_TRUE(delegate.buffered().isEmpty());
    delegate.open({QUrl("sculptory://new")});
    EXPECT_EQ(delivered.size(), 2);

    // Before the hooks: quits at once.
    AppDelegate bare;
    EXPECT_TRUE(bare.shouldTerminate());

    int saves = 0;
    int stops = 0;
    QString askedTitle;
    QString askedMessage;
    bool keepGenerating = true;
    std::optional<QString> running = QString("Mug");
    bool saveWentWell = true;
    // Returns whether the application may go on quitting. The delegate must pass true here,
    // meaning that the save may ask the person.
    delegate.autosave = [&](bool mayAsk) {
        EXPECT_TRUE(mayAsk);
        ++saves;
        return saveWentWell;
    };
    delegate.stopEngines = [&] { ++stops; };
    delegate.runningJobName = [&] { return running; };
    delegate.prompt = [&](const QString& title, const QString& message) {
        askedTitle = title;
        askedMessage = message;
        return keepGenerating;
    };
    // With a job running and the person choosing to keep it, the answer is no, and the engines are
    // left alone.
    EXPECT_FALSE(delegate.shouldTerminate());
    EXPECT_EQ(saves, 1); // saved before asking, whatever the answer
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(askedTitle, "Quit and stop 1 job?");
    EXPECT_EQ(askedMessage, "\u201CMug\u201D is still generating. It starts again from the beginning the next time you open Sculptory.");
    keepGenerating = false;
    EXPECT_TRUE(delegate.shouldTerminate());
    EXPECT_EQ(stops, 1); // the engine does not outlive the application
    running.reset();
    // Cleared so that the next check can tell whether the prompt was called: without a running job
    // there is nothing to ask about.
    askedTitle.clear();
    EXPECT_TRUE(delegate.shouldTerminate());
    EXPECT_TRUE(askedTitle.isEmpty());

    // A draft that could not be saved, and the person stays: nothing quits, no engine stops.
    saveWentWell = false;
    const int stopsBefore = stops;
    // No job is running at this point, so the refusal comes from the failed save alone and not
    // from the prompt.
    EXPECT_FALSE(delegate.shouldTerminate());
    EXPECT_EQ(stops, stopsBefore);
    saveWentWell = true;

    delegate.isHostingTests = true;
    const int savesBefore = saves;
    // In test hosting the delegate quits without calling autosave, so the count stays as it was.
    EXPECT_TRUE(delegate.shouldTerminate());
    EXPECT_EQ(saves, savesBefore);
}

TEST(SingleInstanceChannel, ForwardsArgumentsToTheListeningInstance)
{
    sculptory::testing::TempDir temp;
    const QString socket = temp.filePath("instance.socket");
    SingleInstanceChannel first(socket);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstanceChannel::received);

    SingleInstanceChannel second(socket);
    // forward() blocks its thread until it is done or the time is up, while the first instance
    // needs this thread's event loop to take the message. Calling it here directly would keep the
    // two from meeting.
    auto forwarded = QtConcurrent::run([&] {
        return second.forward({"photo.jpg", "sculptory://library"}, "/home/me", std::chrono::milliseconds(5000));
    });
    ASSERT_TRUE(received.wait(5000));
    // Waits for the worker before its result is read.
    forwarded.waitForFinished();
    EXPECT_TRUE(forwarded.result());
    // The first signal's first argument. The relative name was resolved against the sender's
    // folder, "/home/me", not the listener's.
    const auto urls = received.first().first().value<QList<QUrl>>();
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile("/home/me/photo.jpg"), QUrl("sculptory://library")}));

    // Nobody listening: the forward fails quickly instead of hanging.
    SingleInstanceChannel nobody(temp.filePath("none.socket"));
    EXPECT_FALSE(nobody.forward({"x"}, "/", std::chrono::milliseconds(500)));

    // A socket file left by a crashed instance is replaced by the next listener.
    SingleInstanceChannel stale(temp.filePath("stale.socket"));
    // A plain file stands in for the leftover socket. Binding a local socket fails when the path
    // already exists, so listen() has to clear it first.
    QFile leftover(temp.filePath("stale.socket"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    EXPECT_TRUE(stale.listen());
}

TEST(TerminationSignals, SigtermArrivesInTheEventLoop)
{
    // Must exist before the signal is raised, because the default action of SIGTERM would end the
    // test process.
    TerminationSignals signals_;
    ASSERT_TRUE(signals_.isInstalled());
    // The spy is connected before the raise, so the notice cannot be missed. wait() then runs the
    // event loop through which it arrives.
    QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
    std::raise(SIGTERM);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.first().first().toString(), "SIGTERM");
}
