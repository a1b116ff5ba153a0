#pragma once

#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "export/VideoExportSettings.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QTimer>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::ui {

class ThemedButton;

// The library's sheet for a turntable video of one job: resolution, background, length and
// more options, an animated preview rendered with the clip's own overlays, and Export, which
// closes the sheet and hands the clip to the export manager. Failures go to `onError`, which
// outlives the sheet.
class VideoExportSheet : public QDialog {
    Q_OBJECT

public:
    VideoExportSheet(const core::GenerationJob& job, exporting::ExportManager& exporter,
                     exporting::VideoExportSettings settings, std::function<void(const core::AppError&)> onError,
                     QWidget* parent = nullptr);

    const exporting::VideoExportSettings& settings() const { return m_settings; }
    void setSettings(const exporting::VideoExportSettings& settings);
    const QList<QImage>& frames() const { return m_frames; }
    int renderToken() const { return m_renderToken; }
    QString summaryText() const;
    QSize previewBoxSize() const;
    void setShowMore(bool show);
    QScrollArea* optionsScroll() const { return m_scroll; }

    // Asks for a preview render of the current settings; only the newest request's frames show.
    void refreshPreview();
    // Closes the sheet and starts the export.
    void exportNow();

    ThemedButton* exportButton() const { return m_export; }

signals:
    void framesChanged();

private:
    void rebuildOptions();
    void fitPanel();
    void settingsChanged();
    void startRender();

    core::GenerationJob m_job;
    exporting::ExportManager& m_exporter;
    exporting::VideoExportSettings m_settings;
    std::function<void(const core::AppError&)> m_onError;
    QList<QImage> m_frames;
    QList<QImage> m_badges;
    QElapsedTimer m_spinClock;
    int m_renderToken = 0;
    bool m_rendering = false;
    bool m_showMore = false;
    QString m_signature;

    QLabel* m_summary = nullptr;
    QWidget* m_previewBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_options = nullptr;
    ThemedButton* m_export = nullptr;
    QTimer m_playback;
};

} // namespace sculptory::ui
