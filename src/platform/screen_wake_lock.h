#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quenlo::platform {

// The screen wake lock, counted: every view that shows a playing picture holds it once, and the
// screen is kept awake while at least one hold exists. On the desktops the lock is the desktop's
// screen saver held off through `org.freedesktop.ScreenSaver` (Inhibit while enabled, UnInhibit
// when the last hold goes) on the given bus, the session bus unless a test gives its own. The
// calls are asynchronous and never fail to the caller: a bus without the service, or a call that
// fails, is logged once and the lock keeps only its count. Made once by start-up and handed to
// the views; UI thread.
class ScreenWakeLock {
public:
    explicit ScreenWakeLock(QDBusConnection bus = QDBusConnection::sessionBus());
    ~ScreenWakeLock();
    ScreenWakeLock(const ScreenWakeLock&) = delete;
    ScreenWakeLock& operator=(const ScreenWakeLock&) = delete;

    void acquire();
    void release();
    int count() const { return m_count; }
    bool enabled() const { return m_enabled; }
    // The desktop's screen saver is held off now (its Inhibit answered, no UnInhibit sent since).
    bool inhibited() const { return m_cookie.has_value(); }

private:
    void apply();
    // Brings the desktop's state to `m_enabled`: one call at a time, the next once it answered.
    void sync();
    void logOnce(const QString& why);

    QDBusConnection m_bus;
    int m_count = 0;
    bool m_enabled = false;
    std::optional<std::uint32_t> m_cookie;  // the answer of the Inhibit in force
    bool m_inhibitPending = false;
    bool m_told = false;  // a failure was logged
    // Cleared when the lock goes, so that an answer arriving later touches nothing.
    std::shared_ptr<ScreenWakeLock*> m_self;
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
