#pragma once

#include "core/GenerationJob.h"
#include "ui/inspector/InspectorServices.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace sculptory::ui {

class InfoContent;

// Stands in for the viewer and the inspector while a finished job's folder cannot be found
// (its drive is not connected): the saved preview behind a card naming the drive, with
// "Locate Workspace…" and "Try Again", and the job's Info beside it.
class OfflineProjectView : public QWidget {
    Q_OBJECT

public:
    OfflineProjectView(app::AppModel& model, core::GenerationJob job, InspectorServices services,
                       std::function<void()> openSettings, QWidget* parent = nullptr);

    // "Internal disk" without a workspace on a drive of its own.
    static QString volumeName(app::AppModel& model);

    QLabel* headline() const { return m_headline; }
    QPushButton* locateButton() const { return m_locate; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    InfoContent* info() const { return m_info; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    app::AppModel& m_model;
    core::GenerationJob m_job;
    QLabel* m_headline = nullptr;
    QPushButton* m_locate = nullptr;
    QPushButton* m_tryAgain = nullptr;
    InfoContent* m_info = nullptr;
};

} // namespace sculptory::ui
