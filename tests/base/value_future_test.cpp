/*
 * Checks that results cross threads properly: a future completes once and resumes its awaiting
 * coroutine on the thread that awaited it, and a port hands messages to its handler until it is
 * closed. Both tests complete or send from a second thread, then spin on the test thread until the
 * effect arrives there.
 */
#include "base/value_future.h"

#include "base/worker_mailbox.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quenlo::base {
namespace {

// Bounded: a future that never completes fails the test instead of hanging it.
void spinUntil(const std::function<bool()>& test) {
    quenlo::test::spinOrThrow(test, "the future");
}

// Runs up to co_await when started and records the thread it continues on. The pointer is written
// only after resumption, so its target must still exist then.
QCoro::Task<Value> doubled(ValueFuture input, QThread** resumedOn) {
    const Value v = co_await input;
    *resumedOn = QThread::currentThread();
    co_return Value(v.toInt() * 2);
}

TEST(ValueFuture, CompletesOnceAndResumesAwaitersOnTheirOwnThread) {
    ValuePromise promise;
    QThread* resumedOn = nullptr;
    const ValueFuture result = futureOfTask(doubled(promise.future(), &resumedOn));
    EXPECT_FALSE(result.isReady());

    QThread* completer = QThread::create([promise] {
        promise.resolve(Value(21));
        promise.resolve(Value(99));  // the first completion stays
    });
    completer->start();
    completer->wait();
    delete completer;
    // wait() blocked this thread, so the coroutine can resume only now, during the spin. It
    // doubles the first value, 21, to 42; had 99 replaced it, the result would be 198.
    spinUntil([&] { return result.isReady(); });
    EXPECT_EQ(result.result(), Value(42));
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_FALSE(promise.reject(std::make_exception_ptr(std::runtime_error("late"))));

    const ValueFuture failed = failedFuture(std::make_exception_ptr(std::runtime_error("broken")));
    bool seen = false;
    failed.then([&](const ValueFuture& f) { seen = f.isFailed(); });  // already done: runs at once
    EXPECT_TRUE(seen);
    EXPECT_THROW(failed.result(), std::runtime_error);
}

TEST(WorkerMailbox, PortsDeliverOnTheirThreadUntilClosed) {
    // Declared before the port, whose handler refers to it, so that it is destroyed after the
    // port.
    ValueList received;
    ReceivePort port([&](const Value& message) { received.push_back(message); });
    EXPECT_TRUE(port.sendPort()->send(Value(1)));
    spinUntil([&] { return received.size() == 1; });
    port.close();
    EXPECT_FALSE(port.sendPort()->send(Value(2)));

    // A reply channel takes its first message only.
    ReplyChannel channel = ReplyChannel::open();
    auto replyPort = asSendPort(channel.port);
    ASSERT_TRUE(replyPort);
    QThread* other = QThread::create([replyPort] {
        replyPort->send(Value("first"));
        replyPort->send(Value("second"));
    });
    other->start();
    other->wait();
    delete other;
    spinUntil([&] { return channel.reply.isReady(); });
    EXPECT_EQ(channel.reply.result(), Value("first"));
    // The reply is already taken, so the port reports refusal by returning false, as a closed port
    // does.
    EXPECT_FALSE(replyPort->send(Value("third")));
}

}  // namespace
}  // namespace quenlo::base
