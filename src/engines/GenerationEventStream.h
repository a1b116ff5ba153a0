#pragma once

#include "core/GenerationProgressEvent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sculptory::engines {

namespace detail {
struct EventChannel;
}

// The progress of one backend run as the consumer sees it: every event the producer
// yields, in order, and then one end (normal, or with an error message). Nothing is ever
// dropped for lack of room, and nothing is lost when the consumer connects to the signals
// only after the producer has started: delivery always goes through the event loop of
// the thread the stream lives in (the GUI thread).
//
// The consumer owns the stream. Cancelling it, or destroying it, tells the producer that
// nobody listens any more (a backend then stops its run); events after that are dropped.
class GenerationEventStream : public QObject {
    Q_OBJECT

public:
    enum class Termination { finished, cancelled };

    // The producer's end, which may be copied and used from any thread. Everything
    // yielded after the stream has ended is discarded.
    class Continuation {
    public:
        void yield(core::GenerationProgressEvent event) const;
        // Ends the stream normally, or with an error the consumer reports.
        void finish() const;
        void finish(QString errorMessage) const;
        // Runs once when the stream ends, on the thread that ended it: `finished` after
        // `finish`, `cancelled` when the consumer cancelled or dropped the stream. Runs at
        // once when the stream has already ended.
        void setOnTermination(std::function<void(Termination)> handler) const;
        bool isTerminated() const;

    private:
        friend class GenerationEventStream;
        explicit Continuation(std::shared_ptr<detail::EventChannel> channel) : m_channel(std::move(channel)) {}
        std::shared_ptr<detail::EventChannel> m_channel;
    };

    // A new stream living in the current thread, and the producer's end of it.
    static std::pair<std::unique_ptr<GenerationEventStream>, Continuation> make();

    ~GenerationEventStream() override;

    // The consumer stops listening: queued events are dropped, the producer is told, and
    // `ended` follows (without an error) from the event loop.
    void cancel();
    // Whether `ended` has been emitted.
    bool hasEnded() const { return m_endDelivered; }

signals:
    void eventReceived(const sculptory::core::GenerationProgressEvent& event);
    // Emitted once, after the last event. No message for a normal end.
    void ended(const std::optional<QString>& errorMessage);

private:
    explicit GenerationEventStream(std::shared_ptr<detail::EventChannel> channel);
    Q_INVOKABLE void deliver();

    std::shared_ptr<detail::EventChannel> m_channel;
    bool m_endDelivered = false;
};

} // namespace sculptory::engines
