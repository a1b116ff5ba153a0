#pragma once

// One engine in the Engines pane: short name and tag, one status line, progress, the licence
// restriction and pack-update lines, the size and one main action, with a context menu.
// Everything it shows is recomputed from the model whenever the engine state changes; prompts
// and sheets go back to the pane through the callbacks.

#include "storage/ModelManifest.h"
#include "ui/settings/engines/EngineRowStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class EngineWatch;
class SearchQuery;
class SearchText;

class EngineListRow : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> open;
        std::function<void()> get;
        std::function<void()> remove;
        std::function<void()> changeTerritory;
    };

    EngineListRow(app::AppModel& model, storage::ModelManifest manifest, EngineWatch& watch, SearchQuery* search,
                  Callbacks callbacks, QWidget* parent = nullptr);

    const storage::ModelManifest& manifest() const { return m_manifest; }
    void setTag(const std::optional<QString>& tag);
    const std::optional<QString>& tag() const { return m_tag; }
    EngineRowStatus status() const;
    // The menu of the row's secondary click and of its More button, built now.
    QMenu* buildMenu(QWidget* parent);
    // Stops the downloads of the engine and its dependencies, and its pack download.
    void stop();
    // Whether the settings search tints this row (its short name or tagline contains it).
    bool isTinted() const;
    // Shows the licence terms under the row.
    void showTerms();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void fillAction(const EngineRowStatus& status);
    void runMenuGet();
    // Installs the missing pack; through Get when its build sources were not shown yet.
    void installPack();

    app::AppModel& m_model;
    storage::ModelManifest m_manifest;
    EngineWatch& m_watch;
    SearchQuery* m_search;
    Callbacks m_callbacks;
    std::optional<QString> m_tag;
    bool m_hovering = false;
    QWidget* m_info = nullptr;
    QVBoxLayout* m_infoLayout = nullptr;
    QHBoxLayout* m_actionLayout = nullptr;
    QWidget* m_actionBox = nullptr;
    class ThemedLabel* m_size = nullptr;
};

} // namespace sculptory::ui::settings
