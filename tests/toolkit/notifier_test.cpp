/*
 * Exercises change notification, lazily created providers and two animations. Time passes for an
 * animation only when the test moves its ManualClock and then calls advanceFrame, so nothing here
 * waits for real time and the values come out the same on each run.
 */
#include "toolkit/animation.h"
#include "toolkit/provider_container.h"
#include "toolkit/value_notifier.h"

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

TEST(ValueNotifier, NotifiesOnlyOnChangeAndNotAfterClose) {
    ValueNotifier<int> n(1);
    int calls = 0;
    QObject::connect(&n, &ChangeNotifier::changed, [&] { ++calls; });
    // Equal to the starting value, so calls stays 0; the 2 that follows raises it to 1.
    n.setValue(1);
    n.setValue(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n.value(), 2);
    n.close();
    n.setValue(3);
    EXPECT_EQ(calls, 1);
}

TEST(ProviderContainer, CreatesOnFirstReadAndWatchFollowsChanges) {
    int created = 0;
    const auto counter = valueProvider<int>("counter", [&] {
        ++created;
        return 5;
    });
    ProviderContainer container;
    EXPECT_FALSE(container.contains("counter"));
    QObject context;
    int seen = -1;
    // This watch is also the first read, so it runs the factory; the reads after it must leave
    // created at 1.
    auto& n = container.watch(counter, &context, [&] { seen = container.read(counter).value(); });
    EXPECT_EQ(n.value(), 5);
    n.setValue(9);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(&container.read(counter), &n);
    EXPECT_EQ(created, 1);
}

TEST(TimedAnimation, RunsOverItsDurationOnTheInjectedClock) {
    platform::ManualClock clock;
    FrameScheduler frames(clock, false);
    TimedAnimation animation(frames, 300);
    std::vector<double> values;
    int finished = 0;
    QObject::connect(&animation, &TimedAnimation::progressed,
                     [&](double v) { values.push_back(v); });
    QObject::connect(&animation, &TimedAnimation::finished, [&] { ++finished; });
    animation.start();
    // Frames fall at 0, 150 and 350 of 300: progress 0.0, 0.5, then 1.0, held at the end instead
    // of 350/300.
    frames.advanceFrame();
    clock.advance(150);
    frames.advanceFrame();
    clock.advance(200);
    frames.advanceFrame();
    frames.advanceFrame();  // finished: no more frames
    EXPECT_EQ(values, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(frames.hasClients());
}

TEST(SpringAnimation, SettlesAtTheTargetWithoutOvershoot) {
    platform::ManualClock clock;
    FrameScheduler frames(clock, false);
    SpringAnimation spring(frames);
    bool done = false;
    QObject::connect(&spring, &SpringAnimation::finished, [&] { done = true; });
    spring.start(0, 100, 1);
    double last = 0;
    // At most 600 steps of 16, so a spring that never settles fails the done check instead of
    // hanging.
    for (int i = 0; i < 600 && !done; ++i) {
        clock.advance(16);
        frames.advanceFrame();
        EXPECT_GE(spring.value(), last);
        EXPECT_LE(spring.value(), 100.0);
        last = spring.value();
    }
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(spring.value(), 100.0);
}

}  // namespace
}  // namespace quenlo::toolkit
