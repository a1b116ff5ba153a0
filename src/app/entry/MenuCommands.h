#pragma once

#include "core/ShortcutCommand.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace sculptory::core {
class KeyboardShortcutStore;
}

namespace sculptory::app {

// What each menu item does; the window carries the actions out.
enum class MenuAction {
    about,
    settings,
    checkForUpdates,
    manageEngines,
    quit,
    newGeneration,
    openImage,
    openProject,
    toggleLibrary,
    toggleConsole,
    help,
    whatsNew,
    welcomeWalkthrough,
    contactSupport,
    sendFeedback,
    suggestFeature,
    reportBug,
    joinCommunity,
    visitWebsite,
};

// One item of the menu bar, in menu order.
struct MenuItemSpec {
    QString menu; // "Sculptory", "File", "View", "Help"
    MenuAction action;
    QString title;
    std::optional<core::ShortcutCommand> command; // where its keys come from
    bool needsOnboarding = false;                 // disabled until the walkthrough is done
    bool separatorBefore = false;
    QString toolTip;
};

struct SupportSettings {
    QString communityInvite; // the item is left out while this is unusable
    QString websiteHost;
};

// The menu bar's items. The console item's title follows the console ("Hide Console" while it
// shows, else "Show Console").
QList<MenuItemSpec> menuItems(const SupportSettings& support);
QString consoleItemTitle(bool consoleShown);

// A community invite is usable when it parses as a URL and holds no "REPLACE_" placeholder.
bool isUsableInvite(const QString& link);

// The key combination of a command: the user's binding, its default without an override,
// nothing when the user cleared it.
QKeySequence keySequence(core::ShortcutCommand command, const core::KeyboardShortcutStore& store);
// The Activity window always has a key: a cleared binding falls back to Ctrl+Shift+A.
QKeySequence activityWindowKey(const core::KeyboardShortcutStore& store);

} // namespace sculptory::app
