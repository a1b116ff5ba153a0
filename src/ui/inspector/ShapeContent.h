#pragma once

#include "ui/inspector/InspectorContext.h"
#include "ui/inspector/ModelStagePlan.h"

#include "mesh/ModelVersions.h"
#include "mesh/Retopologizer.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;

namespace sculptory::ui {

class EditContent;
class InspectorPane;
class SegmentedControl;
class VersionRowView;

// The Shape tab: Crop, Simplify and Retopology cards, each saving a new version, and the list
// of the model's versions, which shows, reveals and deletes them. In crop mode it holds only
// the numeric crop editor. Simplify runs off the GUI thread through the smart optimiser;
// retopology runs through the application's one retopology record.
class ShapeContent : public QWidget {
    Q_OBJECT

public:
    ShapeContent(InspectorContext context, QWidget* parent = nullptr);

    // Reloads the versions and drops a shown version whose file has gone.
    void refreshVersions();
    void runSimplify();
    void runRetopo();

    const std::vector<mesh::ModelVersion>& versions() const { return m_versions; }
    std::optional<mesh::ModelVersion> selectedVersion() const;
    std::vector<ModelStagePlan::VersionRow> versionRows() const;
    // The triangles the shown model has: a listed version's count, else the job's; none
    // when neither is known.
    std::optional<std::int64_t> workingTriangles() const;
    QString simplifySourceText() const;
    static QString quadText(mesh::RetopoDetail detail);
    static QString detailTitle(mesh::RetopoDetail detail);
    static QString stageText(mesh::Retopologizer::Stage stage);

    // Parts for tests (null when not shown).
    QPushButton* cropButton() const { return m_cropButton; }
    QSlider* simplifySlider() const { return m_simplifySlider; }
    QLabel* simplifyCount() const { return m_simplifyCount; }
    QPushButton* applyButton() const { return m_apply; }
    QLabel* simplifySubtitle() const { return m_simplifySubtitle; }
    QLabel* simplifyNote() const { return m_simplifyNote; }
    SegmentedControl* retopoDetailControl() const { return m_detail; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* stopButton() const { return m_stop; }
    QLabel* retopoStageLabel() const { return m_stageLabel; }
    QLabel* retopoErrorLabel() const { return m_retopoErrorLabel; }
    QWidget* retopoCard() const { return m_retopoCard; }
    // Why retopology cannot run, in place of its controls; null when it can.
    QLabel* retopoUnavailableLabel() const { return m_retopoUnavailableLabel; }
    QWidget* simplifyCard() const { return m_simplifyCard; }
    QLabel* emptyVersionsLabel() const { return m_emptyLabel; }
    QList<VersionRowView*> rowViews() const;
    EditContent* editor() const { return m_editor; }
    // The open "Delete Version" confirmation (a QMessageBox), if any.
    QWidget* deleteConfirmation() const { return m_confirmation; }
    const std::optional<QString>& retopoError() const { return m_retopoError; }
    float simplifyRatio() const { return m_simplifyRatio; }

private:
    void rebuild();
    QWidget* operationCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                           QWidget* controls, QLabel** subtitleLabel = nullptr);
    QWidget* simplifyControls();
    QWidget* retopoControls();
    QWidget* unavailableNote(const QString& reason);
    QWidget* versionsSection();
    void refreshSimplifyControls();
    void confirmDelete(const mesh::ModelVersion& version);
    void deleteVersion(const mesh::ModelVersion& version);

    InspectorContext m_context;
    InspectorPane* m_pane = nullptr;
    std::vector<mesh::ModelVersion> m_versions;
    float m_simplifyRatio = 0.5f;
    mesh::RetopoDetail m_retopoDetail = mesh::RetopoDetail::medium;
    std::optional<QString> m_retopoError;
    bool m_retopoWasRunning = false;

    QPushButton* m_cropButton = nullptr;
    QWidget* m_simplifyCard = nullptr;
    QLabel* m_simplifySubtitle = nullptr;
    QSlider* m_simplifySlider = nullptr;
    QLabel* m_simplifyCount = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_simplifyNote = nullptr;
    QWidget* m_retopoCard = nullptr;
    SegmentedControl* m_detail = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_stageLabel = nullptr;
    QLabel* m_retopoErrorLabel = nullptr;
    QLabel* m_retopoUnavailableLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_versionList = nullptr;
    EditContent* m_editor = nullptr;
    QPointer<QWidget> m_confirmation;
};

} // namespace sculptory::ui
