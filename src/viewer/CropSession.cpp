/*
 * Holds the state of crop mode, loads triangle centres and runs cuts. Both kinds of work go to the
 * long-work pool with copied inputs, and their results come back through continuations on the
 * session's thread, so the workers do not touch its members. A finished cut publishes its triangle
 * count, updates the host through Target and pushes a command on the undo stack of the job it
 * began in. Setters emit their signal on a real change, so setting the same value again causes no
 * refresh.
 */
#include "viewer/CropSession.h"

#include "core/GenerationJob.h"
#include "core/LongWorkPool.h"
#include "mesh/MeshCropper.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUndoGroup>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::viewer {

namespace {

// Undoing a crop deletes the version it made and shows what was shown before. The step is
// pushed after the cut is done, so its first redo does nothing; once undone it is dropped,
// so a crop cannot be redone.
class CropUndoCommand : public QUndoCommand {
public:
    // Keeps its own copy of the host's callbacks, since undo needs them long after run() has
    // returned.
    CropUndoCommand(QPointer<CropSession> session, QString jobId, QString versionFolder,
                    std::optional<QString> previousDisplay, CropSession::Target target)
        : QUndoCommand(QStringLiteral("Crop")), m_session(std::move(session)), m_jobId(std::move(jobId)),
          m_versionFolder(std::move(versionFolder)), m_previousDisplay(std::move(previousDisplay)),
          m_target(std::move(target))
    {
    }

    void redo() override {}

    void undo() override
    {
        QDir(m_versionFolder).removeRecursively(); // a failure leaves the folder; nothing to report
        if (m_target.setDisplayedVersion)
            m_target.setDisplayedVersion(m_jobId, m_previousDisplay);
        if (m_target.setCropBox)
            m_target.setCropBox(m_jobId, mesh::CropBox::full());
        if (m_session)
            m_session->clearLastKept();
        setObsolete(true);
    }

private:
    QPointer<CropSession> m_session;
    QString m_jobId;
    QString m_versionFolder;
    std::optional<QString> m_previousDisplay;
    CropSession::Target m_target;
};

} // namespace

// The session owns the group and the group owns the stacks, so the undo steps go with the session.
CropSession::CropSession(QObject* parent) : QObject(parent), m_undoGroup(new QUndoGroup(this)) {}

CropSession::~CropSession() = default;

void CropSession::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit isActiveChanged(active);
}

void CropSession::setFlatCut(bool flatCut)
{
    if (m_flatCut == flatCut)
        return;
    m_flatCut = flatCut;
    emit flatCutChanged(flatCut);
}

void CropSession::setFlatSide(int side)
{
    if (m_flatSide == side || side < 0 || side > 5)
        return;
    m_flatSide = side;
    emit flatSideChanged(side);
}

void CropSession::setCropping(bool cropping)
{
    if (m_cropping == cropping)
        return;
    m_cropping = cropping;
    emit isCroppingChanged(cropping);
}

void CropSession::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    emit errorChanged();
}

void CropSession::clearLastKept()
{
    if (!m_lastKept)
        return;
    m_lastKept.reset();
    emit lastKeptChanged();
}

void CropSession::loadCentroids(const std::optional<QString>& modelPath)
{
    if (!modelPath || modelPath == m_centroidsPath)
        return;
    // Set before the load starts: repeat calls for this path return early, and the continuation
    // compares against it to spot a stale result.
    m_centroidsPath = modelPath;
    if (!m_centroids.empty()) {
        // The old file's centres would give wrong counts for the new one; until the load ends,
        // removalText() shows the kept volume instead.
        m_centroids.clear();
        emit centroidsChanged();
    }
    const QString path = *modelPath;
    QPointer<CropSession> self(this);
    auto future = QtConcurrent::run(core::longWorkPool(), [path] { return mesh::MeshCropper::normalizedCentroids(path); });
    future.then(this, [self, path](std::vector<QVector3D> centroids) {
        if (!self || self->m_centroidsPath != path)
            return; // a newer file has taken over
        self->m_centroids = std::move(centroids);
        emit self->centroidsChanged();
    });
}

QUndoStack* CropSession::undoStack(const QString& jobId)
{
    // A reference into the hash: a new job gets a null entry, which the assignment below fills in
    // place.
    auto*& stack = m_stacks[jobId];
    if (!stack) {
        stack = new QUndoStack(m_undoGroup);
        m_undoGroup->addStack(stack);
    }
    return stack;
}

void CropSession::showJob(const QString& jobId)
{
    // Creates an empty stack for a job without one, so undo does not stay on the previous job's.
    m_undoGroup->setActiveStack(undoStack(jobId));
}

void CropSession::run(const core::GenerationJob& job, const std::optional<QString>& sourcePath,
                      const mesh::CropBox& box, Target target)
{
    if (!sourcePath || box.isFull() || m_cropping)
        return;
    // Raised before the work is queued, so a second call is turned away by the check above.
    setCropping(true);
    clearError();
    clearLastKept();
    const QDateTime createdAt = QDateTime::currentDateTimeUtc();
    const QString source = *sourcePath;
    const std::optional<QString> jobModel = job.displayModelURL();
    const QString jobId = job.id;
    QPointer<CropSession> self(this);
    auto future = QtConcurrent::run(core::longWorkPool(), [job, source, box, createdAt] {
        return mesh::MeshCropper::crop(job, source, box.min, box.max, createdAt);
    });
    future.then(this, [self, jobId, source, jobModel, target](core::Result<mesh::MeshCropper::CropResult> result) {
        if (!self)
            return;
        if (!result) {
            self->m_error = result.error().explanation();
            emit self->errorChanged();
            self->setCropping(false);
            return;
        }
        self->m_lastKept = result->keptTriangles;
        emit self->lastKeptChanged();
        if (target.setDisplayedVersion)
            target.setDisplayedVersion(jobId, result->usdzPath);
        if (target.setCropBox)
            target.setCropBox(jobId, mesh::CropBox::full());
        // Nothing stands for the job's own model: if the cut was made from that file, undo returns
        // to it with nullopt, while a cut made from an earlier version records that version's
        // path.
        const std::optional<QString> previous = source == jobModel ? std::nullopt : std::optional<QString>(source);
        // Undo deletes the whole folder around the new file, so a version must have a folder to
        // itself.
        self->undoStack(jobId)->push(new CropUndoCommand(self, jobId, QFileInfo(result->usdzPath).absolutePath(),
                                                         previous, target));
        // Lowered last, so a new cut cannot start from one of the callbacks before this step is on
        // the stack.
        self->setCropping(false);
    });
}

} // namespace sculptory::viewer

#include "moc_CropSession.cpp"
