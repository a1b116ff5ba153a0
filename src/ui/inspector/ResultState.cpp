/*
 * Stores each value and tells the listeners when it changed, mostly through one shared helper.
 * Several fields share a signal, so a listener to lookChanged or overlaysChanged must reread the
 * whole group. Changing the job or clearing the version shown also ends comparing, and these
 * dependent values are reset before the main signal goes out.
 */
#include "ui/inspector/ResultState.h"

#include <QFileInfo>

namespace sculptory::ui {

namespace {

// Compares, stores, then emits, so slots already read the new value through the getters. The
// signal is passed as a member pointer, which is why the owner is cast back to ResultState; T
// needs both == and assignment.
template <typename T, typename Signal>
void assign(QObject* owner, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    (static_cast<ResultState*>(owner)->*signal)();
}

} // namespace

ResultState::ResultState(core::GenerationJob job, QObject* parent)
    : QObject(parent), m_job(std::move(job))
{
}

void ResultState::setJob(const core::GenerationJob& job)
{
    if (m_job == job)
        return;
    // The ids are compared before m_job is overwritten. A changed job with the same id, such as
    // one with new mesh statistics, keeps its version, comparison and crop box.
    const bool otherJob = job.id != m_job.id;
    m_job = job;
    if (otherJob) {
        // Stored after m_job, so slots called by these resets already see the new job. They run
        // before jobChanged.
        setComparing(false);
        setPreviewOverride(std::nullopt);
        setCropBox(std::nullopt);
    }
    emit jobChanged();
}

void ResultState::setMode(render::PreviewMode mode) { assign(this, m_mode, mode, &ResultState::lookChanged); }
void ResultState::setLighting(const render::ViewerLighting& lighting) { assign(this, m_lighting, lighting, &ResultState::lookChanged); }
void ResultState::setGroundShadow(bool on) { assign(this, m_groundShadow, on, &ResultState::lookChanged); }

// Goes through the setters, so lookChanged can fire up to three times, or not at all when the look
// is already the default.
void ResultState::resetLook()
{
    setMode(render::PreviewMode::textured);
    setLighting(render::ViewerLighting{});
    setGroundShadow(false);
}

void ResultState::setFramingAspect(const std::optional<double>& aspect) { assign(this, m_framingAspect, aspect, &ResultState::overlaysChanged); }
void ResultState::setPathKeyframes(const viewer::Keyframes& keyframes) { assign(this, m_pathKeyframes, keyframes, &ResultState::overlaysChanged); }
void ResultState::setSelectedKeypoint(const std::optional<int>& index) { assign(this, m_selectedKeypoint, index, &ResultState::overlaysChanged); }
void ResultState::setPathEditing(bool editing) { assign(this, m_pathEditing, editing, &ResultState::overlaysChanged); }
void ResultState::setVideoScrub(const std::optional<viewer::VideoScrubState>& scrub) { assign(this, m_videoScrub, scrub, &ResultState::overlaysChanged); }
void ResultState::setImagePreviewBackground(const std::optional<QColor>& color) { assign(this, m_imagePreviewBackground, color, &ResultState::overlaysChanged); }

// The selected keypoint is kept too, along with the keyframes.
void ResultState::clearExportOverlays()
{
    setFramingAspect(std::nullopt);
    setPathEditing(false);
    setVideoScrub(std::nullopt);
    setImagePreviewBackground(std::nullopt);
}

void ResultState::setPreviewOverride(const std::optional<QString>& path)
{
    if (m_previewOverride == path)
        return;
    m_previewOverride = path;
    if (!path)
        setComparing(false); // nothing left to compare with
    emit previewOverrideChanged();
}

std::optional<QString> ResultState::shownPath() const
{
    if (m_previewOverride)
        return m_previewOverride;
    return m_job.displayModelURL();
}

void ResultState::setComparing(bool comparing) { assign(this, m_comparing, comparing, &ResultState::comparingChanged); }
void ResultState::setCropBox(const std::optional<mesh::CropBox>& box) { assign(this, m_cropBox, box, &ResultState::cropBoxChanged); }
void ResultState::setSpinning(bool spinning) { assign(this, m_spinning, spinning, &ResultState::spinningChanged); }

void ResultState::bumpReloadToken()
{
    ++m_reloadToken;
    emit reloadTokenChanged();
}

// Unlike the other setters, this one notifies again when an error replaces an equal one, so a
// repeated failure is reported each time. Only clearing an already empty error is silent.
void ResultState::setError(const std::optional<core::AppError>& error)
{
    if (!m_error && !error)
        return;
    m_error = error;
    emit errorChanged();
}

void ResultState::setSimplifying(bool simplifying) { assign(this, m_simplifying, simplifying, &ResultState::simplifyingChanged); }

} // namespace sculptory::ui

#include "moc_ResultState.cpp"
