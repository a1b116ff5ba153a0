// Cutout operations of the generator view model: the automatic and smart cutouts of the main
// photo, hand edits, the cutouts of extra views and the batch over everything still uncut.
// Engine runs happen on worker threads; a result is applied only to the image it was made
// from, so one that arrives after that image was replaced, turned or removed is dropped.

#include "generation/GeneratorViewModel.h"

#include "generation/CutoutEngine.h"

namespace sculptory::generation {

// Puts the automatic cutout of the main photo back to its starting state, along with the edit mode
// and the sent and suspended flags. The cutout and its source are cleared together because
// runAutoCutout and beginCutoutEditing trust them as a pair. A caller that wants the pending or
// suspended flag raised must do so after this call. m_isCuttingOut is left alone: a run still in
// progress lowers it itself.
void GeneratorViewModel::resetAutomaticCutout()
{
    assign(m_sentToGenerate, false, Field::sentToGenerate);
    assign(m_autoEngineSuspended, false, Field::autoEngineSuspended);
    setAutoCutoutPending(false);
    m_automaticCutoutSource = nullptr;
    assign(m_automaticCutout, SharedImage(), Field::automaticCutout);
    assign(m_autoCutoutError, std::optional<QString>(), Field::autoCutoutError);
    setCutoutEditMode(std::nullopt);
}

// Gives null when the original or the cutout is missing, so callers can pass the outcome straight
// on as "no edit". A missing current image is allowed and reaches the factory as a null pointer.
std::shared_ptr<CutoutEdit> GeneratorViewModel::makeEdit(const SharedImage& original, const SharedImage& cutout,
                                                         const SharedImage& current) const
{
    if (!original || !cutout)
        return nullptr;
    return m_services.makeCutoutEdit(*original, *cutout, current ? current.get() : nullptr);
}

void GeneratorViewModel::runAutoCutout()
{
    // The request is used up before the guards, so a call that returns early does not leave it
    // pending.
    setAutoCutoutPending(false);
    if (!m_originalImage || m_isCuttingOut)
        return;
    // The cutout already made from this very image is put back without an engine run, for example
    // after discardCutout. The test compares image handles, not pixels.
    if (m_automaticCutout && m_automaticCutoutSource == m_originalImage) {
        setPrepared(m_automaticCutout);
        return;
    }
    assign(m_isCuttingOut, true, Field::isCuttingOut);
    assign(m_autoCutoutError, std::optional<QString>(), Field::autoCutoutError);
    // The handle is held through the whole run. m_originalImage may change meanwhile, and
    // comparing it with this one tells whether the result still has a home.
    const SharedImage source = m_originalImage;
    inBackground([this, source]() -> std::function<void()> {
        // The result sits behind a shared pointer because std::function needs a copyable callable,
        // and because the value can then be moved out inside a lambda whose captures are const.
        auto cut = std::make_shared<core::Result<QImage>>(cutoutOnWorker(source, m_shutdown));
        return [this, source, cut] {
            if (m_originalImage == source) {
                if (cut->ok()) {
                    const SharedImage result = makeSharedImage(std::move(*cut).value());
                    setPrepared(result);
                    m_automaticCutoutSource = source;
                    assign(m_automaticCutout, result, Field::automaticCutout);
                } else {
                    assign(m_autoCutoutError, std::optional<QString>(cut->error().explanation()),
                           Field::autoCutoutError);
                }
            }
            // Lowered even when the result is dropped or failed. Left raised, it would make later
            // main, smart and batch cutouts return at their guards.
            assign(m_isCuttingOut, false, Field::isCuttingOut);
        };
    });
}

// Cuts the prepared image if there is one, otherwise the photo, so a second run works on the
// outcome of the first. A failure is presented as an error instead of being kept in
// m_autoCutoutError, and a success opens a review of the result against its input.
void GeneratorViewModel::runSmartCutout()
{
    const SharedImage input = m_preparedImage ? m_preparedImage : m_originalImage;
    if (!input || m_isCuttingOut)
        return;
    assign(m_isCuttingOut, true, Field::isCuttingOut);
    // Kept apart from the input, which may be the prepared image and so could not show whether the
    // main photo was replaced.
    const SharedImage photo = m_originalImage;
    inBackground([this, input, photo]() -> std::function<void()> {
        auto cut = std::make_shared<core::Result<QImage>>(cutoutOnWorker(input, m_shutdown));
        return [this, input, photo, cut] {
            // Comes before the early returns below, so a dropped or failed result also frees the
            // engine for the next run.
            assign(m_isCuttingOut, false, Field::isCuttingOut);
            // A cutout of a photo that was replaced meanwhile does not belong to the new one.
            if (m_originalImage != photo)
                return;
            if (!cut->ok()) {
                setPresentedError(cut->error());
                return;
            }
            const SharedImage result = makeSharedImage(std::move(*cut).value());
            setPrepared(result);
            bumpEditStamp();
            // Only a cutout made straight from the photo is stored as the automatic one. One made
            // from a prepared image has a different source and could not be reused for the photo.
            if (m_originalImage == input) {
                m_automaticCutoutSource = input;
                assign(m_automaticCutout, result, Field::automaticCutout);
            }
            setCutoutReview(makeEdit(input, result, nullptr));
        };
    });
}

// Opens the stored automatic cutout for hand edits when it belongs to the present photo, and
// otherwise has runSmartCutout make one and open the review. The prepared image goes in as the
// current state, so earlier edits are carried into the new session.
void GeneratorViewModel::beginCutoutEditing(CutoutEditMode mode)
{
    if (m_isCuttingOut)
        return;
    if (m_automaticCutoutSource && m_automaticCutout && m_originalImage && m_originalImage == m_automaticCutoutSource) {
        const SharedImage current = m_preparedImage ? m_preparedImage : m_automaticCutout;
        // The stored cutout is edited only if the current image matches its source in size. A
        // current image of 1000 by 750 against a source of 2000 by 1500 falls through to a fresh
        // engine run.
        if (current->size() == m_automaticCutoutSource->size()) {
            if (std::shared_ptr<CutoutEdit> edit = makeEdit(m_automaticCutoutSource, m_automaticCutout, current)) {
                edit->setViewMode(mode == CutoutEditMode::fix ? CutoutEdit::ViewMode::cutout
                                                              : CutoutEdit::ViewMode::overlay);
                setCutoutReview(edit);
                setCutoutEditMode(mode);
                return;
            }
        }
    }
    setCutoutEditMode(mode);
    runSmartCutout();
}

// Makes the preview of the open review the prepared image and closes the editor. With no review
// open it just closes, without an edit stamp or an offer.
void GeneratorViewModel::finishCutoutEditing()
{
    // Remembered here because the review is cleared before the offer is decided.
    const bool applied = m_cutoutReview != nullptr;
    if (applied) {
        setPrepared(m_cutoutReview->preview());
        bumpEditStamp();
    }
    setCutoutReview(nullptr);
    setCutoutEditMode(std::nullopt);
    if (applied) {
        const int uncut = int(std::count_if(m_extraViews.begin(), m_extraViews.end(),
                                            [](const ExtraView& view) { return !view.prepared; }));
        // With three extra views of which one is cut, two remain and the offer is made for 2. A
        // single uncut view brings no offer.
        if (uncut >= 2)
            setCutRemainingOffer(uncut);
    }
}

// Closes the review without touching the prepared image, so a result that runSmartCutout has
// already put there stays in use.
void GeneratorViewModel::cancelCutoutEditing()
{
    setCutoutReview(nullptr);
    setCutoutEditMode(std::nullopt);
}

// Goes back to the uncut photo. The automatic cutout and its source are kept, which lets
// runAutoCutout restore them later without the engine.
void GeneratorViewModel::discardCutout()
{
    setCutoutReview(nullptr);
    setCutoutEditMode(std::nullopt);
    setPrepared(nullptr);
}

void GeneratorViewModel::beginViewCutout(const QUuid& id)
{
    const auto found = std::find_if(m_extraViews.begin(), m_extraViews.end(),
                                    [&](const ExtraView& view) { return view.id == id; });
    if (found == m_extraViews.end())
        return;
    // A copy, because the list may be replaced while the worker runs and the iterator would then
    // no longer be valid.
    const ExtraView view = *found;
    assign(m_editingViewID, std::optional<QUuid>(id), Field::editingViewID);
    // The old session goes before the new one is ready. Otherwise finishViewCutout could store the
    // previous view's edit under the new id.
    assign(m_viewCutoutSession, std::shared_ptr<CutoutEdit>(), Field::viewCutoutSession);
    assign(m_isCuttingOutView, true, Field::isCuttingOutView);
    // A view that already has a cutout opens at once; the engine is needed only for an uncut one.
    if (view.prepared) {
        assign(m_viewCutoutSession, makeEdit(view.image, view.prepared, nullptr), Field::viewCutoutSession);
        assign(m_isCuttingOutView, false, Field::isCuttingOutView);
        return;
    }
    inBackground([this, view]() -> std::function<void()> {
        auto cut = std::make_shared<core::Result<QImage>>(cutoutOnWorker(view.image, m_shutdown));
        return [this, view, cut] {
            // Another view's edit may have begun meanwhile; this result is not for it.
            if (m_editingViewID == view.id) {
                if (cut->ok()) {
                    assign(m_viewCutoutSession, makeEdit(view.image, makeSharedImage(std::move(*cut).value()), nullptr),
                           Field::viewCutoutSession);
                } else {
                    setPresentedError(cut->error());
                    assign(m_editingViewID, std::optional<QUuid>(), Field::editingViewID);
                }
            }
            assign(m_isCuttingOutView, false, Field::isCuttingOutView);
        };
    });
}

// Stores the session's preview in its view and ends the edit. If the engine is still running there
// is no session yet, so nothing is stored, and clearing the id makes the late result fall away. A
// view removed meanwhile matches nothing.
void GeneratorViewModel::finishViewCutout()
{
    if (m_editingViewID && m_viewCutoutSession) {
        QList<ExtraView> views = m_extraViews;
        for (ExtraView& view : views)
            if (view.id == *m_editingViewID)
                view.prepared = m_viewCutoutSession->preview();
        setExtraViews(views);
    }
    assign(m_viewCutoutSession, std::shared_ptr<CutoutEdit>(), Field::viewCutoutSession);
    assign(m_editingViewID, std::optional<QUuid>(), Field::editingViewID);
}

// The worker is not stopped; with the id cleared, its result no longer matches and is dropped on
// arrival.
void GeneratorViewModel::cancelViewCutout()
{
    assign(m_viewCutoutSession, std::shared_ptr<CutoutEdit>(), Field::viewCutoutSession);
    assign(m_editingViewID, std::optional<QUuid>(), Field::editingViewID);
}

void GeneratorViewModel::resetViewCutout(const QUuid& id)
{
    QList<ExtraView> views = m_extraViews;
    for (ExtraView& view : views)
        if (view.id == id)
            view.prepared = nullptr;
    setExtraViews(views);
}

// Collects what is still uncut and starts the chain of steps. The queue holds ids, not views, so
// each step looks at the list as it is by then. It does not start beside a main cutout or another
// batch.
void GeneratorViewModel::runBatchCutout()
{
    if (m_isCuttingOut || m_batchCutoutProgress)
        return;
    QList<QUuid> views;
    for (const ExtraView& view : m_extraViews)
        if (!view.prepared)
            views.append(view.id);
    const bool mainTakesPart = !m_preparedImage && m_originalImage;
    // An uncut main photo and three extra views, one of them already cut, give 2 + 1 = 3.
    const int total = int(views.size()) + (mainTakesPart ? 1 : 0);
    if (total == 0)
        return;
    // Each batch needs a fresh token: the one from a cancelled batch would end the new one at its
    // first step.
    m_batchCancel = storage::CancelToken();
    assign(m_batchCutoutProgress, std::optional<BatchProgress>(BatchProgress{0, total}), Field::batchCutoutProgress);
    runBatchStep(m_batchCancel, views, mainTakesPart, 0, total);
}

// Only marks the token. The progress stays until the running step comes back, sees the mark and
// clears it.
void GeneratorViewModel::cancelBatchCutout()
{
    m_batchCancel.cancel();
}

// One link of the chain: picks the next image, cuts it on a worker, applies the result and calls
// itself with one more done. The chain ends, and the progress is cleared, when the batch is
// cancelled or no image is left.
void GeneratorViewModel::runBatchStep(storage::CancelToken batch, QList<QUuid> views, bool mainTakesPart, int done,
                                      int total)
{
    const auto finish = [this] {
        assign(m_batchCutoutProgress, std::optional<BatchProgress>(), Field::batchCutoutProgress);
    };
    if (batch.isCancelled())
        return finish();

    // One image at a time: the main photo first, then each view still there.
    SharedImage image;
    std::optional<QUuid> viewID;
    if (mainTakesPart) {
        image = m_originalImage;
        mainTakesPart = false;
    }
    // Ids whose view has been removed are passed over. viewID stays empty for the main photo,
    // which is how the completion tells the two cases apart.
    while (!image && !views.isEmpty()) {
        const QUuid id = views.takeFirst();
        for (const ExtraView& view : m_extraViews)
            if (view.id == id) {
                image = view.image;
                viewID = id;
            }
    }
    if (!image)
        return finish();

    inBackground([this, batch, views, done, total, image, viewID]() -> std::function<void()> {
        auto cut = std::make_shared<core::Result<QImage>>(cutoutOnWorker(image, batch));
        return [this, batch, views, done, total, image, viewID, cut] {
            if (batch.isCancelled()) {
                assign(m_batchCutoutProgress, std::optional<BatchProgress>(), Field::batchCutoutProgress);
                return;
            }
            if (cut->ok()) {
                const SharedImage result = makeSharedImage(std::move(*cut).value());
                // The result goes in only where the same image is still in place; if the main
                // photo was replaced, neither branch runs.
                if (!viewID && m_originalImage == image) {
                    setPrepared(result);
                    bumpEditStamp();
                } else if (viewID) {
                    QList<ExtraView> updated = m_extraViews;
                    bool applied = false;
                    for (ExtraView& view : updated)
                        if (view.id == *viewID && view.image == image) {
                            view.prepared = result;
                            applied = true;
                        }
                    if (applied) {
                        setExtraViews(updated);
                        bumpEditStamp();
                    }
                }
            }
            // Failed and dropped cutouts count as done too, so one bad image does not stop the
            // batch.
            assign(m_batchCutoutProgress, std::optional<BatchProgress>(BatchProgress{done + 1, total}),
                   Field::batchCutoutProgress);
            runBatchStep(batch, views, false, done + 1, total);
        };
    });
}

} // namespace sculptory::generation
