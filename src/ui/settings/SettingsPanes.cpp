/*
 * Keeps a table from pane to the function that builds its view, and builds a stand-by page for
 * panes without one. Registration fills the table first; paneFactory then always returns something
 * callable.
 */
#include "ui/settings/SettingsPanes.h"

#include "ui/settings/SettingsSearch.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/ThemedLabel.h"

#include <QHash>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

namespace {

// Created on first use, so registration does not depend on the order in which globals are
// initialised. There is no lock: register and look up on one thread.
QHash<int, PaneFactory>& factories()
{
    static QHash<int, PaneFactory> table;
    return table;
}

} // namespace

void setPaneFactory(Pane pane, PaneFactory factory)
{
    factories().insert(int(pane), std::move(factory));
}

bool hasPaneFactory(Pane pane)
{
    return factories().contains(int(pane));
}

PaneFactory paneFactory(Pane pane)
{
    // An entry holding an empty function is treated like a missing one, although hasPaneFactory
    // reports it. The result is a copy, so registering again later does not alter a factory
    // already handed out.
    if (const auto found = factories().constFind(int(pane)); found != factories().cend() && *found)
        return *found;
    return [pane](const PaneContext& context, QWidget* parent) { return makePlaceholderPane(pane, context, parent); };
}

QWidget* makePlaceholderPane(Pane pane, const PaneContext& context, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("pane-") + paneRaw(pane));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new FilledPanel(ThemeColor::panel, scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(2);
    auto* note = new ThemedLabel(QStringLiteral("These settings are on their way. What they will cover:"),
                                 pixelFont(11.5), ThemeColor::inkSecondary, page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addSpacing(8);
    // Each keyword is its own row, so a search tints just the words it finds.
    for (const QString& keyword : SettingsSearch::index().value(pane)) {
        auto* row = new SearchableRow({keyword}, &context.search, page);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 5, 10, 5);
        rowLayout->addWidget(new SearchText(keyword, &context.search, ThemeColor::ink, 12.5, QFont::Normal, row));
        layout->addWidget(row);
    }
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace sculptory::ui::settings
