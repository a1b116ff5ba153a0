#pragma once

#include "core/AppError.h"
#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"
#include "core/OutputMode.h"
#include "core/Result.h"
#include "generation/CutoutEdit.h"
#include "generation/DraftRecord.h"
#include "generation/ExtraView.h"
#include "generation/QueuedRequest.h"
#include "generation/VideoFrameExtractor.h"
#include "storage/CancelToken.h"
#include "storage/ModelManifest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace sculptory::core {
class AppSettings;
class UserDefaults;
}
namespace sculptory::storage {
class ExternalWorkspaceManager;
}

namespace sculptory::generation {

class CutoutEngine;
class DraftStore;
struct DraftInputs;
class GenerationCoordinator;

// Pending question: run although the engine needs more memory than is free now.
struct MemoryConfirmation {
    QUuid id = QUuid::createUuid();
    QString generatorName;
    int need = 0;      // GB the engine needs
    int available = 0; // GB free now, truncated
    int total = 0;     // this computer's physical memory in GB

    friend bool operator==(const MemoryConfirmation& a, const MemoryConfirmation& b) { return a.id == b.id; }
};

// The state behind the editor: the inputs of the next generation (the main photo and its
// cut-out, the extra views, preset, output mode and seed), the questions to put to the user
// before a run, the error to show, and whether the inputs must be saved as a draft first.
// Its Generate action (`start`) checks the inputs in a fixed order, cuts the subject out
// when it needs to and hands a `QueuedRequest` to the coordinator. It also takes in photos
// and videos, keeps the extra views, and runs the cutouts of the main photo and the views.
//
// Lives on the GUI thread. Decoding videos and cutting out run on worker threads and can be
// stopped; their results come back to the GUI thread, and a result whose photo was
// replaced meanwhile is dropped. `changed(field)` fires only on a real change.
class GeneratorViewModel : public QObject {
    Q_OBJECT

public:
    // What the view model works with. The application fills it with `Services::wiredTo`;
    // tests supply their own. Functions left empty take the defaults named beside them.
    struct Services {
        core::UserDefaults* defaults = nullptr; // required: "autoEngine", "selectedGeneratorID", "seedDefault"
        core::AppSettings* settings = nullptr;  // required: the selected engine, agreed licences, options
        std::shared_ptr<const CutoutEngine> cutoutEngine; // required
        storage::ExternalWorkspaceManager* workspace = nullptr; // may be null: no workspace
        // The draft folder of an id (DraftStore::folder) and deleting a draft by id.
        std::function<QString(const QString& draftID)> draftFolder;
        std::function<void(const QString& draftID)> deleteDraft;
        // The coordinator: hand over a request, whether a run is going, stop showing a job.
        std::function<core::Status(QueuedRequest)> enqueue;
        std::function<bool()> isGenerating;
        std::function<void()> resetRunView;
        // The catalogue (ModelManifest::generator; the first generator's id).
        std::function<std::optional<storage::ModelManifest>(const QString& id)> generator;
        std::function<std::optional<QString>()> firstGeneratorID;
        // Memory: a run's need (ModelDownloadManager::neededRuntimeGB), free GB now (the
        // kernel's MemAvailable), physical GB (ModelDownloadManager::physicalMemoryGB).
        std::function<int(const storage::ModelManifest&)> neededRuntimeGB;
        std::function<double()> availableMemoryGB;
        std::function<int()> physicalMemoryGB;
        // Whether Photo Scan can run here (COLMAP found on the search path).
        std::function<bool()> photoScanSupported;
        // Opens an edit of a cutout (CutoutEdit::basic).
        CutoutEdit::Factory makeCutoutEdit;
        // The folder the chosen video frames are written to ("Sculptory-video-frames" in the
        // temporary folder).
        QString videoFramesFolder;

        // The application's wiring: the coordinator, the draft store and the catalogue.
        static Services wiredTo(GenerationCoordinator& coordinator, DraftStore& drafts, core::UserDefaults& defaults,
                                core::AppSettings& settings, std::shared_ptr<const CutoutEngine> cutoutEngine,
                                storage::ExternalWorkspaceManager* workspace);
    };

    enum class CutoutEditMode { fix, manual };

    // The automatically cut-out subject, shown for confirmation before the run.
    struct SubjectPreview {
        QUuid id = QUuid::createUuid();
        SharedImage subject;
        QString path;        // the main photo's file
        SharedImage source;  // the main photo as loaded
        SharedImage prepared;
        QList<SharedImage> views;

        friend bool operator==(const SubjectPreview& a, const SubjectPreview& b) { return a.id == b.id; }
    };

    struct BatchProgress {
        int done = 0;
        int total = 0;
        friend bool operator==(const BatchProgress&, const BatchProgress&) = default;
    };

    // One per observable field; `changed` names the field that changed.
    enum class Field {
        originalPath, originalImage, preparedImage, preset, outputMode, useFixedSeed, seedText,
        isCuttingOut, cutoutReview, autoCutoutPending, autoEngineSuspended, sentToGenerate,
        automaticCutout, autoCutoutError, cutoutEditMode, presentedError, licenseAgreementRequest,
        memoryConfirmation, showComposer, pendingName, pendingImports, extraViews, multiPickRequest,
        editingViewID, viewCutoutSession, isCuttingOutView, isExtractingVideo, videoFrames, videoAdvice,
        videoSourceName, lastVideoPath, currentDraftID, editStamp, importError, batchCutoutProgress,
        cutRemainingOffer, thinPhotoSetConfirmation, unusedViewsConfirmation, subjectPreview,
        isPreparingSubject, inspectedViewID,
    };
    Q_ENUM(Field)

    explicit GeneratorViewModel(Services services, QObject* parent = nullptr);
    // Stops the work still running (cutouts, video decoding) and waits for it.
    ~GeneratorViewModel() override;

    // --- Inputs ---------------------------------------------------------------------------
    const std::optional<QString>& originalPath() const { return m_originalPath; }
    const SharedImage& originalImage() const { return m_originalImage; }
    const SharedImage& preparedImage() const { return m_preparedImage; }
    // The crop row's result, or none to use the photo unchanged.
    void setPreparedImage(SharedImage image) { setPrepared(std::move(image)); }
    // The prepared image when there is one, else the main photo.
    SharedImage displayImage() const { return m_preparedImage ? m_preparedImage : m_originalImage; }
    const QList<ExtraView>& extraViews() const { return m_extraViews; }
    core::GenerationPreset preset() const { return m_preset; }
    void setPreset(core::GenerationPreset preset);
    core::OutputMode outputMode() const { return m_outputMode; }
    void setOutputMode(core::OutputMode mode);
    bool useFixedSeed() const { return m_useFixedSeed; }
    void setUseFixedSeed(bool on);
    const QString& seedText() const { return m_seedText; }
    void setSeedText(const QString& text);
    const std::optional<QString>& pendingName() const { return m_pendingName; }
    void setPendingName(const std::optional<QString>& name);

    // The seed of the next run: random unless fixed; a fixed text that is no unsigned 32-bit
    // number gives 1234.
    core::SeedMode seedMode() const;
    static core::SeedMode seedMode(bool useFixedSeed, const QString& seedText);
    // The next job's name: the pending name, else a readable name from the photo's file
    // name, else "Untitled".
    QString imageName() const;
    // How many extra views the engine takes: 199 while the automatic engine choice is on and
    // Photo Scan can run; else by the selected engine (3, 199 for Photo Scan, 0 for
    // one-photo engines; 3 for an unknown id).
    int maximumExtraViews() const;

    // --- Drafts and the autosave ------------------------------------------------------------
    const std::optional<QString>& currentDraftID() const { return m_currentDraftID; }
    void setCurrentDraftID(const std::optional<QString>& id);
    int editStamp() const { return m_editStamp; }
    bool needsAutosave() const;
    void markSaved();
    // Called before the inputs are replaced; the application saves a draft from it when
    // `needsAutosave` is true.
    void setAutosaveBeforeReplacing(std::function<void()> hook) { m_autosaveBeforeReplacing = std::move(hook); }
    // What a draft of the current inputs holds (DraftStore::save).
    DraftInputs draftInputs() const;

    // --- The editor's page --------------------------------------------------------------------
    bool showComposer() const { return m_showComposer; }
    void setShowComposer(bool show);
    bool sentToGenerate() const { return m_sentToGenerate; }
    bool autoEngineSuspended() const { return m_autoEngineSuspended; }
    // The user chose Auto again: the automatic engine choice may change the engine once more.
    void resumeAutoEngine() { assign(m_autoEngineSuspended, false, Field::autoEngineSuspended); }
    // The extra view shown in the editor's inspector; cleared when that view goes away.
    const std::optional<QUuid>& inspectedViewID() const { return m_inspectedViewID; }
    void setInspectedViewID(const std::optional<QUuid>& id);

    // --- Errors and questions (the editor clears each when the user answers) ----------------
    const std::optional<core::AppError>& presentedError() const { return m_presentedError; }
    void setPresentedError(const std::optional<core::AppError>& error);
    const std::optional<core::AppError>& importError() const { return m_importError; }
    void setImportError(const std::optional<core::AppError>& error);
    const std::optional<storage::ModelManifest>& licenseAgreementRequest() const { return m_licenseAgreementRequest; }
    void setLicenseAgreementRequest(const std::optional<storage::ModelManifest>& row);
    const std::optional<MemoryConfirmation>& memoryConfirmation() const { return m_memoryConfirmation; }
    void setMemoryConfirmation(const std::optional<MemoryConfirmation>& question);
    const std::optional<QString>& thinPhotoSetConfirmation() const { return m_thinPhotoSetConfirmation; }
    void setThinPhotoSetConfirmation(const std::optional<QString>& question);
    const std::optional<QString>& unusedViewsConfirmation() const { return m_unusedViewsConfirmation; }
    void setUnusedViewsConfirmation(const std::optional<QString>& question);
    const std::optional<SubjectPreview>& subjectPreview() const { return m_subjectPreview; }
    void setSubjectPreview(const std::optional<SubjectPreview>& preview);
    bool isPreparingSubject() const { return m_isPreparingSubject; }

    // --- The Generate action -------------------------------------------------------------------
    // Checks, in order: the engine's licence terms, extra views the engine will not use, a
    // thin Photo Scan set, the engine's memory need. A failing check sets its question and
    // returns; the editor calls again with the bypass flags of the questions answered. Then
    // Photo Scan runs at once; every other engine first gets its subject cut out of opaque
    // photos, shown for confirmation when the cutout found one.
    void start(bool bypassMemoryCheck = false, bool bypassPhotoCountCheck = false, bool bypassUnusedViewsCheck = false);
    // The user accepted the subject preview: the run is handed over with its images.
    void confirmSubjectPreview();
    // Empties the composer; unless `discarding`, the autosave hook runs first.
    void clear(bool discarding);

    // --- Photo intake and extra views ------------------------------------------------------------
    // Dropped or opened files: one photo loads; several set `multiPickRequest`; a video
    // without photos starts frame extraction; anything else is ignored.
    void ingest(const QStringList& paths);
    const std::optional<QStringList>& multiPickRequest() const { return m_multiPickRequest; }
    void setMultiPickRequest(const std::optional<QStringList>& paths);
    // Photos that become separate runs one after another.
    void importBatch(const QStringList& paths);
    const QStringList& pendingImports() const { return m_pendingImports; }
    void advancePendingImports();
    // Forgets the photos still waiting to load (the user discarded the batch).
    void dropPendingImports();
    // Loads one file as the main photo (after the autosave hook).
    void importImage(const QString& path);
    // Adds views up to `maximumExtraViews`.
    void addViewImages(const QStringList& paths);
    void removeView(const QUuid& id);
    void promoteView(const QUuid& id);
    void rotateImage(bool clockwise);

    // --- Reopening jobs and drafts --------------------------------------------------------------
    // Both return false, leaving the composer as it was and setting `presentedError`, when
    // the job's photo cannot be read again.
    bool loadForRegenerate(const core::GenerationJob& job);
    bool loadForEdit(const core::GenerationJob& job);
    void loadDraft(const DraftRecord& record);

    // --- Cutouts ----------------------------------------------------------------------------------
    bool isCuttingOut() const { return m_isCuttingOut; }
    bool autoCutoutPending() const { return m_autoCutoutPending; }
    void setAutoCutoutPending(bool pending);
    const SharedImage& automaticCutoutSource() const { return m_automaticCutoutSource; }
    const SharedImage& automaticCutout() const { return m_automaticCutout; }
    const std::optional<QString>& autoCutoutError() const { return m_autoCutoutError; }
    const std::optional<CutoutEditMode>& cutoutEditMode() const { return m_cutoutEditMode; }
    const std::shared_ptr<CutoutEdit>& cutoutReview() const { return m_cutoutReview; }
    const std::optional<QUuid>& editingViewID() const { return m_editingViewID; }
    const std::shared_ptr<CutoutEdit>& viewCutoutSession() const { return m_viewCutoutSession; }
    bool isCuttingOutView() const { return m_isCuttingOutView; }
    const std::optional<BatchProgress>& batchCutoutProgress() const { return m_batchCutoutProgress; }
    const std::optional<int>& cutRemainingOffer() const { return m_cutRemainingOffer; }
    void setCutRemainingOffer(const std::optional<int>& offer);

    void runAutoCutout();
    void runSmartCutout();
    void beginCutoutEditing(CutoutEditMode mode);
    void finishCutoutEditing();
    void cancelCutoutEditing();
    void discardCutout();
    void beginViewCutout(const QUuid& id);
    void finishViewCutout();
    // Closes the view's cutout edit without applying it.
    void cancelViewCutout();
    void resetViewCutout(const QUuid& id);
    void runBatchCutout();
    // Stops a batch cutout after the image the engine is working on; what was cut stays.
    void cancelBatchCutout();

    // --- Video frames -------------------------------------------------------------------------------
    bool isExtractingVideo() const { return m_isExtractingVideo; }
    const std::optional<QList<VideoFrameExtractor::Candidate>>& videoFrames() const { return m_videoFrames; }
    const std::optional<QString>& videoAdvice() const { return m_videoAdvice; }
    const std::optional<QString>& videoSourceName() const { return m_videoSourceName; }
    const std::optional<QString>& lastVideoPath() const { return m_lastVideoPath; }
    void beginVideoExtraction(const QString& path);
    // Drops the offered frames and stops a sampling still running.
    void cancelVideoExtraction();
    // The chosen frames (by candidate id) become the main photo and extra views, in time order.
    void applyVideoFrames(const QList<QUuid>& ids);

    // Blocks, handling the GUI thread's events, until no background work of this object runs.
    // For tests and for shutting down.
    void waitForBackgroundWork();

signals:
    void changed(sculptory::generation::GeneratorViewModel::Field field);

private:
    // Stores `value` and announces `field` when it differs from what is held.
    template <typename T, typename Same = std::equal_to<>>
    void assign(T& member, T value, Field field, Same same = {})
    {
        if (same(member, value))
            return;
        member = std::move(value);
        emit changed(field);
    }
    void bumpEditStamp();
    void setExtraViews(QList<ExtraView> views);
    void setOriginal(const std::optional<QString>& path, SharedImage image);
    void setPrepared(SharedImage image);
    void setCutoutReview(std::shared_ptr<CutoutEdit> edit);
    void setCutoutEditMode(std::optional<CutoutEditMode> mode);
    void resetAutomaticCutout();
    void runAutosaveHook();
    static Services withDefaults(Services services);
    std::optional<storage::ModelManifest> selectedGenerator() const;
    std::optional<EngineChoice> engineChoice(const std::optional<storage::ModelManifest>& row) const;
    void prepareSubject(SharedImage image, QList<SharedImage> views, QString path, SharedImage source);
    void enqueueRun(const QString& path, SharedImage source, SharedImage prepared, QList<SharedImage> views);
    QList<SharedImage> viewsForRun() const;
    bool reloadJob(const core::GenerationJob& job);
    core::AppError missingJobInput(const core::GenerationJob& job) const;
    std::shared_ptr<CutoutEdit> makeEdit(const SharedImage& original, const SharedImage& cutout,
                                         const SharedImage& current) const;
    void runBatchStep(storage::CancelToken batch, QList<QUuid> views, bool mainTakesPart, int done, int total);
    core::Result<QImage> cutoutOnWorker(const SharedImage& image, const storage::CancelToken& cancel) const;

    // Runs `work` on a worker thread; what it returns then runs here, on the GUI thread,
    // unless this object is gone by then.
    void inBackground(std::function<std::function<void()>()> work);

    Services m_services;

    std::optional<QString> m_originalPath;
    SharedImage m_originalImage;
    SharedImage m_preparedImage;
    core::GenerationPreset m_preset = core::GenerationPreset::balanced;
    core::OutputMode m_outputMode = core::OutputMode::full;
    bool m_useFixedSeed = false;
    QString m_seedText = QStringLiteral("1234");
    bool m_isCuttingOut = false;
    std::shared_ptr<CutoutEdit> m_cutoutReview;
    bool m_autoCutoutPending = false;
    bool m_autoEngineSuspended = false;
    bool m_sentToGenerate = false;
    std::function<void()> m_autosaveBeforeReplacing;
    SharedImage m_automaticCutoutSource;
    SharedImage m_automaticCutout;
    std::optional<QString> m_autoCutoutError;
    std::optional<CutoutEditMode> m_cutoutEditMode;
    std::optional<core::AppError> m_presentedError;
    std::optional<storage::ModelManifest> m_licenseAgreementRequest;
    std::optional<MemoryConfirmation> m_memoryConfirmation;
    bool m_showComposer = false;
    std::optional<QString> m_pendingName;
    QStringList m_pendingImports;
    QList<ExtraView> m_extraViews;
    std::optional<QStringList> m_multiPickRequest;
    std::optional<QUuid> m_editingViewID;
    std::shared_ptr<CutoutEdit> m_viewCutoutSession;
    bool m_isCuttingOutView = false;
    bool m_isExtractingVideo = false;
    std::optional<QList<VideoFrameExtractor::Candidate>> m_videoFrames;
    std::optional<QString> m_videoAdvice;
    std::optional<QString> m_videoSourceName;
    std::optional<QString> m_lastVideoPath;
    std::optional<QString> m_currentDraftID;
    int m_editStamp = 0;
    int m_savedEditStamp = 0;
    std::optional<core::AppError> m_importError;
    std::optional<BatchProgress> m_batchCutoutProgress;
    std::optional<int> m_cutRemainingOffer;
    std::optional<QString> m_thinPhotoSetConfirmation;
    std::optional<QString> m_unusedViewsConfirmation;
    std::optional<SubjectPreview> m_subjectPreview;
    bool m_isPreparingSubject = false;
    std::optional<QUuid> m_inspectedViewID;

    int m_running = 0; // background tasks not yet returned
    storage::CancelToken m_shutdown;
    storage::CancelToken m_batchCancel;
    storage::CancelToken m_videoCancel;
};

} // namespace sculptory::generation
