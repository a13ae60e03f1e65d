/*
 * Checks the pieces that make time, randomness and process exit predictable in tests: a clock
 * moved by hand, a seeded random source and exit hooks that nest.
 */
#include "platform/clock.h"
#include "platform/process_exit.h"
#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenlo::platform {
namespace {

TEST(ManualClock, MovesOnlyWhenAdvanced) {
    ManualClock clock(1000);
    EXPECT_EQ(clock.monotonicMs(), 0);
    clock.advance(250);
    EXPECT_EQ(clock.monotonicMs(), 250);
    // The wall clock adds the same step to its start value: 1000 + 250.
    EXPECT_EQ(clock.epochMs(), 1250);
}

TEST(SeededRandomSource, SameSeedSameSequenceWithinBound) {
    SeededRandomSource a(7), b(7);
    for (int i = 0; i < 50; ++i) {
        const quint32 x = a.nextBelow(10);
        EXPECT_EQ(x, b.nextBelow(10));
        EXPECT_LT(x, 10u);
    }
}

TEST(ProcessExit, HookSeesStatusAndIsRestored) {
    std::vector<int> outer, inner;
    ScopedProcessExitHook first([&](int s) { outer.push_back(s); });
    {
        ScopedProcessExitHook second([&](int s) { inner.push_back(s); });
        // The call returns here, because the hook takes the place of ending the process; the
        // newest hook alone sees the status.
        exitProcess(3);
    }
    exitProcess(0);
    EXPECT_EQ(inner, std::vector<int>{3});
    EXPECT_EQ(outer, std::vector<int>{0});
}

}  // namespace
}  // namespace quenlo::platform
