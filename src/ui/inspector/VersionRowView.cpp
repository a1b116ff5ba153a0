/*
 * Builds one row of the version list, paints its background and passes clicks to the callbacks it
 * was given. The constructor settles what the row can do: an empty reveal or delete callback means
 * neither a button nor a menu action for it. Pointer events go through setHovering to refresh,
 * which swaps the buttons with the checkmark, and paintEvent reads the same hover and selection
 * flags. Selection is fixed at construction, so a change of selection needs a new row.
 */
#include "ui/inspector/VersionRowView.h"

#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui {

VersionRowView::VersionRowView(ModelStagePlan::VersionRow row, bool selected, std::function<void()> onSelect,
                               std::function<void()> onReveal, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_selected(selected), m_onSelect(std::move(onSelect)),
      m_onReveal(std::move(onReveal)), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("versionRow"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);
    QLabel* label = themedLabel(m_row.label, 10.5, ThemeColor::inkTertiary, QFont::DemiBold, this);
    // Only the family changes; size and weight carry over from the themed label. The fixed width
    // below makes titles start at the same x in every row.
    QFont mono = label->font();
    mono.setFamily(QStringLiteral("monospace"));
    label->setFont(mono);
    label->setFixedWidth(22);
    layout->addWidget(label);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = themedLabel(m_row.title, 12, ThemeColor::ink, selected ? QFont::DemiBold : QFont::Normal, this);
    texts->addWidget(m_title);
    if (!m_row.detail.isEmpty())
        texts->addWidget(themedLabel(m_row.detail, 10.5, ThemeColor::inkTertiary, QFont::Normal, this));
    layout->addLayout(texts, 1);
    // Button and menu action call the same callback. Both are children of the row, so they go when
    // it does.
    if (m_onReveal) {
        m_revealButton = new HoverIconButton(QStringLiteral("folder"), ThemeColor::inkSecondary, 13, 1.0, this);
        m_revealButton->setFixedSize(22, 22);
        m_revealButton->setToolTip(QStringLiteral("Show in Folder"));
        connect(m_revealButton, &QAbstractButton::clicked, this, [this] { m_onReveal(); });
        layout->addWidget(m_revealButton);
        m_revealAction = new QAction(QStringLiteral("Show in Folder"), this);
        connect(m_revealAction, &QAction::triggered, this, [this] { m_onReveal(); });
    }
    if (m_onDelete) {
        m_deleteButton = new HoverIconButton(QStringLiteral("trash"), ThemeColor::inkSecondary, 13, 1.0, this);
        m_deleteButton->setFixedSize(22, 22);
        m_deleteButton->setToolTip(QStringLiteral("Delete this version"));
        connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { m_onDelete(); });
        layout->addWidget(m_deleteButton);
        m_deleteAction = new QAction(QStringLiteral("Delete Version\u2026"), this);
        connect(m_deleteAction, &QAction::triggered, this, [this] { m_onDelete(); });
    }
    m_check = iconLabel(QStringLiteral("checkmark"), ThemeColor::accent, 12, this);
    layout->addWidget(m_check);
    // The checkmark is only a picture, so selection is also put into words: "V2", "Simplified" and
    // "5k" on a selected row give "V2, Simplified, 5k, showing".
    setAccessibleName(m_row.label + QStringLiteral(", ") + m_row.title + QStringLiteral(", ") + m_row.detail
                      + (selected ? QStringLiteral(", showing") : QString()));
    repaintWithTheme(this);
    // Must come after m_check is created, since refresh uses it without a null test; the two
    // buttons may be null.
    refresh();
}

QList<QAction*> VersionRowView::menuActions() const
{
    QList<QAction*> actions;
    if (m_revealAction)
        actions.append(m_revealAction);
    // Reveal comes before delete, and a row with neither gives an empty list, for which
    // contextMenuEvent opens no menu.
    if (m_deleteAction)
        actions.append(m_deleteAction);
    return actions;
}

void VersionRowView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void VersionRowView::refresh()
{
    // Buttons and checkmark are never shown together. A selected row with a delete callback trades
    // its checkmark for the trash button on hover; a selected row with neither callback keeps the
    // checkmark, because icons stays false.
    const bool icons = m_hovering && (m_onReveal || m_onDelete);
    if (m_revealButton)
        m_revealButton->setVisible(icons);
    if (m_deleteButton)
        m_deleteButton->setVisible(icons);
    m_check->setVisible(!icons && m_selected);
    update();
}

void VersionRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Selection wins over hover, and a row with neither paints nothing, leaving the parent's
    // background visible.
    if (m_selected)
        painter.fillRect(rect(), Theme::color(ThemeColor::accentSoft));
    else if (m_hovering)
        painter.fillRect(rect(), Theme::color(ThemeColor::inset));
}

void VersionRowView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void VersionRowView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void VersionRowView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the row cancels the click. The m_onSelect test matters because calling an
    // empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect)
        m_onSelect();
}

void VersionRowView::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<QAction*> actions = menuActions();
    if (actions.isEmpty())
        return;
    // No nested event loop: the version list is rebuilt when the versions change, row and
    // menu with it.
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to free itself when closed. The actions belong to the
    // row and outlive it, ready for the next menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(actions);
    menu->popup(event->globalPos());
}

} // namespace sculptory::ui

#include "moc_VersionRowView.cpp"
