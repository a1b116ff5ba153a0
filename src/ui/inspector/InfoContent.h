#pragma once

#include "core/GenerationJob.h"
#include "ui/inspector/InspectorServices.h"
#include "ui/inspector/ModelStagePlan.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace sculptory::ui {

// The Info tab: when and how the job was made, its facts, "Generate Again…", Copy Settings,
// Show in Folder and the job folder's name. The offline view shows it without "Generate
// Again…" and without the photo count, which it cannot know while the folder is away.
class InfoContent : public QWidget {
    Q_OBJECT

public:
    InfoContent(app::AppModel& model, core::GenerationJob job, InspectorServices services,
                std::function<void()> regenerate, bool allowsRegenerate, QWidget* parent = nullptr);

    // The facts as shown; `folderReachable` false leaves out the photo count.
    static ModelStagePlan::InfoRows rows(const core::GenerationJob& job, bool folderReachable);

    const ModelStagePlan::InfoRows& shownRows() const { return m_rows; }
    QPushButton* regenerateButton() const { return m_regenerate; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* revealButton() const { return m_reveal; }
    bool copied() const { return m_copied; }

private:
    core::GenerationJob m_job;
    InspectorServices m_services;
    ModelStagePlan::InfoRows m_rows;
    QPushButton* m_regenerate = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_reveal = nullptr;
    bool m_copied = false;
};

} // namespace sculptory::ui
