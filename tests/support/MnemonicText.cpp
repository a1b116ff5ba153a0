/*
 * Finds texts in which Qt would swallow an ampersand as a mnemonic marker. eatenAmpersands walks
 * the widgets under a root, checks buttons, tabs, group titles and actions on the way, and
 * collects menus in a set to be examined afterwards. Submenus are handled by calling it again with
 * the submenu as root. Every text goes through check, which adds a line to the shared result list
 * when a single ampersand is found.
 */
#include "support/MnemonicText.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <set>

namespace sculptory::testing {

namespace {

QString nameOf(const QObject& object)
{
    return object.objectName().isEmpty() ? QString::fromLatin1(object.metaObject()->className()) : object.objectName();
}

// Qt's own buttons are drawn by the style, which reads mnemonics. A class of the application
// derived from one of them draws its own text as it stands (as does every button derived from
// QAbstractButton directly, which has to).
bool styleDrawsText(const QAbstractButton& button)
{
    // The exact class name is compared because qobject_cast would also accept the application's
    // derived buttons.
    const QString className = QString::fromLatin1(button.metaObject()->className());
    static const QStringList styled{QStringLiteral("QPushButton"), QStringLiteral("QToolButton"),
                                    QStringLiteral("QCheckBox"), QStringLiteral("QRadioButton"),
                                    QStringLiteral("QCommandLinkButton")};
    return styled.contains(className);
}

void check(QStringList& found, const QObject& owner, const QString& what, const QString& text)
{
    const QString shown = mnemonicShown(text);
    QString meant = text;
    // Doubled ampersands are swapped for a control character first, so one that remains is a
    // single one. "Save && Load" passes, while "Save & Load" is reported as showing "Save  Load".
    // "&Edit" is reported too, so a deliberate mnemonic has to be kept away from here by the
    // caller.
    meant.replace(QStringLiteral("&&"), QStringLiteral("\u0001"));
    if (!meant.contains(QLatin1Char('&')))
        return;
    found << QStringLiteral("%1 %2 \u201C%3\u201D shows as \u201C%4\u201D").arg(nameOf(owner), what, text, shown);
}

// The menu bar's own titles ("&Edit"), wherever they show: in the bar, or in the menu of its
// overflow button when the window is too narrow for them.
std::set<const QAction*> menuBarTitles(const QWidget& root)
{
    std::set<const QAction*> titles;
    // findChildren does not return the root itself, so a root that is a menu bar is added
    // separately.
    QList<const QMenuBar*> bars = root.findChildren<const QMenuBar*>();
    if (const auto* bar = qobject_cast<const QMenuBar*>(&root))
        bars << bar;
    for (const QMenuBar* bar : bars) {
        for (const QAction* action : bar->actions())
            titles.insert(action);
    }
    return titles;
}

void checkActions(QStringList& found, const QObject& owner, const QList<QAction*>& actions,
                  const std::set<const QAction*>& skipped = {})
{
    for (const QAction* action : actions) {
        if (!action->isSeparator() && !action->text().isEmpty() && !skipped.contains(action))
            check(found, owner, QStringLiteral("action"), action->text());
    }
}

} // namespace

QString mnemonicShown(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    // Pairs are taken from the left, and the extra step skips the second half of a pair: "&&&x"
    // becomes "&x", the third ampersand being dropped as a marker.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            shown += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            shown += QLatin1Char('&');
            ++i;
        }
    }
    return shown;
}

QStringList eatenAmpersands(const QWidget& root)
{
    QStringList found;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* widget : root.findChildren<QWidget*>())
        widgets.append(widget);
    // A menu can be met both as a child widget and through its button; the set makes sure it is
    // examined once in this call.
    std::set<const QMenu*> menus;
    for (const QWidget* widget : widgets) {
        if (qobject_cast<const QMenuBar*>(widget))
            continue; // its titles' mnemonics are meant; its menus are checked as menus below
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            menus.insert(menu);
            continue;
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && styleDrawsText(*button)) {
            check(found, *button, QStringLiteral("button"), button->text());
            // A button's menu need not be a child of the button or of the root, so it is fetched
            // from the button as well.
            if (const auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->menu())
                menus.insert(tool->menu());
            if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->menu())
                menus.insert(push->menu());
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(found, *tabs, QStringLiteral("tab"), tabs->tabText(i));
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            check(found, *group, QStringLiteral("group"), group->title());
        }
        checkActions(found, *widget, widget->actions());
    }
    // Titles are matched by action pointer and not by text, so another entry reading "&Edit" is
    // still reported.
    const std::set<const QAction*> titles = menuBarTitles(root);
    for (const QMenu* menu : menus) {
        checkActions(found, *menu, menu->actions(), titles);
        // A submenu may have its parent outside this root, so it is followed through its action.
        for (const QAction* action : menu->actions()) {
            if (action->menu())
                found << eatenAmpersands(*action->menu());
        }
    }
    // A submenu that is also a child widget is reported twice, once here and once by the
    // recursion. Equal lines from different controls are merged as well.
    found.removeDuplicates();
    return found;
}

QStringList eatenAmpersandsInOpenWindows()
{
    QStringList found;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Visibility is asked of the window only; hidden controls inside it still count. A dialog
        // with a parent window can be reached through both, hence the removal of duplicates below.
        if (window->isVisible())
            found << eatenAmpersands(*window);
    }
    found.removeDuplicates();
    return found;
}

} // namespace sculptory::testing
