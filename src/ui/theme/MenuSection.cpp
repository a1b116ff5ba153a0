/*
 * Builds a section title as a disabled widget action that shows its own label, with the menu as
 * the action's parent.
 */
#include "ui/theme/MenuSection.h"

#include "ui/theme/ThemeColorLabel.h"

#include <QMenu>
#include <QWidgetAction>

namespace sculptory::ui {

QAction* addMenuSection(QMenu& menu, const QString& title)
{
    // An empty menu gets no separator, so its first title has no line above it.
    if (!menu.actions().isEmpty())
        menu.addSeparator();
    auto* label = new ThemeColorLabel(title, ThemeColor::inkTertiary);
    label->setFont(pointFont(10, QFont::DemiBold));
    label->setContentsMargins(12, 4, 12, 2); // in line with the items' text
    auto* section = new QWidgetAction(&menu);
    section->setText(title);
    section->setDefaultWidget(label);
    section->setEnabled(false);
    menu.addAction(section);
    return section;
}

} // namespace sculptory::ui
