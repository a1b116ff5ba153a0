/*
 * Provides a small popup with a diagnostics summary and its actions, and a dialog that switches
 * between two developer tabs. The popup leaves its texts and actions to a popover model that it
 * owns, and places itself above the widget it was opened from. The dialog keeps at most one
 * current tab: setTab() discards the old one and builds the next, whether the call comes from the
 * picker, the constructor or outside. Both refer to the app model without owning it, so it has to
 * outlive them.
 */
#include "ui/settings/panes/AdvancedSheets.h"

#include "app/AppModel.h"
#include "app/system/ModelDiagnostics.h"
#include "app/system/Diagnostics.h"
#include "app/system/DiagnosticsPopoverModel.h"
#include "core/AppSettings.h"
#include "engines/GenerationBackend.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineBackendTab.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/panes/DebugTab.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/RoundGlyphButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace sculptory::ui::settings {


// As a popup window it closes on a click outside, and closing deletes it. It must therefore be
// made with new, and a caller must not keep the pointer beyond that.
DiagnosticsPopover::DiagnosticsPopover(app::AppModel& model, QWidget* anchor)
    : QFrame(anchor, Qt::Popup)
{
    setObjectName(QStringLiteral("diagnosticsPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // The callbacks hold a reference to the app model, not to the constructor's parameter as such,
    // so they stay usable after it returns. The popover model is a child of the popup and goes
    // with it.
    m_model = new app::DiagnosticsPopoverModel(
        model.settings(), [&model] { return app::diagnosticsSummary(model); }, [&model] { openLogsFolder(model); }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(new ThemedLabel(app::DiagnosticsPopoverModel::header(), pixelFont(10, QFont::DemiBold),
                                      ThemeColor::inkTertiary, this));
    auto* summary = new ThemedLabel(m_model->summary(), pixelFont(11), ThemeColor::ink, this);
    summary->setFont(pixelFont(11, QFont::Normal, true));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary);
    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(m_model->copyLabel(), this);
    copy->setObjectName(QStringLiteral("copyDiagnostics"));
    auto* logs = new QPushButton(app::DiagnosticsPopoverModel::logsLabel(), this);
    logs->setObjectName(QStringLiteral("showLogs"));
    auto* developer = new QPushButton(m_model->developerLabel(), this);
    developer->setObjectName(QStringLiteral("toggleDeveloperMode"));
    buttons->addWidget(copy);
    buttons->addWidget(logs);
    buttons->addWidget(developer);
    column->addLayout(buttons);
    connect(copy, &QPushButton::clicked, m_model, &app::DiagnosticsPopoverModel::copy);
    connect(logs, &QPushButton::clicked, m_model, &app::DiagnosticsPopoverModel::showLogs);
    connect(developer, &QPushButton::clicked, m_model, &app::DiagnosticsPopoverModel::toggleDeveloperMode);
    // The label is asked for again on each change of the copied state; the button itself keeps no
    // text of its own to return to.
    connect(m_model, &app::DiagnosticsPopoverModel::copiedChanged, copy, [this, copy] { copy->setText(m_model->copyLabel()); });
    connect(m_model, &app::DiagnosticsPopoverModel::closeRequested, this, &QWidget::close);
    // The position below depends on width() and height(), which mean nothing until the contents
    // have given the popup its size.
    adjustSize();
    // Above the anchor, its arrow edge at the bottom.
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, -height() - 4));
    // Global coordinates, since a popup is a window of its own. For an anchor 100 wide and a popup
    // of 300 by 160, the offset is 50 - 150 = -100 across and -164 down: centred on the anchor,
    // with its lower edge 4 pixels above it.
    move(top);
}

DeveloperToolsSheet::DeveloperToolsSheet(app::AppModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("developerToolsSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(620, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    // The second text of each pair is the tag that comes back through chosen; it has to be the
    // tab's number, as it is turned into an int for setTab().
    m_picker = new SegmentedPicker({{QStringLiteral("Engine backend"), QStringLiteral("0")}, {QStringLiteral("Debug"), QStringLiteral("1")}},
                                   this);
    m_picker->setObjectName(QStringLiteral("toolsPicker"));
    bar->addWidget(m_picker);
    bar->addStretch(1);
    auto* close = new RoundGlyphButton(RoundGlyphButton::Kind::close, this);
    close->setObjectName(QStringLiteral("closeSheet"));
    bar->addWidget(close);
    column->addLayout(bar);
    column->addWidget(new HairlineRule(this));
    // Accepting emits finished, which the opener can use to update itself.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_picker, &SegmentedPicker::chosen, this, [this](const QString& tag) { setTab(tag.toInt()); });
    // Must come last, as it uses the picker and the layout made above. It gets past the test for
    // an unchanged tab because m_tab starts at -1.
    setTab(0);
}

// Swaps the shown tab. Number 0 is the engine backend and any other number the debug tab. What a
// tab held only in its widgets is lost on a switch, as it is built again each time.
void DeveloperToolsSheet::setTab(int tab)
{
    if (tab == m_tab)
        return;
    // Set before the picker is told, so that a call coming back from the picker would find the tab
    // unchanged and return.
    m_tab = tab;
    m_picker->select(QString::number(tab));
    // Null only on the first call, from the constructor.
    if (m_shown) {
        layout()->removeWidget(m_shown);
        m_shown->hide();
        m_shown->deleteLater();
    }
    // The two tabs have different types, and the conditional needs one common pointer type; the
    // cast provides it.
    m_shown = tab == 0 ? static_cast<QWidget*>(new EngineBackendTab(m_model, this)) : new DebugTab(m_model, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_shown, 1);
    m_shown->show();
}

} // namespace sculptory::ui::settings

#include "moc_AdvancedSheets.cpp"
