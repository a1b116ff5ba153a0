#pragma once

#include "mesh/CropBox.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector3D>

#include <functional>
#include <optional>
#include <vector>

class QUndoGroup;
class QUndoStack;

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::viewer {

// The state of crop mode on one result screen: box or flat cut, the flat cut's side, the
// triangle centres for live counts, and the progress and outcome of the last cut. A cut
// writes a new model version off the GUI thread, then shows it, resets the box and records
// one "Crop" undo step that deletes the version again (a crop cannot be redone).
//
// Undo belongs to the job a crop was made in: every job has its own undo stack in
// `undoGroup()`, and only the stack of the job on screen (`showJob`) is active. Undoing
// after switching jobs therefore never puts one job's version under another's name.
class CropSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool flatCut READ flatCut WRITE setFlatCut NOTIFY flatCutChanged)
    Q_PROPERTY(int flatSide READ flatSide WRITE setFlatSide NOTIFY flatSideChanged)
    Q_PROPERTY(bool isCropping READ isCropping NOTIFY isCroppingChanged)

public:
    // What a cut changes on the screen that owns the crop box and the displayed version.
    // Both are told the job they belong to; a host showing another job ignores them.
    struct Target {
        // The version to show instead of the job's own model; nothing shows the job's own.
        std::function<void(const QString& jobId, std::optional<QString> displayedVersion)> setDisplayedVersion;
        std::function<void(const QString& jobId, mesh::CropBox box)> setCropBox;
    };

    explicit CropSession(QObject* parent = nullptr);
    ~CropSession() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool flatCut() const { return m_flatCut; }
    void setFlatCut(bool flatCut);
    int flatSide() const { return m_flatSide; }
    void setFlatSide(int side);
    bool isCropping() const { return m_cropping; }
    const std::optional<QString>& error() const { return m_error; }
    void clearError();
    const std::optional<qint64>& lastKept() const { return m_lastKept; }
    void clearLastKept();
    const std::vector<QVector3D>& centroids() const { return m_centroids; }

    // Fills `centroids` for the model file shown, at most one load per file; a load that
    // finishes after another file was asked for is dropped.
    void loadCentroids(const std::optional<QString>& modelPath);

    // Cuts `sourcePath` (the file shown) down to `box` as a new version of `job`. Does
    // nothing without a source, with the full box, or while a cut runs.
    void run(const core::GenerationJob& job, const std::optional<QString>& sourcePath, const mesh::CropBox& box,
             Target target);

    // The undo stacks of every job, the shown job's active.
    QUndoGroup* undoGroup() const { return m_undoGroup; }
    QUndoStack* undoStack(const QString& jobId);
    void showJob(const QString& jobId);

signals:
    void isActiveChanged(bool active);
    void flatCutChanged(bool flatCut);
    void flatSideChanged(int side);
    void isCroppingChanged(bool cropping);
    void errorChanged();
    void lastKeptChanged();
    void centroidsChanged();

private:
    void setCropping(bool cropping);

    bool m_active = false;
    bool m_flatCut = false;
    int m_flatSide = 2; // "Bottom"
    bool m_cropping = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_lastKept;
    std::vector<QVector3D> m_centroids;
    std::optional<QString> m_centroidsPath;
    QUndoGroup* m_undoGroup = nullptr;
    QHash<QString, QUndoStack*> m_stacks;
};

} // namespace sculptory::viewer
