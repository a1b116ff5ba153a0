#pragma once

#include "ui/editor/ReadyRules.h"

#include <QWidget>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::editor {

// TripoSG's high-detail texture switch: asks before the large download starts, starts and
// retries the downloads, and says where they are in one caption, with a progress bar while
// something downloads.
class HighDetailTextureRow : public QWidget {
    Q_OBJECT

public:
    explicit HighDetailTextureRow(app::AppModel& model, QWidget* parent = nullptr);

    // The dependency rows as the rules see them now.
    static QList<ReadyRules::HighDetailRow> rows(const app::AppModel& model);
    // Starts every dependency download that is not ready (a running one is left alone).
    static void startMissingDownloads(app::AppModel& model);

    QCheckBox* toggle() const { return m_toggle; }
    QString caption() const;

private:
    void refresh();
    void toggled(bool on);

    app::AppModel& m_model;
    QCheckBox* m_toggle;
    QWidget* m_failure;
    ThemedLabel* m_failureText;
    ThemedLabel* m_caption;
    QProgressBar* m_progress;
};

} // namespace sculptory::ui::editor
