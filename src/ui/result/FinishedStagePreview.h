#pragma once

#include "app/AppModel.h"
#include "core/GenerationJob.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace sculptory::ui {

class SegmentedControl;

// The Source and Generate stages of a finished job, read-only: the photos on a canvas with
// a rail of thumbnails, or how the model was made with its engine card; both offer
// "Generate Again…". Photos are decoded off the GUI thread, scaled down, and kept by path
// and modification time, so hovering and resizing never decode again.
class FinishedStagePreview : public QWidget {
    Q_OBJECT

public:
    FinishedStagePreview(core::GenerationJob job, app::AppModel::ProjectStage stage, std::function<void()> regenerate,
                         QWidget* parent = nullptr);

    // The main photo, then the job folder's "view_*.png" files in name order.
    static QStringList photoPaths(const core::GenerationJob& job);

    // The image file on the canvas; none when the choice leaves nothing to show.
    std::optional<QString> shownPath() const;
    bool showCutout() const { return m_showCutout; }
    int selectedPhoto() const { return m_selectedPhoto; }
    const QStringList& images() const { return m_images; }
    SegmentedControl* cutoutPicker() const { return m_cutoutPicker; }
    QList<QAbstractButton*> thumbnails() const { return m_thumbs; }
    QPushButton* regenerateButton() const { return m_regenerate; }
    QLabel* engineTitle() const { return m_engineTitle; }
    // The image the canvas draws once its decode has arrived.
    std::optional<QImage> canvasImage() const;

private:
    void refresh();
    void requestImage(const QString& path);

    core::GenerationJob m_job;
    app::AppModel::ProjectStage m_stage;
    bool m_showCutout = true;
    int m_selectedPhoto = 0;
    QStringList m_images;
    QWidget* m_canvas = nullptr;
    SegmentedControl* m_cutoutPicker = nullptr;
    QList<QAbstractButton*> m_thumbs;
    QPushButton* m_regenerate = nullptr;
    QLabel* m_engineTitle = nullptr;
};

} // namespace sculptory::ui
