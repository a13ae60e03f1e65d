/*
 * Checks the script timers: JSTimer with its awaitable delay and clear, and the setTimeout and
 * setInterval family. Each test runs a script whose promise settles once its timers have fired,
 * then compares the collected calls. Timings are real but short, so the checks rest on order and
 * counts, not on exact times.
 */
#include "script/api_timer.h"

#include "api_test_support.h"
#include "base/app_log.h"

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;

class TimerTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        test::finish(installTimerApi(evaluator()));
    }
};

TEST_F(TimerTest, DelaysAndClears) {
    // A delay answers 1 when its time runs out and 0 when the timer is cleared. The pending 60000
    // can only finish soon because clear ends it, and a cleared timer keeps answering 0 to new
    // delays.
    EXPECT_EQ(eval("(async () => { const t = new JSTimer(); const a = await t.delay(1);"
                   "  const pending = t.delay(60000); await t.clear();"
                   "  return [a, await pending, await t.delay(1), await t.delay(0)]; })()"),
              Value(ValueList{1, 0, 0, 0}));
    // A delay on a timer that the script no longer holds (freed at once) still answers.
    EXPECT_EQ(eval("(async () => await new JSTimer().delay(5))()"), Value(1));
    EXPECT_EQ(evalError("new JSTimer().delay('5')"), "TypeError: time must be an integer");
    EXPECT_EQ(evalError("clearTimeout(undefined)"),
              "TypeError: cannot read property 'clear' of undefined");
}

TEST_F(TimerTest, TimeoutsRunOnceAfterTheCurrentWorkAndIntervalsUntilCleared) {
    // 'now' comes first even though the first timeout is 0, as callbacks wait for the running
    // script to end. The closing 20 ms wait gives a wrongly surviving timeout or a fourth interval
    // call time to show up in the list.
    EXPECT_EQ(eval("new Promise((done) => {"
                   "  const calls = [];"
                   "  setTimeout((x) => calls.push(x), 0, 'x');"
                   "  const never = setTimeout(() => calls.push('cleared'), 5);"
                   "  clearTimeout(never);"
                   "  calls.push('now');"
                   "  let n = 0;"
                   "  const every = setInterval((arg) => {"
                   "    calls.push(arg + ++n);"
                   "    if (n === 3) { clearInterval(every); setTimeout(() => done(calls), 20); }"
                   "  }, 5, 'i');"
                   "})"),
              Value(ValueList{"now", "x", "i1", "i2", "i3"}));
}

TEST_F(TimerTest, AThrowingCallbackIsLoggedAndTimersGoOn) {
    base::LogCapture log;
    // The interval throws on its second call, so the promise can reach 4 only if later calls still
    // come.
    EXPECT_EQ(eval("new Promise((done) => {"
                   "  let n = 0;"
                   "  const every = setInterval(() => {"
                   "    if (++n === 2) throw new Error('boom ' + n);"
                   "    if (n === 4) { clearInterval(every); done(n); }"
                   "  }, 2);"
                   "  setTimeout(() => { throw new Error('once'); }, 1);"
                   "})"),
              Value(4));
    test::waitUntil([&] { return log.messages(base::LogLevel::Error).size() >= 2; },
                    "the two logged failures");
    const QStringList errors = log.messages(base::LogLevel::Error);
    // Looked up by content, since the order in which the two timers fail is not fixed.
    EXPECT_TRUE(errors.contains("timer callback failed: Error: boom 2"))
        << errors.join("|").toStdString();
    EXPECT_TRUE(errors.contains("timer callback failed: Error: once"))
        << errors.join("|").toStdString();
}

}  // namespace
}  // namespace quenlo::script
