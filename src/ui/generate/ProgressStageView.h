#pragma once

#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class CollapsedLog;
class PointCloudPreview;
class ThemedButton;
class ThemedLabel;

// What the editor shows while a model is being made: the shape as it forms on the left (the
// live point preview, the engine's step image, or the faded source photo), and on the right
// the stage, the time, the progress, the stage rows, Pause / Resume and Cancel, the run's log
// and a one-line summary. Everything is read from the coordinator and follows the run live;
// Cancel asks through the window's stop confirmation.
class ProgressStageView : public QWidget {
    Q_OBJECT

public:
    enum class RowState { waiting, running, done };

    explicit ProgressStageView(app::AppModel& model, QWidget* parent = nullptr);
    ~ProgressStageView() override;

    // The stage rows to show: five, without "Painting texture" for shape-only engines.
    QList<core::GenerationStage> stages() const;
    static QList<core::GenerationStage> stagesFor(const std::optional<core::GenerationJob>& job);
    static RowState rowState(core::GenerationStage row, std::optional<core::GenerationStage> current);
    // "Step1X-3D · seed 1234".
    static QString metaLine(const core::GenerationJob& job);

    QString title() const;
    QString subtitle() const;
    // "Shape preview · Building shape"; none until the engine has shown something.
    std::optional<QString> previewLabel() const;
    QString caption() const;
    bool showsPointPreview() const;
    PointCloudPreview* pointPreview() const;
    CollapsedLog* log() const { return m_log; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSubtitle();
    void refreshViewport();
    void refreshStages();
    void loadStepImage();
    void loadSourcePhoto();
    QWidget* buildViewport();
    QWidget* buildInspector();

    app::AppModel& m_model;
    bool m_logOpen = false;
    QImage m_stepImage;
    QImage m_sourcePhoto;
    std::optional<QString> m_sourcePath;
    quint64 m_stepSerial = 0;
    quint64 m_sourceSerial = 0;
    bool m_refreshPending = false;

    QWidget* m_box = nullptr;
    QStackedLayout* m_boxStack = nullptr;
    QWidget* m_imageLayer = nullptr;
    QPointer<PointCloudPreview> m_points;
    QLabel* m_previewLabel = nullptr;
    QWidget* m_thumbnail = nullptr;
    ThemedLabel* m_caption = nullptr;
    ThemedLabel* m_title = nullptr;
    ThemedLabel* m_subtitle = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_stageCard = nullptr;
    QVBoxLayout* m_stageRows = nullptr;
    ThemedButton* m_pause = nullptr;
    ThemedButton* m_cancel = nullptr;
    CollapsedLog* m_log = nullptr;
    ThemedLabel* m_meta = nullptr;
};

} // namespace sculptory::ui
