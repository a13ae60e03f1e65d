#include "platform/termination_signals.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace quenlo::platform {
namespace {

// Each signal, raised at the process, reaches the end function on the event loop instead of
// killing the process (the end function runs outside the handler, where anything may be done).
TEST(TerminationSignalsTest, SigtermAndSigintEndThroughTheEventLoop) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::vector<int> ended;
        const TerminationSignals handler([&](int s) { ended.push_back(s); });
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(ended.empty()) << "the end ran inside the signal handler";
        ASSERT_TRUE(quenlo::test::spinUntil([&] { return !ended.empty(); }))
            << "the signal did not reach the event loop";
        EXPECT_EQ(ended, std::vector<int>{signal});
    }
}

// A second signal while the first one's end is under way ends the process at once, by the
// signal's own action.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const TerminationSignals handler([](int) {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::_Exit(3);  // not reached: the second signal ended the process
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace quenlo::platform
