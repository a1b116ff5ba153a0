/*
 * Keeps a view's undo group in a dynamic property on the widget and finds it again by searching
 * the descendants of a root, which is not itself examined.
 */
#include "ui/shell/WindowUndo.h"

#include <QPointer>
#include <QUndoGroup>
#include <QVariant>
#include <QWidget>

namespace sculptory::ui {

namespace {

constexpr const char* kUndoGroup = "sculptoryUndoGroup";

} // namespace

void offerUndo(QWidget* view, QUndoGroup* group)
{
    // The QPointer turns null when the group is destroyed, and shownUndo() then passes over this
    // view.
    view->setProperty(kUndoGroup, QVariant::fromValue(QPointer<QObject>(group)));
}

QUndoGroup* shownUndo(const QWidget* root)
{
    for (QWidget* view : root->findChildren<QWidget*>()) {
        const QVariant offered = view->property(kUndoGroup);
        if (!offered.isValid() || !view->isVisible())
            continue;
        if (auto* group = qobject_cast<QUndoGroup*>(offered.value<QPointer<QObject>>().data()))
            return group;
    }
    return nullptr;
}

} // namespace sculptory::ui
