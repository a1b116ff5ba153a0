#pragma once

#include "ui/inspector/ModelStagePlan.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace sculptory::ui {

// One row of the version list: label, title and detail; a click shows that version. While
// the pointer is over a saved version it offers Show in Folder and Delete, which its
// context menu also holds; a selected row not hovered shows a checkmark.
class VersionRowView : public QWidget {
    Q_OBJECT

public:
    VersionRowView(ModelStagePlan::VersionRow row, bool selected, std::function<void()> onSelect,
                   std::function<void()> onReveal, std::function<void()> onDelete, QWidget* parent = nullptr);

    const ModelStagePlan::VersionRow& row() const { return m_row; }
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QAbstractButton* revealButton() const { return m_revealButton; }
    QAbstractButton* deleteButton() const { return m_deleteButton; }
    // The context menu's actions, in order.
    QList<QAction*> menuActions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    ModelStagePlan::VersionRow m_row;
    bool m_selected;
    std::function<void()> m_onSelect;
    std::function<void()> m_onReveal;
    std::function<void()> m_onDelete;
    bool m_hovering = false;
    QLabel* m_title = nullptr;
    QLabel* m_check = nullptr;
    QAbstractButton* m_revealButton = nullptr;
    QAbstractButton* m_deleteButton = nullptr;
    QAction* m_revealAction = nullptr;
    QAction* m_deleteAction = nullptr;
};

} // namespace sculptory::ui
