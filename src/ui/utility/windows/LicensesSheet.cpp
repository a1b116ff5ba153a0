/*
 * Shows the credits that the licences of the models in use ask for, above a fixed note. The
 * catalogue's generator rows are filtered by the AppModel overload of credits, turned into a list
 * by the other overload, and laid out as one block per credit by rebuild. The download manager's
 * change signals lead back to rebuild, which reads everything again, so the sheet keeps no list of
 * credits that could go stale.
 */
#include "ui/utility/windows/LicensesSheet.h"

#include "app/AppModel.h"
#include "app/system/ThirdPartyLicences.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/SheetColumn.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

using core::EngineKind;
using storage::ModelManifest;

// The rows are walked once per kind of credit, so the order on screen is fixed (DINOv3, Stability
// AI, SAM) however the catalogue is sorted. An empty list still gives the DINOv3 credit.
QList<Credit> credits(const QList<ModelManifest>& generators, const std::function<bool(const ModelManifest&)>& isPresent)
{
    QList<Credit> list{{QStringLiteral("Required attribution"), QStringLiteral("Built with DINOv3 (Meta)"),
                        QStringLiteral("DINOv3 License")}};
    for (const ModelManifest& row : generators) {
        if ((row.engineKind == EngineKind::sf3d || row.engineKind == EngineKind::spar3d) && isPresent(row)) {
            list << Credit{QStringLiteral("Required attribution"), QStringLiteral("Powered by Stability AI"),
                           QStringLiteral("Stability AI Community License")};
            // One present engine of either kind is enough: with both sf3d and spar3d installed the
            // line still appears once.
            break;
        }
    }
    for (const ModelManifest& row : generators) {
        if (row.engineKind != EngineKind::sam3DObjects)
            continue;
        if (isPresent(row))
            list << Credit{QStringLiteral("Model"), QStringLiteral("SAM 3D Objects (Meta)"), QStringLiteral("SAM License")};
        // The first sam3DObjects row decides alone; rows after it are not asked.
        break;
    }
    return list;
}

// Supplies the real catalogue and install states. The predicate holds the manager by reference,
// which is fine because it is called only while this function runs.
QList<Credit> credits(const app::AppModel& model)
{
    const storage::ModelDownloadManager& downloads = model.modelDownloads();
    QList<ModelManifest> generators;
    for (const ModelManifest& row : downloads.catalog()) {
        if (row.role == storage::ModelRole::generator)
            generators << row;
    }
    return credits(generators, [&downloads](const ModelManifest& row) {
        return downloads.state(row).kind() == storage::ModelInstallState::Kind::installed
               || storage::ModelDownloadManager::devEngineAvailable(row);
    });
}

QString LicensesSheet::note()
{
    return QStringLiteral("These notices are required by the licences of the models Sculptory uses. The open-source "
                          "software it is built with, under licences from MIT to the GNU LGPL and GPL, is listed in ")
           + app::ThirdPartyLicences::kFileName
           + QStringLiteral(", which comes with Sculptory (Settings \u203A Licences shows where). 3D generation runs "
                            "entirely on your computer. Your images and models are never uploaded.");
}

// The size is fixed, so a longer list scrolls instead of growing the sheet.
LicensesSheet::LicensesSheet(app::AppModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("licensesSheet"));
    setWindowTitle(QStringLiteral("Licences & Attributions"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(340, 440);
    QVBoxLayout* column = sheetColumn(this, QStringLiteral("Licences & Attributions"));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which makes the note wrap; with no horizontal
    // scroll bar, anything wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new FilledPanel(ThemeColor::panel, scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(18, 18, 18, 18);
    m_list->setSpacing(12);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // The list follows engines that finish installing or are removed while it is open.
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &LicensesSheet::rebuild);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::stateChanged, this, &LicensesSheet::rebuild);
    // Comes last because rebuild needs m_list and the content panel it belongs to.
    rebuild();
}

// Empties the layout and fills it again from the current states.
void LicensesSheet::rebuild()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // takeAt gives up the item but leaves its widget alive, so both are deleted. The closing
        // stretch has no widget, and deleting null does nothing. A block takes its labels and
        // inner layout with it.
        delete item->widget();
        delete item;
    }
    QWidget* content = m_list->parentWidget();
    for (const Credit& credit : credits(m_model)) {
        auto* block = new QWidget(content);
        block->setObjectName(QStringLiteral("credit"));
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(
            new ThemedLabel(credit.role, pixelFont(10.5, QFont::DemiBold), ThemeColor::inkTertiary, block));
        lines->addWidget(new ThemedLabel(credit.name, pixelFont(12.5, QFont::Medium), ThemeColor::ink, block));
        lines->addWidget(new ThemedLabel(credit.license, pixelFont(11), ThemeColor::inkSecondary, block));
        m_list->addWidget(block);
    }
    auto* text = new ThemedLabel(note(), pixelFont(10.5), ThemeColor::inkTertiary, content);
    text->setObjectName(QStringLiteral("note"));
    text->setWordWrap(true);
    text->setContentsMargins(0, 4, 0, 0);
    m_list->addWidget(text);
    // Takes up the spare height, keeping a short list at the top. The next rebuild removes it with
    // the other items, so stretches do not pile up.
    m_list->addStretch(1);
}

} // namespace sculptory::ui::windows

#include "moc_LicensesSheet.cpp"
