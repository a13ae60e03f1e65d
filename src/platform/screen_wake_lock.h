#pragma once

namespace quenlo::platform {

// The screen wake lock, counted: every view that shows a playing picture holds it once, and the
// screen is kept awake while at least one hold exists. The desktops keep no lock of their own
// here; the stand-in keeps the state for whoever asks. Made once by start-up and handed to the
// views; UI thread.
class ScreenWakeLock {
public:
    void acquire();
    void release();
    int count() const { return m_count; }
    bool enabled() const { return m_enabled; }

private:
    void apply();

    int m_count = 0;
    bool m_enabled = false;
};

// One holder's share of the lock: taking it twice or dropping it when not held does nothing, and
// it is dropped when the holder goes.
class WakeLockHold {
public:
    explicit WakeLockHold(ScreenWakeLock* lock) : m_lock(lock) {}
    ~WakeLockHold() { set(false); }
    WakeLockHold(const WakeLockHold&) = delete;
    WakeLockHold& operator=(const WakeLockHold&) = delete;

    void set(bool held);
    bool held() const { return m_held; }

private:
    ScreenWakeLock* m_lock;  // not owned; null: nothing is counted
    bool m_held = false;
};

}  // namespace quenlo::platform
