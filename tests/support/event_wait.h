#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quenlo::test {

// How long a test waits for something that comes within milliseconds when all is well.
inline constexpr std::chrono::milliseconds kWaitBound{5000};

// Runs this thread's event loop until `done` holds; false when `bound` ran out first. Callers
// fail with a message of their own (ASSERT_TRUE(spinUntil(...)) << "what did not come"), so a
// fault shows as a failed check, never as a test that hangs.
[[nodiscard]] inline bool spinUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds bound = kWaitBound) {
    const QDeadlineTimer deadline(bound);
    QTimer tick;  // wakes the wait below when nothing else arrives
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs this thread's event loop for `time`, deleting what was left for deletion as it goes (for
// what must not happen meanwhile, or for pages that are to be gone before the next step).
inline void runLoopFor(std::chrono::milliseconds time) {
    (void)spinUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return false;
        },
        time);
}

}  // namespace quenlo::test
