#include "ui/settings/engines/InstallPrompts.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineTexts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace sculptory::ui::settings {

using storage::ModelManifest;

InstallPrompts::InstallPrompts(app::AppModel& model, QWidget* host, Step install, Step afterOutside)
    : QObject(host)
    , openPage([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); })
    , m_model(model)
    , m_host(host)
    , m_install(std::move(install))
    , m_afterOutside(afterOutside ? std::move(afterOutside) : m_install)
{
}

void InstallPrompts::get(const ModelManifest& row)
{
    if (row.licenseFamily
        && !m_model.settings().territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily))) {
        askRegion(row);
        return;
    }
    if (!row.licenseNote.isEmpty()) {
        askLicence(row);
        return;
    }
    m_install(row);
}

void InstallPrompts::askRegion(const ModelManifest& row)
{
    if (m_box)
        return;
    m_regionPrompt = row;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Where are you using this model?"),
                                EngineTexts::regionPromptMessage(row), QMessageBox::NoButton, m_host);
    box->setObjectName(QStringLiteral("regionPrompt"));
    box->setText(QStringLiteral("Where are you using this model?"));
    box->setInformativeText(EngineTexts::regionPromptMessage(row));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* outside = box->addButton(QStringLiteral("I am not in those places"), QMessageBox::AcceptRole);
    QPushButton* inside = box->addButton(QStringLiteral("I am, keep it unavailable"), QMessageBox::RejectRole);
    box->setDefaultButton(outside);
    box->setEscapeButton(inside);
    connect(box, &QMessageBox::finished, this, [this, box, outside, row] {
        const bool confirmed = box->clickedButton() == outside;
        core::AppSettings& settings = m_model.settings();
        if (row.licenseFamily) {
            auto answers = settings.territoriesConfirmedOutside();
            const QString raw = core::LicenseTerritory::toRaw(*row.licenseFamily);
            if (confirmed)
                answers.insert(raw);
            else
                answers.remove(raw);
            settings.setTerritoriesConfirmedOutside(answers);
        }
        m_regionPrompt.reset();
        m_box = nullptr;
        if (!confirmed)
            return;
        if (!row.licenseNote.isEmpty())
            askLicence(row);
        else
            m_afterOutside(row);
    });
    m_box = box;
    box->open();
    emit promptShown(box->windowTitle());
}

void InstallPrompts::askLicence(const ModelManifest& row)
{
    if (m_box)
        return;
    m_licensePrompt = row;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Accept the model license?"),
                                QStringLiteral("Accept the model license?"), QMessageBox::NoButton, m_host);
    box->setObjectName(QStringLiteral("licensePrompt"));
    box->setInformativeText(EngineTexts::licencePromptMessage(row));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* page = box->addButton(QStringLiteral("View model page"), QMessageBox::ActionRole);
    QPushButton* agree = box->addButton(EngineTexts::licenceAgreeTitle(row), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(agree);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, page, agree, row] {
        QAbstractButton* clicked = box->clickedButton();
        m_licensePrompt.reset();
        m_box = nullptr;
        if (clicked == page && hasLicencePage(row) && openPage)
            openPage(row.licenseURL);
        else if (clicked == agree)
            m_install(row);
    });
    m_box = box;
    box->open();
    emit promptShown(box->windowTitle());
}

} // namespace sculptory::ui::settings

#include "moc_InstallPrompts.cpp"
