/*
 * Switches the inspector column between its three tabs and keeps one content widget alive at a
 * time. Header clicks and info requests both go through setTab, which calls rebuild to delete the
 * old content and create the new one from the shared context. A job change calls rebuild directly,
 * except on the Shape tab. Hiding or destroying the column clears the export overlays held in the
 * shared state.
 */
#include "ui/inspector/ViewerInspector.h"

#include "app/AppModel.h"
#include "ui/inspector/InfoContent.h"
#include "ui/inspector/LookContent.h"
#include "ui/inspector/ResultState.h"
#include "ui/inspector/ShapeContent.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/Theme.h"

#include <QHideEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui {

QString ViewerInspector::toRaw(Tab tab)
{
    switch (tab) {
    case Tab::look:
        return QStringLiteral("look");
    case Tab::shape:
        return QStringLiteral("shape");
    case Tab::info:
        return QStringLiteral("info");
    }
    return {};
}

std::optional<ViewerInspector::Tab> ViewerInspector::tabFromRaw(const QString& raw)
{
    // Searching through toRaw keeps both directions in step, but a new tab must be added to this
    // list too. The match is exact: "look" gives Tab::look, while "Look" gives nullopt.
    for (const Tab tab : {Tab::look, Tab::shape, Tab::info})
        if (toRaw(tab) == raw)
            return tab;
    return std::nullopt;
}

ViewerInspector::ViewerInspector(InspectorContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("viewerInspector"));
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    // The left margin of 1 keeps the content off the hairline that paintEvent draws in the first
    // pixel column.
    layout->setContentsMargins(1, 14, 0, 0);
    layout->setSpacing(12);
    m_header = new SegmentedControl({{int(Tab::look), QStringLiteral("Look"), QStringLiteral("sun.max")},
                                     {int(Tab::shape), QStringLiteral("Shape"), QStringLiteral("cube")},
                                     {int(Tab::info), QStringLiteral("Info"), QStringLiteral("info.circle")}},
                                    false, this);
    m_header->setSelection(int(m_tab));
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->addWidget(m_header);
    layout->addLayout(headerRow);
    connect(m_header, &SegmentedControl::activated, this, [this](const QVariant& value) { setTab(Tab(value.toInt())); });
    connect(&m_context.model, &app::AppModel::showInfoRequestChanged, this, [this] {
        // A request made while the column is hidden is dropped, not kept for the next time it is
        // shown.
        if (isVisible())
            setTab(Tab::info);
    });
    repaintWithTheme(this);
    // The Shape tab follows the job itself; the others show a copy of it, made anew.
    connect(&m_context.state, &ResultState::jobChanged, this, [this] {
        if (m_tab != Tab::shape)
            rebuild();
    });
    rebuild();
}

ViewerInspector::~ViewerInspector()
{
    // The state is used here, so it must outlive this widget.
    m_context.state.clearExportOverlays();
}

void ViewerInspector::setTab(Tab tab)
{
    // Set before the early return, so the header matches the tab even when nothing is rebuilt. The
    // m_content test below lets the current tab be built again if its widget has gone.
    m_header->setSelection(int(tab));
    if (tab == m_tab && m_content)
        return;
    m_tab = tab;
    rebuild();
}

void ViewerInspector::rebuild()
{
    // Deleted at once, which also takes it out of the layout, so old and new content never share
    // the column.
    if (m_content)
        delete m_content.data();
    switch (m_tab) {
    case Tab::look:
        m_content = new LookContent(m_context, this);
        break;
    case Tab::shape:
        m_content = new ShapeContent(m_context, this);
        break;
    case Tab::info:
        m_content = new InfoContent(m_context.model, m_context.state.job(), m_context.services, m_context.regenerate,
                                    true, this);
        break;
    }
    // The cast relies on the constructor having installed a QVBoxLayout. Stretch 1 gives the
    // content the height left under the header.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_content, 1);
}

void ViewerInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
    painter.fillRect(QRect(0, 0, 1, height()), Theme::color(ThemeColor::hairline));
}

void ViewerInspector::hideEvent(QHideEvent* event)
{
    // The column can be hidden without being destroyed, so the destructor alone would leave the
    // overlays on.
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // not for a minimised window
        m_context.state.clearExportOverlays();
}

} // namespace sculptory::ui

#include "moc_ViewerInspector.cpp"
