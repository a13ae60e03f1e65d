#include "base/loop_linger.h"

#include "support/event_wait.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace quenlo::base {
namespace {

using namespace std::chrono_literals;

// While it lingers, the loop's waits come back with nothing to do instead of sleeping: without it
// each wait below would sleep until the watchdog timer fires.
TEST(LoopLinger, KeepsTheLoopFromSleepingWithinItsSpan) {
    LoopLinger linger(30s);
    bool watchdog = false;
    QTimer::singleShot(test::kWaitBound, [&] { watchdog = true; });
    linger.extend();
    for (int i = 0; i < 50 && !watchdog; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(watchdog) << "a wait slept while the loop lingered";
    EXPECT_TRUE(linger.isLingering());
}

// Once its span has passed the loop may sleep again, and a later extend() starts a new span.
TEST(LoopLinger, EndsByItselfAndStartsAgain) {
    LoopLinger linger(1ms);
    linger.extend();
    EXPECT_TRUE(linger.isLingering());
    ASSERT_TRUE(test::spinUntil([&] { return !linger.isLingering(); }))
        << "the linger did not end after its span";
    linger.extend();
    EXPECT_TRUE(linger.isLingering());
    ASSERT_TRUE(test::spinUntil([&] { return !linger.isLingering(); }))
        << "the second span did not end";
}

}  // namespace
}  // namespace quenlo::base
