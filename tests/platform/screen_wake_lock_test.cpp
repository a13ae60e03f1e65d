/*
 * Checks ScreenWakeLock against a fake screen saver over a real session bus. Holds or direct
 * acquire() and release() calls change the lock's count, the lock sends Inhibit or UnInhibit, and
 * the fake records the calls and the open inhibitions. Answers come back through the event loop,
 * so the tests spin until a state holds, or run the loop for a fixed time where nothing is
 * supposed to happen.
 */
#include "platform/screen_wake_lock.h"

#include "base/app_log.h"
#include "support/event_wait.h"
#include "support/fake_screen_saver.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quenlo::platform {
namespace {

using quenlo::test::FakeScreenSaver;
using quenlo::test::spinUntil;

// The wake lock against a desktop's screen saver on a session bus of its own: the test program
// runs under dbus-run-session, where the fake is the only screen saver.
class WakeLockBusTest : public ::testing::Test {
protected:
    // Skipping in SetUp also skips the test body, so a desktop's own screen saver is left alone
    // when the variable is not set.
    void SetUp() override {
        if (!std::getenv("QUENLO_EXPECT_SESSION_BUS"))
            GTEST_SKIP() << "runs on a bus of its own, under dbus-run-session";
    }
};

TEST_F(WakeLockBusTest, TheFirstHoldInhibitsTheScreenSaverAndTheLastReleaseGivesItBack) {
    FakeScreenSaver saver;
    ASSERT_TRUE(saver.registered());
    base::LogCapture log;
    ScreenWakeLock lock;
    {
        WakeLockHold picture(&lock), other(&lock);
        picture.set(true);
        ASSERT_TRUE(spinUntil([&] { return lock.inhibited(); })) << "no answer to Inhibit";
        EXPECT_EQ(saver.inhibitions(), 1u);
        other.set(true);
        picture.set(false);
        // A fixed wait, because the point is that no UnInhibit arrives: the hold other is still
        // on, so the count stays above zero.
        quenlo::test::runLoopFor(std::chrono::milliseconds(100));
        EXPECT_EQ(saver.calls(), QStringList{"Inhibit quenlo Playing a video"})
            << "a hold that is not the last one went";
    }
    // other was never set to false; leaving the block destroyed it, and that released the last
    // hold.
    ASSERT_TRUE(spinUntil([&] { return saver.inhibitions() == 0; })) << "not given back";
    EXPECT_FALSE(lock.inhibited());
    EXPECT_EQ(saver.calls(), (QStringList{"Inhibit quenlo Playing a video", "UnInhibit 1"}));
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());
}

TEST_F(WakeLockBusTest, AReleaseBeforeTheAnswerGivesTheCookieBackOnceItComes) {
    FakeScreenSaver saver;
    ASSERT_TRUE(saver.registered());
    ScreenWakeLock lock;
    // The event loop does not run between these two calls, so the answer with the cookie cannot
    // have been handled yet. Two recorded calls mean that UnInhibit followed it.
    lock.acquire();
    lock.release();  // the Inhibit is still on its way
    ASSERT_TRUE(spinUntil([&] { return saver.calls().size() == 2; }));
    EXPECT_EQ(saver.inhibitions(), 0u);
    EXPECT_FALSE(lock.inhibited());
    // Taken again: a new inhibition.
    lock.acquire();
    ASSERT_TRUE(spinUntil([&] { return lock.inhibited(); }));
    EXPECT_EQ(saver.inhibitions(), 1u);
}

TEST_F(WakeLockBusTest, ALockThatGoesWhileHeldGivesTheInhibitionBack) {
    FakeScreenSaver saver;
    ASSERT_TRUE(saver.registered());
    {
        ScreenWakeLock lock;
        lock.acquire();
        ASSERT_TRUE(spinUntil([&] { return lock.inhibited(); }));
    }
    EXPECT_TRUE(spinUntil([&] { return saver.inhibitions() == 0; }));
}

TEST_F(WakeLockBusTest, WithoutAScreenSaverTheLockCountsAndLogsOnce) {
    base::LogCapture log;
    ScreenWakeLock lock;
    // The second round would add a second error if each failure were logged; one is expected in
    // total. Two acquires against two releases show that the count works with nothing to inhibit.
    for (int round = 0; round < 2; ++round) {
        lock.acquire();
        lock.acquire();
        EXPECT_TRUE(lock.enabled());
        quenlo::test::runLoopFor(std::chrono::milliseconds(200));
        EXPECT_FALSE(lock.inhibited());
        lock.release();
        lock.release();
        EXPECT_FALSE(lock.enabled());
    }
    quenlo::test::runLoopFor(std::chrono::milliseconds(100));
    const QStringList errors = log.messages(base::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.front().startsWith(
        "screen wake lock: the desktop's screen saver cannot be held off ("))
        << errors.front().toStdString();
    EXPECT_TRUE(errors.front().contains("org.freedesktop.ScreenSaver"))
        << errors.front().toStdString();
}

}  // namespace
}  // namespace quenlo::platform
