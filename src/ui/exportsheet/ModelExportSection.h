#pragma once

#include "export/ExportFormat.h"
#include "mesh/OptimizePreset.h"
#include "mesh/SmartOptimizer.h"
#include "render/PreviewMode.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace sculptory::ui {

class BusySpinner;
class ExportPane;
class ExportPreviewPipeline;
class ExportSheet;
class ThemedButton;

// The Custom destination's page: a card per format, print detail for STL and 3MF, export
// without texture, optimisation on export with a preview of the optimised copy, and a preview
// card with the export thumbnail (and the watertight solid's triangle count for printing).
class ModelExportSection : public QWidget {
    Q_OBJECT

public:
    ModelExportSection(ExportSheet& sheet, QWidget* header, QWidget* parent = nullptr);
    ~ModelExportSection() override;

    // The section leaves: the live preview and the material go back to the sheet.
    void releaseLivePreview();

    exporting::ExportFormat currentFormat() const;
    const std::optional<exporting::ExportFormat>& selected() const { return m_selected; }
    void select(exporting::ExportFormat format);
    bool geometryOnly() const { return m_geometryOnly; }
    void setGeometryOnly(bool on);
    void setShowAdvanced(bool show);
    void setOptimize(bool on);
    void setOptimizeTarget(mesh::OptimizePreset preset);
    void setOptimizeStrength(mesh::OptimizeStrength strength);
    void setTriangleTargetText(const QString& text);
    void setShowingOriginal(bool original);
    bool isOptimizing() const { return m_optimizing; }
    bool isUpToDate() const;
    const std::optional<mesh::SmartOptimizer::OptimizeResult>& lastResult() const { return m_lastResult; }

    // Optimises (or reuses an up-to-date optimised copy); with `exportCopy`, the copy is then
    // written in the current format where every export goes.
    void runOptimize(bool exportCopy);
    void runExport();
    void invalidatePreview();

    ExportPreviewPipeline& pipeline() const { return *m_pipeline; }
    ExportPane* pane() const { return m_pane; }
    ThemedButton* exportButton() const { return m_export; }
    QWidget* formatCard(exporting::ExportFormat format) const;
    QLabel* previewTitleLabel() const { return m_previewTitle; }
    QLabel* droppedNoteLabel() const { return m_droppedNote; }

signals:
    void exportFinished(const std::optional<QString>& path);
    void optimizeFinished();

private:
    void rebuildOptions();
    void refreshFooter();
    void refreshPreviewCard();
    void refreshStatLine();
    void refreshOptimizeState();
    void applyMaterial();
    void requestPreview();
    QWidget* formatSection(QWidget* parent);
    QWidget* optimiseCard(QWidget* parent);
    void exportOptimized(const mesh::SmartOptimizer::OptimizeResult& result);

    ExportSheet& m_sheet;
    QWidget* m_header = nullptr;
    ExportPane* m_pane = nullptr;
    ExportPreviewPipeline* m_pipeline = nullptr;
    QWidget* m_optionsHost = nullptr;

    std::optional<exporting::ExportFormat> m_selected;
    bool m_optimize = false;
    bool m_geometryOnly = false;
    bool m_showAdvanced = false;
    std::optional<render::PreviewMode> m_savedMaterial;
    mesh::OptimizePreset m_preset = mesh::OptimizePreset::webApp;
    mesh::OptimizeStrength m_strength = mesh::OptimizeStrength::safe;
    QString m_targetText;
    bool m_optimizing = false;
    bool m_exporting = false;
    std::optional<mesh::SmartOptimizer::OptimizeResult> m_lastResult;
    QString m_lastSignature;
    bool m_showingOriginal = false;
    bool m_released = false;

    // Parts that follow typing without a rebuild.
    QLabel* m_previewTitle = nullptr;
    QLabel* m_droppedNote = nullptr;
    QWidget* m_thumbBox = nullptr;
    QPointer<QLabel> m_problem;
    QPointer<ThemedButton> m_previewButton;
    QPointer<QWidget> m_resultBlock;
    QLabel* m_stat = nullptr;
    BusySpinner* m_spinner = nullptr;
    ThemedButton* m_cancel = nullptr;
    ThemedButton* m_export = nullptr;
};

} // namespace sculptory::ui
