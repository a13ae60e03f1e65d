#pragma once

#include <QtGlobal>

namespace quenlo::platform {

// Time source for animations, timers and time stamps. Code that measures or schedules takes a
// Clock so that tests can step time by hand instead of waiting. Implementations are used on the
// thread that owns them.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a steady clock that never goes back; its origin is arbitrary.
    virtual qint64 monotonicMs() const = 0;
    // Wall-clock milliseconds since the Unix epoch.
    virtual qint64 epochMs() const = 0;
};

// The real clocks of the machine.
class SystemClock final : public Clock {
public:
    qint64 monotonicMs() const override;
    qint64 epochMs() const override;
};

// A clock that moves only when told: for tests and for rendering programs that step frames.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 epochStartMs = 1'700'000'000'000) : m_epochStart(epochStartMs) {}
    qint64 monotonicMs() const override { return m_now; }
    qint64 epochMs() const override { return m_epochStart + m_now; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = 0;
    qint64 m_epochStart;
};

// The process's shared system clock; never destroyed.
Clock& systemClock();

}  // namespace quenlo::platform
