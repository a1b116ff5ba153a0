#pragma once

// The pieces every preference pane is made of: a scrolling page of grouped sections (a
// header over a card of rows divided by hairlines), labelled rows that tint while the
// settings search finds them, the switch, pop-up and segmented pickers, and the row with a
// hover tint. Each control reports a choice by the person; setting its value from the model
// reports nothing, so a pane can follow the preferences without writing them back.

#include "ui/settings/SettingsWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QMessageBox;
class QHBoxLayout;
class QVBoxLayout;

namespace sculptory::ui::settings {

// A pane's page: a scroll area over the panel colour holding the sections top to bottom.
class PaneScroll : public QWidget {
    Q_OBJECT
public:
    PaneScroll(const QString& objectName, QWidget* parent);
    QWidget* page() const { return m_page; }
    QVBoxLayout* column() const { return m_column; }
    // A section: an optional header (search-marked when `search` is given), then its card.
    // Returns the card's layout; rows added with addRow are divided by hairlines.
    QVBoxLayout* addSection(const QString& header, SearchQuery* search = nullptr);
    // Closes the column: what follows the last section is empty space.
    void finish();

private:
    QWidget* m_page;
    QVBoxLayout* m_column;
};

// Adds `row` to a section card, under a hairline when the card holds rows already.
void addRow(QVBoxLayout* section, QWidget* row);

// A row: the label on the leading side, controls on the trailing side; tinted while the
// search finds one of its texts (none: never tinted).
class FormRow : public SearchableRow {
    Q_OBJECT
public:
    FormRow(QStringList searchTexts, SearchQuery* search, QWidget* parent);
    QHBoxLayout* line() const { return m_line; }
    // Puts `label` first and `controls` last, with a stretch between.
    void setLabel(QWidget* label);
    void addControl(QWidget* control);

private:
    QHBoxLayout* m_line;
    int m_controls = 0;
};

// A title over an optional smaller detail; both search-marked when `search` is given.
QWidget* rowLabel(const QString& title, const QString& detail, SearchQuery* search, QWidget* parent,
                  bool monospacedDetail = false, bool emphasised = false);

// An on/off switch. `toggledByUser` fires on clicks only; setChecked from the model is quiet.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 20}; }
    // Sets the state without announcing a choice.
    void setOn(bool on);
signals:
    void toggledByUser(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
};

// A pop-up picker of texts, each tagged. `chosen` fires when the person picks an entry;
// `select` from the model is quiet.
class PopupPicker : public QComboBox {
    Q_OBJECT
public:
    explicit PopupPicker(QWidget* parent = nullptr);
    void addEntry(const QString& text, const QString& tag);
    void addDivider();
    // Selects the entry tagged `tag`; none selected when no entry has it.
    void select(const QString& tag);
    QString selectedTag() const;
    QStringList entryTexts() const;
signals:
    void chosen(const QString& tag);

private:
    bool m_quiet = false;
};

// A row of segments, one selected. `chosen` fires on clicks only.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QList<std::pair<QString, QString>>& segments, QWidget* parent = nullptr);
    void select(const QString& tag);
    QString selectedTag() const;
    QAbstractButton* segment(const QString& tag) const;
signals:
    void chosen(const QString& tag);

private:
    void applyTheme();

    QButtonGroup* m_group;
    QList<std::pair<QString, QAbstractButton*>> m_buttons;
};

// A row container tinted with the ink colour at 4 % while the pointer is over it.
class HoverRow : public SearchableRow {
    Q_OBJECT
public:
    HoverRow(QStringList searchTexts, SearchQuery* search, QWidget* parent);
    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovering = false;
};

// A window-modal confirmation titled with its question, its message beneath, one action
// button beside Cancel; deletes itself when closed. `action` receives the action button.
QMessageBox* confirmation(QWidget* parent, const QString& objectName, const QString& question, const QString& message,
                          const QString& actionText, bool destructive, QAbstractButton** action);

// A plain secondary-colour note of `size` pixels that wraps.
ThemedLabel* note(const QString& text, QWidget* parent, qreal size = 11, ThemeColor color = ThemeColor::inkSecondary);

} // namespace sculptory::ui::settings
