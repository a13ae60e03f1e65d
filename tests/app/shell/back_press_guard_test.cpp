/*
 * Drives the guard that makes leaving the app take two back requests close together. Request times
 * come from a lambda, while the toast's fade runs on a manual clock and frame scheduler, so
 * nothing here waits for real time. A process-exit hook records the status, which lets a test see
 * that the app would have ended and carry on.
 */
#include "app/shell/back_press_guard.h"

#include "platform/clock.h"
#include "platform/process_exit.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenlo::app {
namespace {

struct GuardCase {
    const char* name;
    std::vector<std::int64_t> pressesUs;  // times of the back requests
    int exitsAt;                          // index of the request that ends the app, -1 none
};

class BackPressGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(BackPressGuardTest, EndsTheAppOnlyWithinTheWindowOfTheLastToast) {
    const GuardCase& c = GetParam();
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    std::int64_t now = 0;
    BackPressGuard guard(frames, [&] { return now; });
    std::vector<int> exits;
    platform::ScopedProcessExitHook hook([&](int status) { exits.push_back(status); });
    for (std::size_t i = 0; i < c.pressesUs.size(); ++i) {
        now = c.pressesUs[i];
        EXPECT_FALSE(guard.onBackPressed()) << "the page is never left";
        if (int(i) == c.exitsAt) {
            EXPECT_EQ(exits, std::vector<int>{0}) << "request " << i;
            return;
        }
        EXPECT_TRUE(exits.empty()) << "request " << i << " must not end the app";
    }
    // Reached when no request ended the app, so it fails a case that expected an exit at an index
    // never met.
    EXPECT_EQ(c.exitsAt, -1);
}

// The window is 2,000,000 microseconds, its end included. A request that comes too late starts a
// new window: with 0, 2,000,001 and 4,000,001 the second misses by one, and the third, exactly
// 2,000,000 after the second, ends the app.
INSTANTIATE_TEST_SUITE_P(
    Windows, BackPressGuardTest,
    ::testing::Values(GuardCase{"first", {5'000'000}, -1},
                      GuardCase{"second_after_1_9s", {0, 1'900'000}, 1},
                      GuardCase{"boundary_included", {0, 2'000'000}, 1},
                      GuardCase{"just_after_boundary", {0, 2'000'001}, -1},
                      GuardCase{"new_reference_after_window", {0, 2'000'001, 4'000'001}, 2},
                      GuardCase{"three_requests", {0, 2'500'000, 4'000'000}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackPressGuardToast, FadesInOver200msAndHidesAfter1300ms) {
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    BackPressGuard guard(frames, [] { return std::int64_t(0); });
    guard.onBackPressed();
    clock.advance(100);
    frames.advanceFrame();
    EXPECT_DOUBLE_EQ(guard.toastOpacity(), 0.5);
    // 100 + 1199 = 1299 ms, the last millisecond at which the toast is still shown; one more
    // reaches 1300 and hides it.
    clock.advance(1199);
    frames.advanceFrame();
    EXPECT_DOUBLE_EQ(guard.toastOpacity(), 1.0);
    clock.advance(1);
    frames.advanceFrame();
    EXPECT_FALSE(guard.isToastShown());
    EXPECT_EQ(guard.toastLabel()->text(), QStringLiteral("再按一次退出"));
}

}  // namespace
}  // namespace quenlo::app
