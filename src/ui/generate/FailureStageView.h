#pragma once

#include "core/GenerationEnums.h"
#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/RecoveryPlan.h"
#include "ui/shell/ViewSlots.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class CollapsedLog;

// What the editor shows when a run did not produce a model (it failed, the user stopped it,
// or such a job was opened from the history): the kept photo behind a note, how far the run
// got, the engine's message, the ways forward, the stages reached, the run's log and links to
// the log files and the issue-report page.
class FailureStageView : public QWidget {
    Q_OBJECT

public:
    // Where the two links lead; the defaults reveal the logs in the file manager and show the
    // maker's issue-report page.
    struct Links {
        std::function<void()> openLogsFolder;
        std::function<void(const QUrl& page)> reportIssue;
    };

    FailureStageView(app::AppModel& model, EngineCatalogue catalogue, FailureStageContent content, Links links = {},
                     QWidget* parent = nullptr);

    // "Generation stopped", "Generation didn't finish", "Stopped while painting texture".
    QString title() const;
    std::optional<core::GenerationStage> failedStage() const;
    // The stages from loading the engine up to `stage`; a stage outside that list alone.
    static QList<core::GenerationStage> stagesUpTo(core::GenerationStage stage);
    QStringList logLines() const;
    std::optional<RecoveryPlan::Engine> lighterEngine() const;
    // The issue-report page: "/report/sculptory" on the maker's feedback site.
    QUrl reportPage() const;

    // The last `count` non-empty lines of a log file, in file order, read from its end; empty
    // when it cannot be read or is not UTF-8. Safe on any thread.
    static QStringList tailLines(const QString& path, int count);

    // Runs "Start over with" for the suggested engine.
    void startOverLighter();

signals:
    // The job folder's log has been read.
    void fileLogLoaded();

private:
    void rebuildInspector();
    void loadFileLog();
    void loadKeptPhoto();
    QWidget* buildViewport();
    QWidget* recoveryButton(const QString& title, const QString& detail, const QString& symbol, bool primary,
                            const std::function<void()>& action, const QString& objectName);

    app::AppModel& m_model;
    EngineCatalogue m_catalogue;
    FailureStageContent m_content;
    Links m_links;
    bool m_logOpen = true;
    QStringList m_fileLog;
    QImage m_keptPhoto;
    quint64 m_logSerial = 0;
    QWidget* m_viewport = nullptr;
    QWidget* m_inspectorContent = nullptr;
    QVBoxLayout* m_inspectorLayout = nullptr;
    bool m_rebuildPending = false;
};

} // namespace sculptory::ui
