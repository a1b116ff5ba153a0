#pragma once

#include "mesh/ModelVersions.h"
#include "ui/exportsheet/DestinationRules.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace sculptory::ui {

class DestinationGrid;
class ExportFooter;
class ExportPane;
class ExportSheet;
class ModelExportSection;
class PrintQualitySlider;

// The "3D Model" page: where the model will be used, then the version, format, texture, print
// detail, lighter copy and source photo, and the button that writes the file. For the Custom
// destination the page is the model export section under the same destination grid.
class DestinationExportView : public QWidget {
    Q_OBJECT

public:
    DestinationExportView(ExportSheet& sheet, QWidget* parent = nullptr);
    ~DestinationExportView() override;

    ExportDestination destination() const;
    void pickDestination(ExportDestination destination);
    DestinationChoice choice() const;
    const std::optional<exporting::ExportFormat>& format() const { return m_format; }
    void setFormat(std::optional<exporting::ExportFormat> format);
    void setVersionPath(const std::optional<QString>& path);
    const std::vector<mesh::ModelVersion>& versions() const { return m_versions; }
    bool geometryOnly() const { return m_geometryOnly; }
    void setGeometryOnly(bool on);
    std::optional<float> simplifyRatio() const { return m_simplifyRatio; }
    void setSimplifyRatio(std::optional<float> ratio);
    bool isExporting() const { return m_exporting; }

    // The footer button's action.
    void exportNow();

    DestinationGrid* grid() const { return m_grid; }
    ExportPane* pane() const { return m_pane; }
    ExportFooter* footer() const { return m_footer; }
    ModelExportSection* modelSection() const { return m_section; }
    QWidget* optionsColumn() const { return m_optionsHost; }

signals:
    // A run ended (written file, cancelled or failed); for tests and the sheet.
    void exportFinished(const std::optional<QString>& path);

private:
    void buildLayout();
    void loadVersions();
    void syncFormat();
    void refresh();
    void rebuildOptions();
    void refreshFooter();
    std::optional<mesh::ModelVersion> version() const;
    void finishRun(const std::optional<QString>& path, bool copySource);
    void fail(const core::AppError& error);

    QWidget* firstCard(QWidget* parent);
    QWidget* secondCard(QWidget* parent);
    QWidget* licenceReminder(QWidget* parent);
    QToolButton* menuButton(const QString& objectName, const QString& label, QWidget* parent);

    ExportSheet& m_sheet;
    std::optional<exporting::ExportFormat> m_format;
    bool m_geometryOnly = false;
    bool m_exporting = false;
    std::optional<QString> m_versionPath;
    std::vector<mesh::ModelVersion> m_versions;
    std::optional<float> m_simplifyRatio;
    std::optional<ExportDestination> m_layoutDestination; // custom or not, as laid out

    QVBoxLayout* m_column = nullptr;
    DestinationGrid* m_grid = nullptr;
    ExportPane* m_pane = nullptr;
    ModelExportSection* m_section = nullptr;
    QWidget* m_optionsHost = nullptr;
    ExportFooter* m_footer = nullptr;
    QPointer<PrintQualitySlider> m_slider;
    QPointer<QLabel> m_printCaption;
};

} // namespace sculptory::ui
