#pragma once

#include "core/Result.h"
#include "storage/EngineMoveSteps.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sculptory::storage {

// Moves the three engine folders from the current engine root to a new one, in steps that
// leave the engines usable where they were until the very end: checks, staging (a rename on
// one volume, a verified copy across volumes), commit, switching the workspace to the new
// root, and removal of the old copies. One move at a time; a call while one runs is ignored.
//
// Lives on the GUI thread: the phase changes and the callbacks happen there, the file
// steps run one after another on worker threads.
class EngineLocationMover : public QObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { idle, measuring, copying, finishing, done, failed };
        Kind kind = Kind::idle;
        double fraction = 0; // copying: 0 to 1
        QString message;     // done and failed

        static Phase idle() { return {}; }
        static Phase measuring() { return {Kind::measuring, 0, {}}; }
        static Phase copying(double fraction) { return {Kind::copying, fraction, {}}; }
        static Phase finishing() { return {Kind::finishing, 0, {}}; }
        static Phase done(QString message) { return {Kind::done, 0, std::move(message)}; }
        static Phase failed(QString message) { return {Kind::failed, 0, std::move(message)}; }

        bool isRunning() const { return kind == Kind::measuring || kind == Kind::copying || kind == Kind::finishing; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Asked at the start and again after staging: a text (a running generation, download
    // or install) refuses the move and becomes its failure message.
    using BusyCheck = std::function<std::optional<QString>()>;
    // Called once after a successful commit, before the old copies are removed: switches
    // the workspace to the new engine root and saves it. A failure undoes the commit and
    // the engines stay at the source.
    using Apply = std::function<core::Status(const QString& destination)>;
    // Called exactly once at the end of every move that was not ignored.
    using Finished = std::function<void()>;

    struct Options {
        std::optional<core::WorkspacePathPolicy> pathPolicy; // this machine's policy when none
        std::function<std::optional<std::int64_t>(const QString&)> freeSpace; // the volume's free space when empty
    };

    explicit EngineLocationMover(QObject* parent = nullptr);
    EngineLocationMover(Options options, QObject* parent = nullptr);
    // Stops the file steps of a running move at their next check.
    ~EngineLocationMover() override;

    const Phase& phase() const { return m_phase; }

    // Returns at once; see the class comment.
    void move(const QString& source, const QString& destination, BusyCheck busy, Apply apply, Finished finished);

    // Stops the running move before the new location is committed: whatever was copied so
    // far is removed (with the destination folder when the move made it), the engines stay
    // where they were, and the move fails with "Move cancelled. …". Nothing happens without
    // a move or once it is finishing.
    void cancel();

signals:
    void phaseChanged();

private:
    struct Run;

    void setPhase(const Phase& phase);
    template <typename Work, typename Next>
    void inBackground(Work work, Next next);

    void startStaging();
    void afterStaging();
    void applyNewLocation();
    void fail(const EngineMoveSteps::Failure& failure, bool stagingBegan);
    void end(const Phase& phase);

    EngineMoveSteps::PreflightEnvironment m_environment;
    Phase m_phase;
    std::shared_ptr<Run> m_run; // the running move, if any
};

} // namespace sculptory::storage
