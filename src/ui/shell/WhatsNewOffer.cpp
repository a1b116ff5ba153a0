/*
 * Compares the stored last-seen version with the running one, asks the factory in viewSlots() for
 * a sheet and opens it without blocking. The outcome arrives later through the sheet's accepted
 * signal. With no factory, or a factory that returns null, the stored version moves on at once.
 */
#include "ui/shell/WhatsNewOffer.h"

#include "ui/shell/ViewSlots.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"

#include <QDialog>

namespace sculptory::ui {

WhatsNewOffer::WhatsNewOffer(app::AppModel& model, QString currentVersion, QWidget* window)
    : QObject(window)
    , m_model(model)
    , m_currentVersion(std::move(currentVersion))
    , m_window(window)
{
}

bool WhatsNewOffer::present(std::function<void()> afterContinue)
{
    if (m_sheet)
        return true;
    core::AppSettings& settings = m_model.settings();
    if (settings.lastSeenVersion() == m_currentVersion)
        return false;
    const auto& makeSheet = viewSlots().whatsNewSheet;
    QDialog* sheet = makeSheet ? makeSheet(m_model, settings.lastSeenVersion(), m_window) : nullptr;
    if (!sheet) {
        settings.setLastSeenVersion(m_currentVersion);
        return false;
    }
    // The QPointer empties itself once WA_DeleteOnClose has destroyed the sheet, so the guard at
    // the top lets a later call through again.
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::accepted, this, [this, afterContinue = std::move(afterContinue)] {
        m_model.settings().setLastSeenVersion(m_currentVersion);
        if (afterContinue)
            afterContinue();
    });
    sheet->open();
    return true;
}

} // namespace sculptory::ui

#include "moc_WhatsNewOffer.cpp"
