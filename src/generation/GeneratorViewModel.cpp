/*
 * Keeps the editor's state and carries a Generate press from its checks to a queued request. The
 * plain setters go through `assign`, so listeners hear of a field when its value differs. `start`
 * either stops at a question, goes straight to `enqueueRun`, or takes the detour through
 * `prepareSubject`, whose worker result comes back to the GUI thread and is enqueued at once or
 * held as a preview until `confirmSubjectPreview`. Background tasks are counted in `m_running`
 * from launch until their result arrives, and the destructor cancels the tokens and waits, because
 * tasks may still refer to the object.
 */
#include "generation/GeneratorViewModel.h"

#include "core/AppSettings.h"
#include "core/ImageIOUtils.h"
#include "core/LongWorkPool.h"
#include "core/UserDefaults.h"
#include "generation/CutoutEngine.h"
#include "generation/DraftStore.h"
#include "generation/JobNaming.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace sculptory::generation {

namespace {

// Stands in for a fixed seed text that is blank or that `readSeed` rejects; `m_seedText` starts
// out with the same number.
constexpr std::uint32_t kFallbackSeed = 1234;
// Counts extra views without the main photo, so a full set is 200 pictures.
constexpr int kPhotoScanViews = 199;

// An unsigned 32-bit decimal number with an optional sign; minus only before zero.
std::optional<std::uint32_t> readSeed(const QString& text)
{
    qsizetype at = 0;
    bool negative = false;
    // Takes one sign at most: in "+-5" the second sign reaches the digit loop and is rejected
    // there.
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    // Empty text and a lone sign hold no digits and are no number.
    if (at == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Compares with ASCII digits, since QChar::isDigit would also accept digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
        // Testing after every digit keeps `value` within 32 bits before the next multiplication,
        // so the 64-bit sum cannot overflow however long the text is. "4294967295" passes;
        // "4294967296" fails at its last digit.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // "-0" gives 0, while "-5" gives nothing and so ends up as the fallback seed.
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Spaces and tabs trimmed from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    // The `end > begin` test stops at the first loop's position, so an all-blank text yields an
    // empty result. For two spaces, "42" and a tab, begin is 2 and end is 4, which leaves "42".
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Compares by id alone, and two empty values count as equal. A row with the same id but other
// contents is therefore neither stored nor announced by the setter that uses this.
bool sameRow(const std::optional<storage::ModelManifest>& a, const std::optional<storage::ModelManifest>& b)
{
    return a.has_value() == b.has_value() && (!a || a->id == b->id);
}

} // namespace

GeneratorViewModel::GeneratorViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(withDefaults(std::move(services)))
{
    // Later code uses these four without testing them. Q_ASSERT checks in debug builds only, so
    // callers must supply them in every build.
    Q_ASSERT(m_services.defaults && m_services.settings && m_services.cutoutEngine && m_services.enqueue);
}

GeneratorViewModel::~GeneratorViewModel()
{
    // Cancelling comes before waiting, so that work which watches a token can end early instead of
    // holding up the destructor.
    m_shutdown.cancel();
    m_batchCancel.cancel();
    m_videoCancel.cancel();
    // `inBackground` makes each watcher a direct child of this object, which is how the running
    // tasks are found here.
    for (QFutureWatcherBase* watcher : findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly)) {
        // Disconnecting first keeps a continuation from running on an object being torn down. The
        // wait is still needed, because the work itself may use `this` on its thread.
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}

void GeneratorViewModel::inBackground(std::function<std::function<void()>()> work)
{
    using Continuation = std::function<void()>;
    auto* watcher = new QFutureWatcher<Continuation>(this);
    ++m_running;
    // Connected before `setFuture`, so that a task which finishes at once is not missed. Having
    // `this` as context runs the lambda on the object's own thread.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const Continuation continuation = watcher->result();
        // Deletion is deferred because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        // Lowered before the continuation runs; if that starts further work, the count rises again
        // within the same event, and `waitForBackgroundWork` keeps waiting.
        --m_running;
        if (continuation)
            continuation();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), std::move(work)));
}

void GeneratorViewModel::waitForBackgroundWork()
{
    // Gives up after two minutes, so a return does not prove that the work has ended.
    QDeadlineTimer deadline(120000);
    // Events must be processed here: the finished signal arrives through this thread's event loop,
    // and a plain sleep would leave `m_running` unchanged.
    while (m_running > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

core::Result<QImage> GeneratorViewModel::cutoutOnWorker(const SharedImage& image,
                                                        const storage::CancelToken& cancel) const
{
    // Runs the engine on the calling thread and dereferences `image`, which must not be null.
    return m_services.cutoutEngine->cutout(*image, cancel);
}

// --- Simple fields ---------------------------------------------------------------------------

void GeneratorViewModel::setPreset(core::GenerationPreset preset) { assign(m_preset, preset, Field::preset); }
void GeneratorViewModel::setOutputMode(core::OutputMode mode) { assign(m_outputMode, mode, Field::outputMode); }
void GeneratorViewModel::setUseFixedSeed(bool on) { assign(m_useFixedSeed, on, Field::useFixedSeed); }
void GeneratorViewModel::setSeedText(const QString& text) { assign(m_seedText, text, Field::seedText); }
void GeneratorViewModel::setPendingName(const std::optional<QString>& name) { assign(m_pendingName, name, Field::pendingName); }
void GeneratorViewModel::setCurrentDraftID(const std::optional<QString>& id) { assign(m_currentDraftID, id, Field::currentDraftID); }
void GeneratorViewModel::setShowComposer(bool show) { assign(m_showComposer, show, Field::showComposer); }
void GeneratorViewModel::setPresentedError(const std::optional<core::AppError>& error) { assign(m_presentedError, error, Field::presentedError); }
void GeneratorViewModel::setImportError(const std::optional<core::AppError>& error) { assign(m_importError, error, Field::importError); }
// Questions are compared by their fresh id, so asking again with the same numbers is still
// announced.
void GeneratorViewModel::setMemoryConfirmation(const std::optional<MemoryConfirmation>& question) { assign(m_memoryConfirmation, question, Field::memoryConfirmation); }
// Compared by text: the same question set again while still pending emits nothing, so it has to be
// cleared once answered.
void GeneratorViewModel::setThinPhotoSetConfirmation(const std::optional<QString>& question) { assign(m_thinPhotoSetConfirmation, question, Field::thinPhotoSetConfirmation); }
void GeneratorViewModel::setUnusedViewsConfirmation(const std::optional<QString>& question) { assign(m_unusedViewsConfirmation, question, Field::unusedViewsConfirmation); }
void GeneratorViewModel::setSubjectPreview(const std::optional<SubjectPreview>& preview) { assign(m_subjectPreview, preview, Field::subjectPreview); }
void GeneratorViewModel::setMultiPickRequest(const std::optional<QStringList>& paths) { assign(m_multiPickRequest, paths, Field::multiPickRequest); }
void GeneratorViewModel::setAutoCutoutPending(bool pending) { assign(m_autoCutoutPending, pending, Field::autoCutoutPending); }
void GeneratorViewModel::setCutRemainingOffer(const std::optional<int>& offer) { assign(m_cutRemainingOffer, offer, Field::cutRemainingOffer); }
void GeneratorViewModel::setPrepared(SharedImage image) { assign(m_preparedImage, std::move(image), Field::preparedImage); }
// Compares pointers, so changes made inside the same edit object are not announced here.
void GeneratorViewModel::setCutoutReview(std::shared_ptr<CutoutEdit> edit) { assign(m_cutoutReview, std::move(edit), Field::cutoutReview); }
void GeneratorViewModel::setCutoutEditMode(std::optional<CutoutEditMode> mode) { assign(m_cutoutEditMode, mode, Field::cutoutEditMode); }

void GeneratorViewModel::setLicenseAgreementRequest(const std::optional<storage::ModelManifest>& row)
{
    assign(m_licenseAgreementRequest, row, Field::licenseAgreementRequest, sameRow);
}

void GeneratorViewModel::setInspectedViewID(const std::optional<QUuid>& id)
{
    assign(m_inspectedViewID, id, Field::inspectedViewID);
}

void GeneratorViewModel::setOriginal(const std::optional<QString>& path, SharedImage image)
{
    // The path is announced before the image is stored; a listener on `originalPath` can still see
    // the previous image.
    assign(m_originalPath, path, Field::originalPath);
    assign(m_originalImage, std::move(image), Field::originalImage);
}

void GeneratorViewModel::setExtraViews(QList<ExtraView> views)
{
    // Stored and announced before the inspector check, so a listener may briefly see an inspected
    // id that is no longer in the list.
    assign(m_extraViews, std::move(views), Field::extraViews);
    // The inspector shows a view only while it exists.
    if (m_inspectedViewID) {
        const bool present = std::any_of(m_extraViews.begin(), m_extraViews.end(),
                                         [&](const ExtraView& view) { return view.id == *m_inspectedViewID; });
        if (!present)
            setInspectedViewID(std::nullopt);
    }
}

void GeneratorViewModel::bumpEditStamp()
{
    // An increment is a change by itself, so it is announced without the comparison in `assign`.
    ++m_editStamp;
    emit changed(Field::editStamp);
}

void GeneratorViewModel::markSaved()
{
    // Remembers which stamp was saved and emits nothing. Saved at 7, the next edit makes the stamp
    // 8, and the inputs count as unsaved again.
    m_savedEditStamp = m_editStamp;
}

bool GeneratorViewModel::needsAutosave() const
{
    // A photo without a draft needs saving even when nothing was edited; with a draft, the stamps
    // decide. Inputs already handed over do not count.
    return m_originalImage && !m_sentToGenerate && (!m_currentDraftID || m_editStamp != m_savedEditStamp);
}

DraftInputs GeneratorViewModel::draftInputs() const
{
    DraftInputs inputs;
    inputs.name = imageName();
    inputs.primary = m_originalImage;
    inputs.prepared = m_preparedImage;
    for (const ExtraView& view : m_extraViews)
        inputs.views.append({view.image, view.prepared});
    inputs.presetRaw = core::toRaw(m_preset);
    inputs.useFixedSeed = m_useFixedSeed;
    inputs.seedText = m_seedText;
    return inputs;
}

void GeneratorViewModel::runAutosaveHook()
{
    if (m_autosaveBeforeReplacing)
        m_autosaveBeforeReplacing();
}

// --- Seed, name and view limit ----------------------------------------------------------------

core::SeedMode GeneratorViewModel::seedMode(bool useFixedSeed, const QString& seedText)
{
    if (!useFixedSeed)
        return core::SeedMode::random();
    const QString trimmed = trimmedSpacesAndTabs(seedText);
    if (trimmed.isEmpty())
        return core::SeedMode::fixed(kFallbackSeed);
    // "42" gives 42; "abc", "-5" and "4294967296" all give the fallback.
    return core::SeedMode::fixed(readSeed(trimmed).value_or(kFallbackSeed));
}

core::SeedMode GeneratorViewModel::seedMode() const
{
    return seedMode(m_useFixedSeed, m_seedText);
}

QString GeneratorViewModel::imageName() const
{
    if (m_pendingName)
        return *m_pendingName;
    if (m_originalPath) {
        // Drops just the last suffix: "chair.front.jpg" gives "chair.front". A name such as ".jpg"
        // gives an empty stem and falls through to "Untitled".
        const QString stem = QFileInfo(*m_originalPath).completeBaseName();
        if (!stem.isEmpty()) {
            const std::optional<storage::ModelManifest> row = selectedGenerator();
            const bool scan = row && row->engineKind == core::EngineKind::objectCapture;
            return JobNaming::humanizedName(stem, scan ? QStringLiteral("Scan") : QStringLiteral("Model"));
        }
    }
    return QStringLiteral("Untitled");
}

int GeneratorViewModel::maximumExtraViews() const
{
    // A setting that was never stored counts as on.
    const std::optional<bool> autoEngine = m_services.defaults->boolValue(QStringLiteral("autoEngine"));
    if ((!autoEngine || *autoEngine) && m_services.photoScanSupported())
        return kPhotoScanViews;
    // Falls back from the stored id to the catalogue's first engine, then to a fixed id.
    QString id = m_services.defaults->stringValue(QStringLiteral("selectedGeneratorID"))
                     .value_or(m_services.firstGeneratorID().value_or(QStringLiteral("microsoft-trellis2-4b")));
    const std::optional<storage::ModelManifest> row = m_services.generator(id);
    if (!row)
        return 3;
    switch (row->engineKind) {
    case core::EngineKind::trellis2MLX:
    case core::EngineKind::hunyuan3D:
        return 3;
    case core::EngineKind::objectCapture:
        return kPhotoScanViews;
    default:
        return 0;
    }
}

// --- The Generate action ------------------------------------------------------------------------

std::optional<storage::ModelManifest> GeneratorViewModel::selectedGenerator() const
{
    return m_services.generator(m_services.settings->selectedGeneratorID());
}

std::optional<EngineChoice> GeneratorViewModel::engineChoice(const std::optional<storage::ModelManifest>& row) const
{
    if (!row)
        return std::nullopt;
    EngineChoice choice;
    choice.generatorID = row->id;
    choice.engineKind = row->engineKind;
    const int memoryGB = m_services.physicalMemoryGB();
    // The permitted values and the default are both worked out for the same memory size, so they
    // fit this computer.
    for (const storage::ModelOption& option : row->options) {
        QStringList permitted;
        for (const storage::ModelOption::Choice& offered : option.choicesForMemoryGB(memoryGB))
            permitted.append(offered.value);
        choice.options.insert(option.id, m_services.settings->optionValue(row->id, option.id, permitted,
                                                                          option.effectiveDefault(memoryGB)));
    }
    return choice;
}

QList<SharedImage> GeneratorViewModel::viewsForRun() const
{
    QList<SharedImage> views;
    // A view's cutout takes precedence over its photo, and the order of the views is kept.
    for (const ExtraView& view : m_extraViews)
        views.append(view.prepared ? view.prepared : view.image);
    return views;
}

void GeneratorViewModel::start(bool bypassMemoryCheck, bool bypassPhotoCountCheck, bool bypassUnusedViewsCheck)
{
    // Ignores a second press while a subject is being prepared; the path and image are
    // dereferenced further down.
    if (m_isPreparingSubject || !m_originalPath || !m_originalImage)
        return;
    const std::optional<storage::ModelManifest> row = selectedGenerator();
    // With an unknown engine id the checks are skipped, and the request later carries no engine
    // choice.
    if (row) {
        // Has no bypass flag: the agreement must be in the settings before `start` is called
        // again.
        if (!row->licenseNote.isEmpty() && !m_services.settings->agreedModelLicenses().contains(row->id)) {
            setLicenseAgreementRequest(row);
            return;
        }
        if (!bypassUnusedViewsCheck) {
            if (auto question = JobNaming::unusedViewsWarning(row->engineKind, row->name, int(m_extraViews.size()))) {
                setUnusedViewsConfirmation(question);
                return;
            }
        }
        if (!bypassPhotoCountCheck) {
            // Adds the main photo to the count: 4 extra views are 5 photos.
            if (auto question = JobNaming::thinPhotoSetWarning(int(m_extraViews.size()) + 1, row->engineKind)) {
                setThinPhotoSetConfirmation(question);
                return;
            }
        }
        if (!bypassMemoryCheck) {
            const int need = m_services.neededRuntimeGB(*row);
            // Truncated to whole GB: 15.9 free counts as 15, so a need of 16 asks and a need of 15
            // passes.
            const int available = static_cast<int>(std::trunc(m_services.availableMemoryGB()));
            if (need > available) {
                MemoryConfirmation question;
                question.generatorName = row->name;
                question.need = need;
                question.available = available;
                question.total = m_services.physicalMemoryGB();
                setMemoryConfirmation(question);
                return;
            }
        }
    }
    // Placed after the questions, so an unanswered one leaves the edit open, and before the images
    // are read, so a prepared image it changes reaches the run.
    finishCutoutEditing();
    setCutRemainingOffer(std::nullopt);
    if (row && row->engineKind == core::EngineKind::objectCapture) {
        enqueueRun(*m_originalPath, m_originalImage, m_preparedImage, viewsForRun());
        return;
    }
    prepareSubject(m_preparedImage ? m_preparedImage : m_originalImage, viewsForRun(), *m_originalPath,
                   m_originalImage);
}

void GeneratorViewModel::prepareSubject(SharedImage image, QList<SharedImage> views, QString path, SharedImage source)
{
    // Blocks `start` until the continuation below resets it on the GUI thread.
    assign(m_isPreparingSubject, true, Field::isPreparingSubject);
    const std::shared_ptr<const CutoutEngine> engine = m_services.cutoutEngine;
    const storage::CancelToken cancel = m_shutdown;
    inBackground([=, this]() -> std::function<void()> {
        // An image with transparency is cut out already; a cutout that fails or removes
        // nothing leaves the image as it is.
        const auto transparentSubject = [&](const SharedImage& input) {
            if (!core::ImageIOUtils::isEffectivelyOpaque(*input))
                return input;
            core::Result<QImage> cut = engine->cutout(*input, cancel);
            if (!cut.ok() || core::ImageIOUtils::isEffectivelyOpaque(*cut))
                return input;
            return makeSharedImage(std::move(cut).value());
        };
        const bool wasOpaque = core::ImageIOUtils::isEffectivelyOpaque(*image);
        const SharedImage subject = transparentSubject(image);
        QList<SharedImage> preparedViews;
        for (const SharedImage& view : views)
            preparedViews.append(transparentSubject(view));
        // True when this step itself made the main photo transparent. A photo that already had
        // transparency skips the preview, and cutouts of the extra views do not trigger it.
        const bool foundSubject = wasOpaque && !core::ImageIOUtils::isEffectivelyOpaque(*subject);
        return [=, this] {
            assign(m_isPreparingSubject, false, Field::isPreparingSubject);
            if (foundSubject) {
                SubjectPreview preview;
                preview.subject = subject;
                preview.path = path;
                preview.source = source;
                preview.prepared = subject;
                preview.views = preparedViews;
                setSubjectPreview(preview);
                return;
            }
            enqueueRun(path, source, subject, preparedViews);
        };
    });
}

void GeneratorViewModel::confirmSubjectPreview()
{
    if (!m_subjectPreview)
        return;
    // Copied because clearing the member destroys the held preview. Clearing before the hand-over
    // also makes a repeated confirmation do nothing.
    const SubjectPreview preview = *m_subjectPreview;
    setSubjectPreview(std::nullopt);
    enqueueRun(preview.path, preview.source, preview.prepared, preview.views);
}

void GeneratorViewModel::enqueueRun(const QString& path, SharedImage source, SharedImage prepared,
                                    QList<SharedImage> views)
{
    QueuedRequest request;
    // Name, preset, seed, output mode and engine are read at hand-over, whereas the images and
    // path were fixed when the run was started.
    request.name = imageName();
    request.sourceImagePath = path;
    request.sourceImage = std::move(source);
    request.preparedImage = std::move(prepared);
    request.extraViews = std::move(views);
    request.preset = m_preset;
    request.seedMode = seedMode();
    request.outputMode = m_outputMode;
    // The engine the checks above were made for goes with the request, so a request that
    // waits in the queue runs on it even when the user picks another engine meanwhile.
    request.engine = engineChoice(selectedGenerator());

    // Asked before `enqueue`, which may itself start a run and so change the answer.
    const bool joinsQueue = m_services.isGenerating();
    const core::Status handedOver = m_services.enqueue(std::move(request));
    if (!handedOver) {
        // A refused request leaves the inputs, the draft and the waiting imports as they are, so
        // the user can try again.
        setPresentedError(handedOver.error());
        return;
    }
    // Set before `clear` runs the autosave hook, so `needsAutosave` is false for inputs that were
    // just handed over.
    assign(m_sentToGenerate, true, Field::sentToGenerate);
    if (m_currentDraftID) {
        if (m_services.deleteDraft)
            m_services.deleteDraft(*m_currentDraftID);
        setCurrentDraftID(std::nullopt);
    }
    // Behind a running job the composer is emptied for the next input; otherwise it is just hidden
    // and its inputs stay.
    if (joinsQueue)
        clear(false);
    else
        setShowComposer(false);
    advancePendingImports();
}

void GeneratorViewModel::clear(bool discarding)
{
    // Must come first, while the inputs to be saved are still in place.
    if (!discarding)
        runAutosaveHook();
    resetAutomaticCutout();
    setOriginal(std::nullopt, nullptr);
    setPrepared(nullptr);
    setCutoutReview(nullptr);
    setPendingName(std::nullopt);
    setCurrentDraftID(std::nullopt);
    setExtraViews({});
    setShowComposer(false);
    const std::optional<QString> seedDefault = m_services.defaults->stringValue(QStringLiteral("seedDefault"));
    // Any other value, or none stored, turns the fixed seed off; the seed text itself is kept
    // either way.
    if (seedDefault != QStringLiteral("keepLast"))
        setUseFixedSeed(false);
    // Comes last, so edits counted up to here do not show as unsaved afterwards.
    markSaved();
}

} // namespace sculptory::generation

#include "moc_GeneratorViewModel.cpp"
