/*
 * Checks the contract between the two ends of an event stream: the continuation a producer yields
 * into and the stream a consumer listens to. Events queue up until the consumer's event loop runs,
 * so the tests yield first or from another thread and then wait on a recorder. The termination
 * handler is the producer's view of the same ending, and it is compared with what the consumer
 * hears.
 */
#include "engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace sculptory;
using namespace sculptory::engines;
using namespace sculptory::testing;
using Event = core::GenerationProgressEvent;
using Termination = GenerationEventStream::Termination;

namespace {

TEST(GenerationEventStream, DeliversWhatWasYieldedBeforeTheConsumerConnectedInOrder)
{
    auto [stream, continuation] = GenerationEventStream::make();
    continuation.yield(Event::JobStarted{"job-1"});
    continuation.yield(Event::Log{"two"});
    continuation.finish(QStringLiteral("Photogrammetry failed."));
    // Yielded after the finish, so it must not show up in the recorded events.
    continuation.yield(Event::Log{"after the end"});

    // The recorder connects only now, after the stream was filled and finished, so nothing may be
    // lost for want of a listener.
    StreamRecorder recorder(std::move(stream));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.events(), (QList<Event>{Event::JobStarted{"job-1"}, Event::Log{"two"}}));
    EXPECT_EQ(recorder.endError(), QStringLiteral("Photogrammetry failed."));
}

TEST(GenerationEventStream, KeepsTheOrderOfEventsYieldedFromAnotherThread)
{
    auto [stream, continuation] = GenerationEventStream::make();
    StreamRecorder recorder(std::move(stream));
    constexpr int kCount = 2000;
    // The continuation is captured by value, so the thread works through its own copy while the
    // test keeps the other.
    QThread* producer = QThread::create([continuation] {
        for (int i = 0; i < kCount; ++i)
            continuation.yield(Event::Progress{core::GenerationStage::generatingMesh, i, 0, {}});
        continuation.finish();
    });
    producer->start();
    ASSERT_TRUE(recorder.waitForEnd());
    // The end can arrive before the thread function has returned, and a QThread must not be
    // deleted while it is still running.
    producer->wait();
    delete producer;

    ASSERT_EQ(recorder.events().size(), kCount);
    // The percent doubles as a sequence number: event 0 carries 0 and event 1999 carries 1999, so
    // a swapped, lost or doubled event shows up here.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(recorder.events()[i].as<Event::Progress>()->percent, i);
    EXPECT_FALSE(recorder.endError().has_value());
}

TEST(GenerationEventStream, TellsTheProducerOnceHowItEnded)
{
    {
        auto [stream, continuation] = GenerationEventStream::make();
        QList<Termination> seen;
        continuation.setOnTermination([&seen](Termination how) { seen << how; });
        continuation.finish();
        continuation.finish(QStringLiteral("again"));
        stream.reset();
        // Neither the second finish nor the reset that follows may call the handler again or
        // change the reason.
        EXPECT_EQ(seen, QList<Termination>{Termination::finished});
    }
    {
        // Cancelling drops what was queued; the consumer still hears the end.
        auto [stream, continuation] = GenerationEventStream::make();
        QList<Termination> seen;
        continuation.setOnTermination([&seen](Termination how) { seen << how; });
        continuation.yield(Event::Log{"dropped"});
        StreamRecorder recorder(std::move(stream));
        recorder.stream().cancel();
        // The handler has already run when cancel returns, before any waiting; the recorder hears
        // the end only through the event loop.
        EXPECT_EQ(seen, QList<Termination>{Termination::cancelled});
        EXPECT_TRUE(continuation.isTerminated());
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_TRUE(recorder.events().isEmpty());
        EXPECT_FALSE(recorder.endError().has_value());
    }
    {
        // Dropping the stream counts as cancelling; a handler set afterwards runs at once.
        auto [stream, continuation] = GenerationEventStream::make();
        stream.reset();
        QList<Termination> seen;
        continuation.setOnTermination([&seen](Termination how) { seen << how; });
        continuation.yield(Event::Log{"nobody listens"});
        EXPECT_EQ(seen, QList<Termination>{Termination::cancelled});
    }
}

TEST(GenerationEventStream, AConsumerMayCancelFromInsideItsHandler)
{
    auto [stream, continuation] = GenerationEventStream::make();
    for (int i = 0; i < 5; ++i)
        continuation.yield(Event::Log{QString::number(i)});
    StreamRecorder recorder(std::move(stream));
    // The recorder connected first, so it stores event "0" before this handler cancels. The four
    // events still queued must then be dropped.
    QObject::connect(&recorder.stream(), &GenerationEventStream::eventReceived,
                     [&recorder](const Event&) { recorder.stream().cancel(); });
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.logMessages(), QStringList{"0"});
}

} // namespace
