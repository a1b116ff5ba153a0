/*
 * Carries events from a producer on any thread to a QObject that emits them as signals on its own
 * thread. Both ends share one channel behind a mutex: the producer's calls fill the queue or close
 * it and post a queued call to deliver(), which empties the queue and emits the end last. The
 * channel leaves `open` once and then keeps the state it reached, so the side that ends it first
 * decides what the termination handler is told. Handlers and signals run with the mutex released,
 * because they may call back into the stream.
 */
#include "engines/GenerationEventStream.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <deque>

namespace sculptory::engines {

namespace detail {

// What producer and consumer share. The producer may be on any thread; the stream object
// drains the queue on its own.
struct EventChannel {
    using Termination = GenerationEventStream::Termination;
    enum class State { open, finished, cancelled };

    QMutex mutex;
    std::deque<core::GenerationProgressEvent> events;
    State state = State::open;
    std::optional<QString> errorMessage;
    bool deliveryPosted = false;
    GenerationEventStream* stream = nullptr; // cleared when the consumer drops the stream
    std::function<void(Termination)> onTermination;

    // Caller holds `mutex`.
    void postDelivery()
    {
        // One posted call drains the whole queue, so ten yields before the consumer's event loop
        // runs post one call, not ten.
        if (deliveryPosted || stream == nullptr)
            return;
        deliveryPosted = true;
        // Posting under the mutex keeps `stream` valid here, since the destructor needs the same
        // mutex to clear it. Qt discards queued calls still pending for a destroyed object.
        QMetaObject::invokeMethod(stream, "deliver", Qt::QueuedConnection);
    }

    // Moves the stream out of `open`; returns the handler to run once `mutex` is released.
    std::function<void(Termination)> terminateLocked(State next)
    {
        // Later attempts to end the stream get an empty handler, which the callers' `if (handler)`
        // skips.
        if (state != State::open)
            return {};
        state = next;
        // A finished stream keeps its queue, because deliver() must still emit those events before
        // the end.
        if (next == State::cancelled)
            events.clear();
        // Taking the handler out of the channel means no second run can find it.
        return std::exchange(onTermination, {});
    }
};

} // namespace detail

using detail::EventChannel;

void GenerationEventStream::Continuation::yield(core::GenerationProgressEvent event) const
{
    QMutexLocker locker(&m_channel->mutex);
    if (m_channel->state != EventChannel::State::open)
        return;
    m_channel->events.push_back(std::move(event));
    m_channel->postDelivery();
}

void GenerationEventStream::Continuation::finish() const
{
    QMutexLocker locker(&m_channel->mutex);
    auto handler = m_channel->terminateLocked(EventChannel::State::finished);
    m_channel->postDelivery();
    locker.unlock();
    if (handler)
        handler(Termination::finished);
}

void GenerationEventStream::Continuation::finish(QString errorMessage) const
{
    QMutexLocker locker(&m_channel->mutex);
    // The message is stored only while the stream is open, so a second finish cannot replace the
    // outcome of the first.
    if (m_channel->state == EventChannel::State::open)
        m_channel->errorMessage = std::move(errorMessage);
    auto handler = m_channel->terminateLocked(EventChannel::State::finished);
    m_channel->postDelivery();
    locker.unlock();
    if (handler)
        handler(Termination::finished);
}

void GenerationEventStream::Continuation::setOnTermination(std::function<void(Termination)> handler) const
{
    QMutexLocker locker(&m_channel->mutex);
    if (m_channel->state == EventChannel::State::open) {
        m_channel->onTermination = std::move(handler);
        return;
    }
    const Termination how = m_channel->state == EventChannel::State::finished ? Termination::finished
                                                                              : Termination::cancelled;
    locker.unlock();
    handler(how);
}

bool GenerationEventStream::Continuation::isTerminated() const
{
    QMutexLocker locker(&m_channel->mutex);
    return m_channel->state != EventChannel::State::open;
}

std::pair<std::unique_ptr<GenerationEventStream>, GenerationEventStream::Continuation> GenerationEventStream::make()
{
    auto channel = std::make_shared<EventChannel>();
    std::unique_ptr<GenerationEventStream> stream(new GenerationEventStream(channel));
    return {std::move(stream), Continuation(channel)};
}

GenerationEventStream::GenerationEventStream(std::shared_ptr<EventChannel> channel) : m_channel(std::move(channel))
{
    m_channel->stream = this;
}

GenerationEventStream::~GenerationEventStream()
{
    QMutexLocker locker(&m_channel->mutex);
    // From here on postDelivery does nothing, so producers may go on using the channel, which
    // their shared pointer keeps alive.
    m_channel->stream = nullptr;
    auto handler = m_channel->terminateLocked(EventChannel::State::cancelled);
    locker.unlock();
    if (handler)
        handler(Termination::cancelled);
}

void GenerationEventStream::cancel()
{
    QMutexLocker locker(&m_channel->mutex);
    auto handler = m_channel->terminateLocked(EventChannel::State::cancelled);
    // terminateLocked leaves the queue alone when the stream had already finished, so it is
    // cleared here as well. Cancelling after finish(message) thus drops the undelivered events and
    // the message, and `ended` carries no error.
    m_channel->events.clear();
    m_channel->errorMessage.reset();
    m_channel->postDelivery();
    locker.unlock();
    if (handler)
        handler(Termination::cancelled);
}

void GenerationEventStream::deliver()
{
    // A handler may cancel or even delete the stream; each step looks again.
    const QPointer<GenerationEventStream> self(this);
    while (self) {
        std::optional<core::GenerationProgressEvent> next;
        bool deliverEnd = false;
        std::optional<QString> errorMessage;
        {
            QMutexLocker locker(&m_channel->mutex);
            if (!m_channel->events.empty()) {
                next = std::move(m_channel->events.front());
                m_channel->events.pop_front();
            } else {
                // Cleared under the same lock that found the queue empty: an event yielded a
                // moment later then posts a new call instead of relying on this one, which is
                // about to return.
                m_channel->deliveryPosted = false;
                deliverEnd = m_channel->state != EventChannel::State::open && !m_endDelivered;
                errorMessage = m_channel->errorMessage;
            }
        }
        if (next) {
            emit eventReceived(*next);
            continue;
        }
        if (deliverEnd) {
            // Set before the signal, because a slot may delete the stream and no member may be
            // touched after that.
            m_endDelivered = true;
            emit ended(errorMessage);
        }
        return;
    }
}

} // namespace sculptory::engines

#include "moc_GenerationEventStream.cpp"
