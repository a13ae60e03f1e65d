#pragma once

#include <QTimer>

#include <chrono>

namespace quenlo::base {

// Keeps the calling thread's event loop polling, instead of sleeping, for a short while after
// each extend(). A worker that answers a message and then sleeps pays a wake-up of its thread on
// the next message, which on an idle machine (the CPU gone to an idle state, or a virtual CPU
// given back to the host) costs tens of microseconds: as much as the whole exchange. A worker
// that is called again and again (a page asking the script host for one item after another)
// picks the next message up at once while it lingers. The cost is one CPU kept busy for at most
// `span` after the last extend(). Lives on, and is used only on, the thread that made it.
class LoopLinger {
public:
    explicit LoopLinger(std::chrono::microseconds span);
    // Polls on for `span` from now.
    void extend();
    bool isLingering() const { return m_timer.isActive(); }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::microseconds m_span;
    Clock::time_point m_until;
    // A zero-interval timer keeps the loop from blocking while it is active; it stops itself once
    // the span has passed.
    QTimer m_timer;
};

}  // namespace quenlo::base
