/*
 * Drives a FrameTimer with a hand-moved clock and hand-made frames, so every firing happens inside
 * step() and no real time passes.
 */
#include "toolkit/frame_timer.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void step(qint64 ms) {
        clock.advance(ms);
        frames.advanceFrame();
    }
    platform::ManualClock clock;
    // Declared between clock and timer because each is built from the one before.
    FrameScheduler frames{clock, /*automatic=*/false};
    FrameTimer timer{frames};
    int fired = 0;
};

TEST_F(FrameTimerTest, OneShotFiresOnceAtItsTimeAndARestartMovesIt) {
    timer.start(300, [this] { ++fired; });
    step(200);
    // Restarted at 200, so due at 500 instead of 300: nothing at 400, one firing at 500.
    timer.start(300, [this] { ++fired; });
    step(200);
    EXPECT_EQ(fired, 0);
    step(100);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
    step(1000);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(frames.hasClients());
}

TEST_F(FrameTimerTest, PeriodicTicksUntilStoppedAndMayStopItself) {
    timer.start(
        100,
        [this] {
            // Stops from inside its own callback; the seven remaining steps must add nothing.
            if (++fired == 3) timer.stop();
        },
        true);
    for (int i = 0; i < 10; ++i) step(100);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace quenlo::toolkit
