#pragma once

// The Settings window: a sidebar with the settings search and one row per pane, and a detail
// column with the chosen pane under its header. Other windows ask for a pane through the
// model's requested pane; the window adopts the request and clears it. Escape empties the
// search first, then the Shortcuts filter, then closes the window.

#include "ui/settings/SettingsPane.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QHBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::settings {

class InsetSearchField;
class SearchQuery;
class SidebarRow;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(app::AppModel& model, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    Pane selection() const { return m_selection; }
    void setSelection(Pane pane);
    QString query() const;
    void setQuery(const QString& text);
    QString shortcutQuery() const;
    // The view the detail column shows for `pane`, once it was shown.
    QWidget* paneView(Pane pane) const { return m_pages.value(int(pane)); }
    bool isShowingEmptyState() const;
    InsetSearchField* searchField() const { return m_search; }
    InsetSearchField* shortcutField() const { return m_shortcutField; }
    SidebarRow* sidebarRow(Pane pane) const { return m_rows.value(int(pane)); }
    // Opens the help page from the empty search state; the desktop's browser by default.
    std::function<void(const QUrl&)> openUrl;

    // Selects the first matching pane (Return in the search field).
    void showFirstMatch();
    // The Escape rule.
    void escape();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void adoptRequestedPane();
    void queryChanged(const QString& text);
    void refresh();
    void endTextEditing();
    QWidget* buildSidebar();
    QWidget* buildDetail();

    app::AppModel& m_model;
    Pane m_selection = Pane::general;
    SearchQuery* m_searchQuery;   // trimmed, for the panes
    SearchQuery* m_shortcutQuery; // the Shortcuts filter
    InsetSearchField* m_search = nullptr;
    InsetSearchField* m_shortcutField = nullptr;
    QHash<int, SidebarRow*> m_rows;
    QHash<int, QWidget*> m_pages;
    ThemedLabel* m_title = nullptr;
    ThemedLabel* m_subtitle = nullptr;
    QLabel* m_storageSummary = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_emptyState = nullptr;
    ThemedLabel* m_emptyText = nullptr;
};

// One row of the sidebar: icon, title, match count; dimmed while the search misses it.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    SidebarRow(Pane pane, QWidget* parent = nullptr);
    Pane pane() const { return m_pane; }
    void setState(bool selected, std::optional<int> count, bool dimmed);
    std::optional<int> count() const { return m_count; }
    bool isDimmed() const { return m_dimmed; }
    QSize sizeHint() const override;
signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Pane m_pane;
    bool m_selected = false;
    bool m_dimmed = false;
    bool m_hovering = false;
    std::optional<int> m_count;
};

} // namespace sculptory::ui::settings
