// The composer's draft: what the person put together is kept when something else takes its
// place, when another project opens and when the application quits.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"

#include "core/AppError.h"
#include "generation/DraftStore.h"
#include "generation/GeneratorViewModel.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace sculptory::app {

namespace {

core::AppError draftNotSaved(const QString& folder)
{
    return core::AppError(QStringLiteral("Couldn\u2019t save your project as a draft"),
                          QStringLiteral("Its photos could not be written to %1.").arg(folder),
                          QStringLiteral("Make sure this computer\u2019s disk has free space and the folder can be "
                                         "written, then try again. Your project stays open until it is saved."));
}

} // namespace

void AppModel::saveComposerAsDraft()
{
    saveDraft([self = QPointer<AppModel>(this)](const std::optional<core::AppError>& error) {
        if (self && error)
            emit self->draftSaveFailed(*error);
    });
}

std::optional<core::AppError> AppModel::saveComposerAsDraftAndWait()
{
    std::optional<core::AppError> failure;
    saveDraft([&failure](const std::optional<core::AppError>& error) { failure = error; });
    m_drafts->waitForSaves();
    return failure;
}

void AppModel::saveDraft(std::function<void(const std::optional<core::AppError>&)> done)
{
    generation::GeneratorViewModel& composer = *m_generator;
    if (!composer.needsAutosave())
        return;
    // An open cutout edit is part of what the person made.
    if (composer.cutoutReview())
        composer.finishCutoutEditing();
    if (composer.viewCutoutSession())
        composer.finishViewCutout();

    // The composer takes its draft's id at once, so that whatever comes next (another save, a
    // replacement of its input) knows which draft it is; it counts as saved only once the
    // images are written.
    const QString id =
        composer.currentDraftID().value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const int stamp = composer.editStamp();
    const std::pair<QString, int> content{id, stamp};
    if (d->draftInFlight == content)
        return;
    d->draftInFlight = content;
    composer.setCurrentDraftID(id);

    QPointer<AppModel> self(this);
    m_drafts->save(composer.draftInputs(), id,
                   [self, content, done = std::move(done)](std::optional<generation::DraftRecord> record) {
                       if (!self)
                           return;
                       if (self->d->draftInFlight == content)
                           self->d->draftInFlight.reset();
                       generation::GeneratorViewModel& composer = *self->m_generator;
                       const bool stillThisDraft = composer.currentDraftID() == content.first;
                       if (!record) {
                           // A draft that never reached the disk is not the composer's draft.
                           const auto& drafts = self->m_drafts->drafts();
                           const bool onDisk = std::any_of(drafts.begin(), drafts.end(),
                                                           [&](const auto& d) { return d.id == content.first; });
                           if (stillThisDraft && !onDisk)
                               composer.setCurrentDraftID(std::nullopt);
                           done(draftNotSaved(self->m_drafts->folder(content.first)));
                           return;
                       }
                       if (stillThisDraft && composer.editStamp() == content.second)
                           composer.markSaved();
                       done(std::nullopt);
                   });
}

} // namespace sculptory::app
