/*
 * Takes a photo set through COLMAP's steps and a Python surface script to a GLB and a USDZ file,
 * reporting through the continuation as it goes. Control runs from run to attempt, which fills the
 * photo folder and calls solve; solve starts one child process per step through runStep. Failures
 * and cancellation travel up as exceptions and become events in run alone. When the full frames
 * fail, the photo folder is refilled with masked frames and solve runs a second time from an empty
 * work folder.
 */
#include "engines/detail/PhotoScanRun.h"

#include "engines/ObjectCaptureBackend.h"

#include "core/ChildProcessSetup.h"
#include "core/LineAccumulator.h"
#include "core/ProcessTreeShutdown.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <exception>

namespace sculptory::engines::detail {

namespace {

using Event = core::GenerationProgressEvent;
using PhotoScanRules::Step;

// How a run stops early: a failure the user reads, or the consumer's cancellation.
struct RunFailure {
    // Shown to the user as it stands, in the error event that run sends.
    QString message;
    bool recoverable = false;
};
struct RunCancelled {};

// A step ended by SIGTERM gets this long to exit before SIGKILL.
constexpr std::chrono::milliseconds kStopGracePeriod{3000};
// A running step is checked for cancellation about this often, in milliseconds, and its output is
// read at the same pace.
constexpr int kPollMilliseconds = 100;
// failStep searches only these last logged lines for the cause of a failure.
constexpr qsizetype kKeptLines = 40;

// The surface script's exit codes besides success.
constexpr int kSurfaceTooFewPoints = 3;
// Both codes must match what the surface script returns; solve turns them into messages of their
// own before the general failure check.
constexpr int kSurfaceOpen3DMissing = 4;

// Used both when the mapper leaves no reconstruction and when the surface script finds too few
// points.
QString noModelMessage()
{
    return QStringLiteral("COLMAP finished without producing a model. The photos may not overlap enough, or the object "
                          "may be too plain for it to find features on.");
}

// An empty path must be skipped because QDir reads it as the current directory, which would then
// be deleted. run passes empty paths when the attempt ended before its folders were named.
void removeFolder(const QString& path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

// The line that best says why a step failed: its last line naming an error, else its last.
QString telltaleLine(const QStringList& lines)
{
    // Searching from the end finds the latest error. For "error: a", "Check failed: b", "done" the
    // result is "Check failed: b", although "done" came last.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains(QLatin1String("error"), Qt::CaseInsensitive)
            || line->contains(QLatin1String("Check failed")))
            return line->trimmed();
    }
    return lines.isEmpty() ? QStringLiteral("no output") : lines.last().trimmed();
}

} // namespace

PhotoScanRun::PhotoScanRun(core::GenerationRequest request, PhotoScanTools tools,
                           GenerationEventStream::Continuation continuation, storage::CancelToken cancel)
    : m_request(std::move(request)),
      m_tools(std::move(tools)),
      m_continuation(std::move(continuation)),
      m_cancel(std::move(cancel))
{
}

// Blocks until the run is over. However the attempt ends, both folders are removed and then the
// stream is finished, so a consumer that waits for the end of the stream finds the clean-up
// already tried.
void PhotoScanRun::run()
{
    try {
        attempt();
    } catch (const RunCancelled&) {
        emitEvent(Event::JobCancelled{});
    } catch (const RunFailure& failure) {
        emitEvent(Event::Error{failure.message, failure.recoverable});
    } catch (const std::exception& error) {
        // RunFailure and RunCancelled do not derive from std::exception, so this takes only what
        // the libraries throw, such as a failed allocation.
        emitEvent(Event::Error{QString::fromLocal8Bit(error.what()), false});
    }
    removeFolder(m_paths.photos);
    removeFolder(m_workFolder);
    m_continuation.finish();
}

void PhotoScanRun::emitEvent(core::GenerationProgressEvent event) const { m_continuation.yield(std::move(event)); }

void PhotoScanRun::log(const QString& message) const { emitEvent(Event::Log{message}); }

// Returns normally only when a model was written; any other end is an exception for run to report.
// The order matters: the tools and the photo count are checked before a folder is named or a
// process started.
void PhotoScanRun::attempt()
{
    emitEvent(Event::JobStarted{m_request.jobID});
    emitEvent(Event::StageStarted{core::GenerationStage::validatingInput, QStringLiteral("Checking the photo set")});
    // An unset availability check counts as unavailable.
    if (!m_tools.available || !m_tools.available())
        throw RunFailure{ObjectCaptureBackend::unsupportedMessage(), false};

    m_photos = PhotoScanRules::photoPaths(m_request);
    const qsizetype count = m_photos.size();
    log(PhotoScanRules::photoCountLine(count));
    if (count < 2)
        throw RunFailure{PhotoScanRules::tooFewPhotosMessage(count), false};
    if (const std::optional<QString> warning = PhotoScanRules::fewPhotosWarning(count))
        log(*warning);

    // From here on the folders are removed however the run ends (see `run`).
    const QString base = QDir(m_request.tempDir).filePath(QStringLiteral("objectcapture-") + m_request.jobID);
    // The work folder is a sibling of the photo folder, not inside it, so either can be emptied
    // without touching the other: solve clears the work folder while the photos stay in place.
    m_paths.photos = base;
    m_workFolder = base + QStringLiteral(".work");
    // The time reported at the end counts from here, so it leaves out the photo checks but
    // includes a failed first pass.
    m_start = std::chrono::steady_clock::now();

    emitEvent(Event::StageStarted{core::GenerationStage::generatingStructure,
                                  QStringLiteral("Matching ") + QString::number(count) + QStringLiteral(" photos")});
    log(QStringLiteral("Matching the photos as shot, background included."));

    // Any RunFailure of the first pass leads to the masked retry, whatever its cause. Cancellation
    // is passed on at once, and other exceptions are not caught here, so neither starts a second
    // pass.
    try {
        fillFullFrames();
        solve();
        return;
    } catch (const RunCancelled&) {
        throw;
    } catch (const RunFailure& first) {
        log(QStringLiteral("Did not solve on the full frames. Retrying with the object isolated."));
        if (!fillMaskedFrames()) {
            log(QStringLiteral("Could not isolate the object in every photo, so there is nothing further to try."));
            // The user reads why the full frames failed, which says more than the failed
            // isolation; that is only logged.
            throw first;
        }
        log(QStringLiteral("Object isolated in all ") + QString::number(count) + QStringLiteral(" photos. Retrying the scan."));
    }
    // This second pass stands outside the try block, so its failure goes straight to run and there
    // is no third pass.
    solve();
}

// Fills the photo folder with links to the originals, which saves copying them, and copies a photo
// only where the link cannot be made. The index passed for the name tells apart photos from
// different folders that share a file name.
void PhotoScanRun::fillFullFrames()
{
    // Neither the link nor the copy overwrites an existing name, so leftovers of an earlier run
    // have to go first.
    removeFolder(m_paths.photos);
    if (!QDir().mkpath(m_paths.photos))
        throw RunFailure{QStringLiteral("Couldn’t create the folder ") + m_paths.photos + QStringLiteral("."), false};
    const QDir folder(m_paths.photos);
    for (int i = 0; i < m_photos.size(); ++i) {
        const QString target = folder.filePath(PhotoScanRules::linkedPhotoName(i, m_photos[i]));
        if (!QFile::link(m_photos[i], target))
            QFile::copy(m_photos[i], target); // a failed copy leaves the photo out
    }
}

// All or nothing: one photo that cannot be read, isolated or saved empties the folder and returns
// false, so masked and missing frames are never mixed in a retry. Cancellation throws instead of
// returning false.
bool PhotoScanRun::fillMaskedFrames()
{
    // The links of the first pass must go before masks are saved, or the folder would hold full
    // frames beside masked ones. Removing a link leaves the original photo alone.
    const auto emptyFolder = [this] {
        removeFolder(m_paths.photos);
        QDir().mkpath(m_paths.photos);
    };
    emptyFolder();
    if (!m_tools.isolateSubject) {
        emptyFolder();
        return false;
    }
    const QDir folder(m_paths.photos);
    for (int i = 0; i < m_photos.size(); ++i) {
        if (m_cancel.isCancelled())
            throw RunCancelled{};
        QImageReader reader(m_photos[i]);
        // Pixels are taken as stored, without applying the orientation noted in the photo's
        // metadata.
        reader.setAutoTransform(false);
        const QImage photo = reader.read();
        const core::Result<QImage> isolated =
            photo.isNull() ? core::Result<QImage>(core::AppError({}, reader.errorString(), {}))
                           : m_tools.isolateSubject(photo, m_cancel);
        // Checked again because isolation also gets the token and may fail on account of it;
        // without this a cancelled run would be taken for a photo that could not be isolated.
        if (m_cancel.isCancelled())
            throw RunCancelled{};
        bool written = false;
        if (isolated) {
            // Premultiplied colours: the background is black as well as transparent, because
            // COLMAP reads the colours alone and would still find features in a background
            // that is only marked transparent.
            const QImage premultiplied = isolated->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            // The same bytes are relabelled as plain RGBA so that saving does not divide the
            // colours by alpha again. A value of 200 at alpha 128 was stored as about 100 and
            // stays 100; at alpha 0 it stays 0. This image borrows the buffer of `premultiplied`,
            // which must outlive it.
            const QImage masked(premultiplied.constBits(), premultiplied.width(), premultiplied.height(),
                                premultiplied.bytesPerLine(), QImage::Format_RGBA8888);
            written = masked.save(folder.filePath(PhotoScanRules::maskedPhotoName(i)), "PNG");
        }
        if (!written) {
            emptyFolder();
            return false;
        }
    }
    return true;
}

// Runs the whole chain once on whatever the photo folder holds: features, matching, mapping,
// export, surface, model files. It is called for each pass, so it resets its own state first, and
// it throws at the first step that fails.
void PhotoScanRun::solve()
{
    using PhotoScanRules::SessionError;
    // Without the reset, a second pass that starts on the percent the first one ended on would not
    // report it.
    m_lastPercent = -1;
    const PhotoScanRules::Detail detail = PhotoScanRules::detailFor(m_request.preset);

    // The first pass may have left a database and a reconstruction here, and the script copy below
    // fails when its target already exists.
    removeFolder(m_workFolder);
    const QDir work(m_workFolder);
    m_paths.database = work.filePath(QStringLiteral("database.db"));
    m_paths.sparse = work.filePath(QStringLiteral("sparse"));
    m_paths.model = work.filePath(QStringLiteral("model"));
    m_paths.surface = work.filePath(QStringLiteral("surface.ply"));
    m_paths.script = work.filePath(QStringLiteral("photoscan_surface.py"));
    // Making the sparse folder also makes the work folder around it, which the script copy and the
    // child processes' working directory need. The script is copied out because Python cannot open
    // a file inside Qt's resources.
    if (!QDir().mkpath(m_paths.sparse) || !QDir().mkpath(m_paths.model)
        || !QFile::copy(QStringLiteral(":/sculptory/engines/photoscan_surface.py"), m_paths.script))
        throw RunFailure{QStringLiteral("COLMAP couldn’t start processing: the work folder ") + m_workFolder
                             + QStringLiteral(" could not be prepared."),
                         false};

    const qsizetype count = m_photos.size();
    const auto colmap = [&](Step step, const QString& reconstruction = {}) {
        return runStep(step, m_tools.colmapProgram,
                       PhotoScanRules::colmapArguments(step, m_paths, detail, count, m_tools.threads, reconstruction));
    };
    // failStep does not return, so after this call the step is known to have ended with code 0.
    const auto failIfBad = [this](const StepExit& exit) {
        if (exit.signalled || exit.code != 0)
            failStep(exit);
    };

    // Features: a set in which COLMAP could read fewer than two photos cannot go on.
    int featurePhotos = 0;
    // This step is called directly, not through the helper above, because it also counts the
    // "Features:" lines. A clean exit is not enough: with one such line for twelve photos the run
    // ends below as invalid images.
    StepExit features = runStep(Step::extractFeatures, m_tools.colmapProgram,
                                PhotoScanRules::colmapArguments(Step::extractFeatures, m_paths, detail, count,
                                                                m_tools.threads),
                                [&](const QString& line) {
                                    if (line.trimmed().startsWith(QLatin1String("Features:")))
                                        ++featurePhotos;
                                });
    failIfBad(features);
    if (featurePhotos < 2) {
        log(QStringLiteral("COLMAP error: features found in ") + QString::number(featurePhotos) + QStringLiteral(" of ")
            + QString::number(count) + QStringLiteral(" photos"));
        throw RunFailure{PhotoScanRules::friendlyFailure({SessionError::Kind::invalidImages, m_paths.photos, 0}), false};
    }

    failIfBad(colmap(Step::matchFeatures));
    failIfBad(colmap(Step::mapScene));
    // The mapper can end with code 0 and still have placed nothing, so its folders decide whether
    // there is a model.
    const QString reconstruction = chosenReconstruction();
    if (reconstruction.isEmpty())
        throw RunFailure{noModelMessage(), false};
    failIfBad(colmap(Step::exportModel, reconstruction));

    const StepExit surface =
        runStep(Step::buildSurface, m_tools.pythonProgram, PhotoScanRules::surfaceArguments(m_paths, detail));
    // The script's own codes are tested before the general check, which would turn them into a
    // COLMAP failure. The signal test comes first because failStep treats the code of a signalled
    // process as a signal number, and signal 4 must not read as missing Open3D.
    if (!surface.signalled && surface.code == kSurfaceTooFewPoints)
        throw RunFailure{noModelMessage(), false};
    if (!surface.signalled && surface.code == kSurfaceOpen3DMissing)
        throw RunFailure{QStringLiteral("Photo Scan needs Open3D for Python 3 (the python3-open3d package) to build the "
                                        "surface. Install it, then try again."),
                         false};
    failIfBad(surface);

    reportFraction(Step::buildSurface, 1.0);
    const QDir job(m_request.jobFolder);
    const QString glb = job.filePath(QStringLiteral("output.glb"));
    const QString usdz = job.filePath(QStringLiteral("output.usdz"));
    // An unset writer counts as a failed write. Both artifact events wait for this one call to
    // succeed, so neither file is announced when the writing failed.
    const core::Status written =
        m_tools.writeModel ? m_tools.writeModel(m_paths.surface, glb, usdz)
                           : core::Status(core::AppError({}, QStringLiteral("No model writer."), {}));
    if (!written) {
        log(QStringLiteral("COLMAP error: ") + written.error().explanation());
        throw RunFailure{PhotoScanRules::friendlyFailure({SessionError::Kind::invalidOutput, usdz, 0}), false};
    }
    emitEvent(Event::Artifact{core::ArtifactKind::glb, glb});
    log(QStringLiteral("Wrote output.glb"));
    emitEvent(Event::Artifact{core::ArtifactKind::usdz, usdz});
    log(QStringLiteral("Wrote output.usdz"));
    // Sent directly, not through reportFraction, so that the final progress event goes out even if
    // its percent was already reported.
    emitEvent(PhotoScanRules::progressEvent(1.0));

    emitEvent(Event::StageStarted{core::GenerationStage::finished, QStringLiteral("Done")});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    emitEvent(Event::JobFinished{elapsed.count()});
}

// Starts one tool, follows its output line by line and returns how it ended. A nonzero exit code
// or a signal is left for the caller to judge; only cancellation and a failed start throw.
// `onLine` sees each line before any filtering.
PhotoScanRun::StepExit PhotoScanRun::runStep(Step step, const QString& program, const QStringList& arguments,
                                             const std::function<void(const QString&)>& onLine)
{
    if (m_cancel.isCancelled())
        throw RunCancelled{};

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // COLMAP logs through glog, which also writes log files into the system's temporary folder
    // where none is named; they go into the work folder, which goes with the run.
    QProcessEnvironment environment = m_tools.environment;
    environment.insert(QStringLiteral("GLOG_log_dir"), m_workFolder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_workFolder);
    // Standard output and standard error arrive as one stream, so the single readAll below sees
    // progress and error lines alike.
    process.setProcessChannelMode(QProcess::MergedChannels);
    core::prepareChildProcess(process);
    process.start();
    if (!process.waitForStarted())
        throw RunFailure{QStringLiteral("Couldn’t start COLMAP: ") + process.errorString(), false};
    // Taken right after the start because stopTree needs the identity to end the process, and the
    // group check after the loop needs its id.
    const core::ProcessIdentity root = core::startedProcessIdentity(process);

    StepExit exit;
    core::LineAccumulator output;
    const auto handle = [&](const QStringList& lines) {
        for (const QString& line : lines) {
            if (onLine)
                onLine(line);
            exit.unreadablePhotos = exit.unreadablePhotos || PhotoScanRules::reportsUnreadablePhoto(line);
            exit.fullDisk = exit.fullDisk || PhotoScanRules::reportsFullDisk(line);
            if (const std::optional<double> fraction = PhotoScanRules::stepFraction(step, line, m_photos.size())) {
                // A line can carry progress and still be worth logging; only those starting with
                // "PROGRESS " are kept out of the log.
                reportFraction(step, *fraction);
                if (line.startsWith(QLatin1String("PROGRESS ")))
                    continue;
            }
            if (!PhotoScanRules::isLogWorthy(line))
                continue;
            log(line);
            exit.lastLines << line;
            // The 41st line pushes out the first, so a long, talkative step does not grow the list
            // without end.
            if (exit.lastLines.size() > kKeptLines)
                exit.lastLines.removeFirst();
        }
    };

    // waitForFinished returns when the process ends or after the poll time, and takes in output
    // meanwhile, which this thread needs as it runs no event loop here.
    while (process.state() != QProcess::NotRunning) {
        if (m_cancel.isCancelled()) {
            stopTree(root);
            // Lets QProcess notice the end of the child before it is destroyed by the exception.
            process.waitForFinished(int(kStopGracePeriod.count()));
            throw RunCancelled{};
        }
        process.waitForFinished(kPollMilliseconds);
        handle(output.consume(process.readAll()));
    }
    // Output can arrive between the last read in the loop and the exit, and the flush hands over a
    // last line without a line break. Error messages often stand there, so both come before the
    // result is judged.
    handle(output.consume(process.readAll()));
    handle(output.flush());

    // A tool that left workers behind must not keep the processor busy after its step.
    if (!core::ProcessTable::read().groupMembers(root.pid).isEmpty())
        stopTree(root);
    // A cancellation during the last moments wins over a step that ended normally, so no further
    // step is begun.
    if (m_cancel.isCancelled())
        throw RunCancelled{};

    exit.signalled = process.exitStatus() == QProcess::CrashExit;
    exit.code = process.exitCode();
    if (!exit.signalled && exit.code == 0)
        reportFraction(step, 1.0);
    return exit;
}

// Blocks until the shutdown reports that it has finished. The signal is connected before the start
// so that the local loop is sure to be told to quit.
void PhotoScanRun::stopTree(const core::ProcessIdentity& root)
{
    // This thread has no event loop of its own; the shutdown's timer runs in a local one.
    core::ProcessTreeShutdown shutdown(root, kStopGracePeriod);
    QEventLoop loop;
    QObject::connect(&shutdown, &core::ProcessTreeShutdown::finished, &loop, &QEventLoop::quit);
    shutdown.start();
    loop.exec();
}

// Turns a bad exit into the message the user reads and never returns. A signal is the only failure
// here marked recoverable.
void PhotoScanRun::failStep(const StepExit& exit)
{
    using PhotoScanRules::SessionError;
    if (exit.signalled) {
        // Killed by something other than us (a crash, the memory killer): the tool stopped short.
        log(QStringLiteral("COLMAP error: stopped by signal ") + QString::number(exit.code));
        throw RunFailure{QStringLiteral("COLMAP stopped before it finished. Try again with more overlapping photos."),
                         true};
    }
    log(QStringLiteral("COLMAP error: ") + telltaleLine(exit.lastLines));
    // A full disk is tested first, so it wins when both flags were set during the step. With
    // neither flag set, the default error gives the general message.
    SessionError error;
    if (exit.fullDisk)
        error = {SessionError::Kind::insufficientStorage, {}, storageEstimate()};
    else if (exit.unreadablePhotos)
        error = {SessionError::Kind::invalidImages, m_paths.photos, 0};
    throw RunFailure{PhotoScanRules::friendlyFailure(error), false};
}

// Maps the step's fraction to that of the whole run and sends it only when the whole percent
// changes: several lines that all come to 42 percent make one event.
void PhotoScanRun::reportFraction(Step step, double stepFraction)
{
    const Event event = PhotoScanRules::progressEvent(PhotoScanRules::overallFraction(step, stepFraction));
    const std::int64_t percent = event.as<Event::Progress>()->percent;
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    emitEvent(event);
}

// Returns an empty string when no folder holds an image list.
QString PhotoScanRun::chosenReconstruction() const
{
    // The mapper writes one numbered folder per part of the scene it could join; the one
    // with the most photos placed has the largest image list.
    QString best;
    qint64 bestSize = -1;
    const QFileInfoList folders = QDir(m_paths.sparse).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& folder : folders) {
        const QFileInfo images(QDir(folder.filePath()).filePath(QStringLiteral("images.bin")));
        // The strict comparison keeps the first of equals in name order. With lists of 500, 900
        // and 900 bytes in folders 0, 1 and 2, folder 1 is chosen.
        if (images.isFile() && images.size() > bestSize) {
            bestSize = images.size();
            best = folder.filePath();
        }
    }
    return best;
}

std::int64_t PhotoScanRun::storageEstimate() const
{
    // The feature database, the reconstruction and the surface together stay below four
    // times the photos' own size, and never below a few hundred megabytes.
    std::int64_t photos = 0;
    for (const QString& photo : m_photos)
        photos += QFileInfo(photo).size();
    // Photos of 100 MB in total give 400 MB; photos of 50 MB would give 200 MB, so the floor of
    // 300 MB applies.
    return std::max<std::int64_t>(4 * photos, 300'000'000);
}

} // namespace sculptory::engines::detail
