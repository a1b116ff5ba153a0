// Hands the window frame the Settings window, and registers the panes this area builds.

#include "app/AppModel.h"
#include "ui/settings/LicencesPane.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/ShortcutsPane.h"
#include "ui/settings/engines/EngineBackendTab.h"
#include "ui/settings/engines/EnginesPane.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace settings {

// The Advanced pane until its own lands: the words it will hold, and the developer tools'
// Engine backend tab behind a button.
QWidget* makeAdvancedPlaceholder(const PaneContext& context, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("pane-backend"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makePlaceholderPane(Pane::backend, context, page), 1);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 14);
    auto* tools = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Developer Tools\u2026"), 12, page);
    tools->setObjectName(QStringLiteral("developerTools"));
    app::AppModel* model = &context.model;
    QObject::connect(tools, &QAbstractButton::clicked, page, [model, page] {
        auto* sheet = new SettingsDetailSheet(QStringLiteral("Engine backend"), new EngineBackendTab(*model), page,
                                              QSize(620, 560));
        sheet->setObjectName(QStringLiteral("developerToolsSheet"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    footer->addWidget(tools);
    footer->addStretch(1);
    layout->addLayout(footer);
    return page;
}

void registerSettingsPanes()
{
    setPaneFactory(Pane::models, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new EnginesPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::licence, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new LicencesPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::shortcuts, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new ShortcutsPane(context.model.shortcuts(), &context.search, &context.shortcutFilter, parent);
    });
    if (!hasPaneFactory(Pane::backend))
        setPaneFactory(Pane::backend, makeAdvancedPlaceholder);
}

} // namespace settings

void installSettingsViews()
{
    settings::registerSettingsPanes();
    viewSlots().settingsWindow = [](app::AppModel& model, QWidget*) -> QWidget* {
        return new settings::SettingsWindow(model, nullptr);
    };
}

} // namespace sculptory::ui
