/*
 * Takes a model row through the questions that still stand before it, and ends by running the
 * host's step or recording a failure on the model. get() picks the first question that applies.
 * The dialogs open without blocking, so the path goes on in their finished handlers: region leads
 * to licence or proceed(), licence to proceed(), and proceed() to the sources question or the
 * step. m_box points at the open dialog and makes the ask methods return early, so each dialog's
 * handler clears it before moving on.
 */
#include "ui/settings/engines/InstallPrompts.h"

#include "app/AppModel.h"
#include "app/EngineReadiness.h"
#include "app/ModelAvailability.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "engines/EnginePackSources.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/theme/LiteralText.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace sculptory::ui::settings {

using storage::ModelManifest;

namespace {

// Why Get cannot complete for `row` now: it cannot run here, or something it needs has no
// source. Such a row is offered nothing, not even a licence to agree to.
std::optional<QString> cannotComplete(const app::AppModel& model, const ModelManifest& row)
{
    // Rows in another role are not held back here; the availability rule is asked for generators
    // alone.
    if (row.role != storage::ModelRole::generator)
        return std::nullopt;
    const app::ModelAvailability availability = app::availability(model, row);
    switch (availability.kind()) {
    // restrictedHere is deliberately absent from these cases: a row blocked by its region has to
    // get as far as the region question, which can unblock it.
    case app::ModelAvailability::Kind::notOnLinux:
    case app::ModelAvailability::Kind::notOffered:
    case app::ModelAvailability::Kind::unsupported:
    case app::ModelAvailability::Kind::insufficientMemory:
    case app::ModelAvailability::Kind::comingSoon:
        return availability.statusText();
    default:
        return std::nullopt;
    }
}

} // namespace

// m_install is declared before m_afterOutside, so it is already set when the fallback copies it.
// The parameter `install` has been moved from by then and could not serve.
InstallPrompts::InstallPrompts(app::AppModel& model, QWidget* host, Step install, Step afterOutside)
    : QObject(host)
    , openPage([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); })
    , m_model(model)
    , m_host(host)
    , m_install(std::move(install))
    , m_afterOutside(afterOutside ? std::move(afterOutside) : m_install)
{
}

// Starts at most one question and returns without waiting for the answer. A row with both an
// unanswered territory and a licence note gets only the region question here; askRegion's handler
// brings up the licence afterwards.
void InstallPrompts::get(const ModelManifest& row)
{
    if (const std::optional<QString> why = cannotComplete(m_model, row)) {
        m_model.setEngineInstallFailure(*why);
        return;
    }
    if (row.licenseFamily
        && !m_model.settings().territoriesConfirmedOutside().contains(core::LicenseTerritory::toRaw(*row.licenseFamily))) {
        askRegion(row);
        return;
    }
    if (!row.licenseNote.isEmpty()) {
        askLicence(row);
        return;
    }
    proceed(row, m_install);
}

// With nothing to confirm, `step` runs before this returns. Otherwise askSources keeps a copy and
// runs it once the user agrees, so callers must not count on the step having happened.
void InstallPrompts::proceed(const ModelManifest& row, const Step& step)
{
    // The answer to the region question can uncover a reason that was hidden behind it.
    if (const std::optional<QString> why = cannotComplete(m_model, row)) {
        m_model.setEngineInstallFailure(*why);
        return;
    }
    if (row.role == storage::ModelRole::generator && m_model.packSourcesToConfirm(row.engineKind)) {
        askSources(row, step);
        return;
    }
    step(row);
}

void InstallPrompts::askSources(const ModelManifest& row, const Step& step)
{
    // m_sourcesPrompt is tested as well as m_box because it is set while the recipe is still being
    // read, when there is no dialog yet. Without it a second click would start a second read.
    if (m_box || m_sourcesPrompt)
        return;
    const std::optional<engines::EnginePackLocalBuild> plan = m_model.packSourcesToConfirm(row.engineKind);
    if (!plan)
        return;
    m_sourcesPrompt = row;
    // Reading the recipe runs the builder's Python: off the GUI thread.
    auto* watcher = new QFutureWatcher<engines::EnginePackSources>(this);
    // Connected before setFuture() below, so a read that finishes quickly is not missed. The row
    // and the step are captured by value, as the caller's references may be gone by then.
    connect(watcher, &QFutureWatcher<engines::EnginePackSources>::finished, this, [this, watcher, row, step] {
        watcher->deleteLater();
        const engines::EnginePackSources sources = watcher->result();
        if (sources.error) {
            // The pending row is dropped on failure too; left set, it would make each later
            // askSources return at its first test.
            m_sourcesPrompt.reset();
            m_model.setEngineInstallFailure(*sources.error);
            return;
        }
        const QString name = app::EngineReadiness::shortName(row.name);
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Build the engine on this computer?"),
                                    QStringLiteral("Build %1\u2019s engine on this computer?").arg(name),
                                    QMessageBox::NoButton, m_host);
        box->setObjectName(QStringLiteral("packSourcesPrompt"));
        box->setInformativeText(EngineTexts::packSourcesMessage(name, sources.describe()));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        QPushButton* build = box->addButton(QStringLiteral("Fetch and Build"), QMessageBox::AcceptRole);
        QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box->setDefaultButton(build);
        box->setEscapeButton(cancel);
        connect(box, &QMessageBox::finished, this, [this, box, build, row, step] {
            const bool agreed = box->clickedButton() == build;
            m_sourcesPrompt.reset();
            m_box = nullptr;
            if (!agreed)
                return;
            // The agreement is handed to the model before the step starts, and the step is called
            // directly, not through proceed(), which would look for sources to confirm again.
            m_model.confirmPackSources(row.engineKind);
            step(row);
        });
        m_box = box;
        box->open();
        emit promptShown(box->windowTitle());
    });
    // The job gets its own copy of the plan and no `this`, so it touches neither this object nor
    // any widget from the pool's thread.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [plan = *plan] { return engines::readPackSources(plan); }));
}

// Reached from get(), or directly to change an answer already given, so it does not look at
// whether the territory was confirmed before.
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
            // The stored set is copied, edited and written back whole. Any way of closing other
            // than the first button removes the family, so Escape on a territory confirmed earlier
            // makes it unconfirmed again. This happens before the next check, which may depend on
            // it.
            auto answers = settings.territoriesConfirmedOutside();
            const QString raw = core::LicenseTerritory::toRaw(*row.licenseFamily);
            if (confirmed)
                answers.insert(raw);
            else
                answers.remove(raw);
            settings.setTerritoriesConfirmedOutside(answers);
        }
        m_regionPrompt.reset();
        // Must come before askLicence below: that method returns at once while m_box is set, and
        // the box is not deleted yet while its own finished signal is being handled.
        m_box = nullptr;
        if (!confirmed)
            return;
        if (!row.licenseNote.isEmpty())
            askLicence(row);
        else
            proceed(row, m_afterOutside);
    });
    m_box = box;
    box->open();
    emit promptShown(box->windowTitle());
}

// Comes from get() or from the region answer. In both cases agreement continues with m_install, so
// the separate step for "not in those places" is used only for rows without a licence note.
void InstallPrompts::askLicence(const ModelManifest& row)
{
    if (m_box)
        return;
    // "I agree and download" is offered only for what can be downloaded and run.
    if (const std::optional<QString> why = cannotComplete(m_model, row)) {
        m_model.setEngineInstallFailure(*why);
        return;
    }
    m_licensePrompt = row;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Accept the model license?"),
                                QStringLiteral("Accept the model license?"), QMessageBox::NoButton, m_host);
    box->setObjectName(QStringLiteral("licensePrompt"));
    box->setInformativeText(EngineTexts::licencePromptMessage(row));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* page = box->addButton(QStringLiteral("View model page"), QMessageBox::ActionRole);
    QPushButton* agree = box->addButton(literalText(EngineTexts::licenceAgreeTitle(row)), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(agree);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, page, agree, row] {
        QAbstractButton* clicked = box->clickedButton();
        m_licensePrompt.reset();
        m_box = nullptr;
        // Looking at the page closes the question without agreeing, so nothing is installed and
        // the row has to be got again. openPage is public and replaceable, hence the test that it
        // holds a function. Cancel matches neither branch and just ends.
        if (clicked == page && hasLicencePage(row) && openPage)
            openPage(row.licenseURL);
        else if (clicked == agree)
            proceed(row, m_install);
    });
    m_box = box;
    box->open();
    emit promptShown(box->windowTitle());
}

} // namespace sculptory::ui::settings

#include "moc_InstallPrompts.cpp"
