#pragma once

#include "ui/utility/activity/ActivityRows.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::ui {

class WindowSurface;

// The export manager every view of the application shares (made on first use).
exporting::ExportManager& sharedExportManager(app::AppModel& model);

// What the application is doing in the background, in one scrolling column: the running
// generation, a video render, a retopology run, engine installs and weight downloads, the
// queue and the jobs that ended since launch. The same view is the Activity window and the
// toolbar button's popover; every section is derived from the services each time they change.
class ActivityOverview : public QWidget {
    Q_OBJECT

public:
    ActivityOverview(app::AppModel& model, bool asPopover, QWidget* parent = nullptr);

    bool isPopover() const { return m_popover; }
    // The preferred height of the content now.
    int contentHeight() const;
    // The engines being set up and the other catalogue rows downloading, as the sections show them.
    QList<activity::InstallingItem> installingItems() const;
    QList<storage::ModelManifest> downloadingManifests() const;

    // Rebuilds the sections at once (they are otherwise rebuilt on the next turn after a change).
    void rebuildNow();

    // Closes the popover or the window; the popover sets its own.
    std::function<void()> dismiss;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void connectServices();
    void scheduleRebuild();
    QWidget* buildSections();
    QWidget* sectionLabel(const QString& title, QWidget* parent, QWidget* trailing = nullptr);
    QWidget* queueHoldButton(QWidget* parent);
    QWidget* popoverHeader(QWidget* parent);
    QWidget* emptyState(QWidget* parent);
    QWidget* footer(QWidget* parent);
    bool showsEmptyState() const;
    void askDelete(const core::GenerationJob& job);
    void deleteJob(const core::GenerationJob& job);

    app::AppModel& m_model;
    exporting::ExportManager& m_exporter;
    bool m_popover;
    std::shared_ptr<activity::ThumbCache> m_thumbs = std::make_shared<activity::ThumbCache>();
    QScrollArea* m_scroll;
    QVBoxLayout* m_contentLayout;
    QWidget* m_sections = nullptr;
    WindowSurface* m_surface = nullptr;
    bool m_rebuildScheduled = false;
};

} // namespace sculptory::ui
