/*
 * Shows one store's state as a page and follows it through two signals. screenChanged replaces the
 * whole page, while submitStateChanged only updates the submit area, so typing never rebuilds the
 * inputs being typed into. Loading starts from showEvent() or from "Try again", and its outcome
 * comes back as another screenChanged.
 */
#include "forms/FormScreen.h"

#include "forms/FormPieces.h"
#include "forms/HexColor.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fernway::forms {

FormScreen::FormScreen(FormStore* store, std::function<void()> onSubmitted, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_onSubmitted(std::move(onSubmitted))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The screen takes ownership: the store dies with it and must not be deleted or shared
    // elsewhere.
    store->setParent(this);
    connect(store, &FormStore::screenChanged, this, &FormScreen::rebuild);
    connect(store, &FormStore::submitStateChanged, this, &FormScreen::refreshSubmitArea);
}

QColor FormScreen::accent() const
{
    if (const std::optional<QString> published = m_store->accentColor()) {
        if (const std::optional<QColor> colour = colorFromHex(*published))
            return *colour;
    }
    return palette().color(QPalette::Highlight);
}

// Refreshes at once, because the store may send no further signal before the page is seen.
SubmitArea* FormScreen::submitArea(const QString& submitLabel, const std::optional<QString>& legal)
{
    m_submitArea = new SubmitArea(submitLabel, legal, accent(), [this] { m_store->submit(); });
    refreshSubmitArea();
    return m_submitArea;
}

void FormScreen::refreshSubmitArea()
{
    // The pointer clears itself when its page is deleted, so a signal arriving on the success card
    // or the spinner does nothing here.
    if (m_submitArea)
        m_submitArea->refresh(m_store->canSubmit(), m_store->submitting(), m_store->submitError(), m_store->blockedReason());
}

void FormScreen::rebuild()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Tested before hasForm(), since a form that was sent is still loaded.
    if (m_store->submitted()) {
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(successCard(success(), accent()));
        layout->addStretch();
    } else if (m_store->hasForm()) {
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(formBody());
        layout->addStretch();
    } else if (const std::optional<QString> error = m_store->loadError()) {
        layout->addStretch();
        layout->addWidget(errorState(*error, [this] { m_store->load(); }));
        layout->addStretch();
    } else {
        layout->addStretch();
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0); // busy
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    page->setMinimumHeight(280);
    setWidget(page); // the earlier page is deleted
    // Reported after the success card is in place; the flag keeps a later rebuild from reporting
    // again.
    if (m_store->submitted() && !m_reportedSubmitted) {
        m_reportedSubmitted = true;
        if (m_onSubmitted)
            m_onSubmitted();
    }
}

void FormScreen::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // A failed load is not repeated by hiding and showing the screen; that is left to "Try again".
    if (!m_store->hasForm() && !m_store->loadError())
        m_store->load();
}

} // namespace fernway::forms

#include "moc_FormScreen.cpp"
