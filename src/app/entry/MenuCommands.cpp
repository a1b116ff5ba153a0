/*
 * Describes the menu bar as a flat list in menu order and works out the keys of its commands. The
 * two items that depend on SupportSettings are appended last: the community item only with a
 * usable invite, the website item in any case. Keys are not stored in the items; an item carries
 * at most a command, and keySequence looks up that command's binding in the store.
 */
#include "app/entry/MenuCommands.h"

#include "core/KeyboardShortcutStore.h"

#include <QUrl>

namespace sculptory::app {

using core::ShortcutCommand;

namespace {

// The defaults suit a plain item: no shortcut, usable before the walkthrough is done, no separator
// and no tool tip.
MenuItemSpec item(const QString& menu, MenuAction action, const QString& title,
                  std::optional<ShortcutCommand> command = std::nullopt, bool needsOnboarding = false,
                  bool separatorBefore = false, const QString& toolTip = {})
{
    return MenuItemSpec{menu, action, title, command, needsOnboarding, separatorBefore, toolTip};
}

} // namespace

QList<MenuItemSpec> menuItems(const SupportSettings& support)
{
    const QString app = QStringLiteral("Sculptory");
    const QString file = QStringLiteral("File");
    const QString view = QStringLiteral("View");
    const QString help = QStringLiteral("Help");
    // Empty braces in the fourth place mean no shortcut command. The console item starts with the
    // title for a hidden console, so whoever shows the console must replace it through
    // consoleItemTitle.
    QList<MenuItemSpec> items{
        item(app, MenuAction::about, QStringLiteral("About Sculptory")),
        item(app, MenuAction::settings, QStringLiteral("Settings…"), {}, false, true),
        item(app, MenuAction::checkForUpdates, QStringLiteral("Check for Updates…")),
        item(app, MenuAction::manageEngines, QStringLiteral("Manage Engines…"), {}, false, true),
        item(app, MenuAction::quit, QStringLiteral("Quit Sculptory"), {}, false, true),
        item(file, MenuAction::newGeneration, QStringLiteral("New Generation…"), ShortcutCommand::newGeneration, true),
        item(file, MenuAction::openImage, QStringLiteral("Open Image…"), ShortcutCommand::openImage, true),
        item(file, MenuAction::openProject, QStringLiteral("Open Project…"), {}, true),
        item(view, MenuAction::toggleLibrary, QStringLiteral("Library"), ShortcutCommand::toggleLibrary, true),
        item(view, MenuAction::toggleConsole, consoleItemTitle(false), ShortcutCommand::toggleConsole, true),
        item(help, MenuAction::help, QStringLiteral("Sculptory Help")),
        item(help, MenuAction::whatsNew, QStringLiteral("What’s New in Sculptory")),
        item(help, MenuAction::welcomeWalkthrough, QStringLiteral("Show Welcome Walkthrough"), {}, false, false,
         QStringLiteral("Replays the first-run walkthrough. Nothing is deleted.")),
        item(help, MenuAction::contactSupport, QStringLiteral("Contact Support…"), {}, false, true),
        item(help, MenuAction::sendFeedback, QStringLiteral("Send Feedback…")),
        item(help, MenuAction::suggestFeature, QStringLiteral("Suggest a Feature…")),
        item(help, MenuAction::reportBug, QStringLiteral("Report a Bug…")),
    };
    if (isUsableInvite(support.communityInvite))
        items.append(item(help, MenuAction::joinCommunity, QStringLiteral("Join the Discord")));
    items.append(item(help, MenuAction::visitWebsite, QStringLiteral("Visit ") + support.websiteHost, {}, false, true));
    return items;
}

QString consoleItemTitle(bool consoleShown)
{
    return consoleShown ? QStringLiteral("Hide Console") : QStringLiteral("Show Console");
}

bool isUsableInvite(const QString& link)
{
    if (link.isEmpty() || link.contains(QLatin1String("REPLACE_")))
        return false;
    // Strict mode rejects malformed text instead of repairing it. A bare host and path still
    // parses as a valid relative URL, so a scheme is required as well.
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

QKeySequence keySequence(ShortcutCommand command, const core::KeyboardShortcutStore& store)
{
    const auto binding = store.binding(command);
    if (!binding || binding->isCleared())
        return {};
    return binding->keySequence();
}

QKeySequence activityWindowKey(const core::KeyboardShortcutStore& store)
{
    // keySequence returns an empty sequence both for a missing binding and for a cleared one, so
    // either leads to the fallback.
    const QKeySequence key = keySequence(ShortcutCommand::activityWindow, store);
    return key.isEmpty() ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A) : key;
}

} // namespace sculptory::app
